#pragma once
// The words of one page as the worker's words request gives them to the viewer, for the
// developer tools that read them; failures are told on standard error under the tool's name.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

#include "core/worker/engines.h"
#include "core/worker/pdf_handlers.h"

namespace vorn::bench {

inline std::optional<std::vector<protocol::OcrWordBox>> read_page_words(const char* tool,
                                                                        const char* file,
                                                                        std::uint32_t page) {
  worker::WorkerEngines engines;
  protocol::WorkerResponse reply =
      worker::handle_read_words(engines, protocol::request::ReadWords{file, page});
  if (const auto* error = std::get_if<protocol::response::Error>(&reply)) {
    std::fprintf(stderr, "%s: %s\n", tool, error->message.c_str());
    return std::nullopt;
  }
  auto* words = std::get_if<protocol::response::Words>(&reply);
  if (!words) {
    std::fprintf(stderr, "%s: unexpected reply from the words request\n", tool);
    return std::nullopt;
  }
  return std::move(words->words);
}

}  // namespace vorn::bench
