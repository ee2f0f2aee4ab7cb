#include "core/cli/stop.h"

#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "core/log/panic.h"

namespace vorn::cli {

void stop_run(std::string message) { throw StopRun{std::move(message), log::kPanicExitCode}; }

void end_stopped_run(const StopRun& stop) {
  std::fprintf(stderr, "%s\n", stop.message.c_str());
  std::fflush(stdout);
  std::exit(stop.exit_code);
}

std::string describe_response(const protocol::WorkerResponse& response) {
  return std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        namespace rs = protocol::response;
        if constexpr (std::is_same_v<T, rs::Error>) {
          return fmt::format("Error {{ message: \"{}\", encrypted: {}, transient: {} }}", r.message,
                             r.encrypted, r.transient);
        } else if constexpr (std::is_same_v<T, rs::Rendered>) {
          return fmt::format("Rendered {{ width: {}, height: {}, page_count: {} }}", r.width,
                             r.height, r.page_count);
        } else if constexpr (std::is_same_v<T, rs::OcrDone>) {
          return fmt::format("OcrDone {{ pages: {} }}", r.pages.size());
        } else if constexpr (std::is_same_v<T, rs::Extracted>) {
          return "Extracted";
        } else if constexpr (std::is_same_v<T, rs::Info>) {
          return "Info";
        } else if constexpr (std::is_same_v<T, rs::Embedded>) {
          return "Embedded";
        } else if constexpr (std::is_same_v<T, rs::Reranked>) {
          return "Reranked";
        } else if constexpr (std::is_same_v<T, rs::Figures>) {
          return "Figures";
        } else if constexpr (std::is_same_v<T, rs::Outline>) {
          return "Outline";
        } else {
          return "Words";
        }
      },
      response);
}

std::string describe_outcome(const Result<protocol::WorkerResponse>& outcome) {
  if (!outcome) return fmt::format("Err(\"{}\")", outcome.error().message);
  return "Ok(" + describe_response(*outcome) + ")";
}

std::string describe_rect(const protocol::NormRect& rect) {
  return fmt::format("NormRect {{ x0: {}, y0: {}, x1: {}, y1: {} }}", rect.x0, rect.y0, rect.x1,
                     rect.y1);
}

}  // namespace vorn::cli
