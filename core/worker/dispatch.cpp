#include "core/worker/dispatch.h"

#include <string>

#include "core/mem/memory_report.h"

namespace vorn::worker {

namespace {

// The answer to a request whose engine is not part of this process: the resource is missing,
// so the request may succeed with another build or later.
protocol::response::Error engine_missing(std::string_view kind) {
  if (kind == "ocr") return {"OCR unavailable: no OCR engine in this build", false, true};
  if (kind == "embed" || kind == "rerank") {
    return {"no embedding and reranking models in this build", false, true};
  }
  return {"Pdfium unavailable: no PDF engine in this build", false, true};
}

template <typename Request>
protocol::WorkerResponse run(const std::function<protocol::WorkerResponse(Request&)>& handler,
                             Request& request, std::string_view kind) {
  if (!handler) return engine_missing(kind);
  return handler(request);
}

}  // namespace

protocol::WorkerResponse dispatch_worker_request(RequestHandlers& handlers,
                                                 protocol::WorkerRequest request) {
  const std::string kind(protocol::request_kind_label(request));
  protocol::WorkerResponse response = std::visit(
      [&](auto& r) -> protocol::WorkerResponse {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, protocol::request::Extract>)
          return run(handlers.extract, r, kind);
        if constexpr (std::is_same_v<T, protocol::request::Ocr>) return run(handlers.ocr, r, kind);
        if constexpr (std::is_same_v<T, protocol::request::Render>)
          return run(handlers.render, r, kind);
        if constexpr (std::is_same_v<T, protocol::request::ReadInfo>)
          return run(handlers.read_info, r, kind);
        if constexpr (std::is_same_v<T, protocol::request::Embed>)
          return run(handlers.embed, r, kind);
        if constexpr (std::is_same_v<T, protocol::request::Rerank>)
          return run(handlers.rerank, r, kind);
        if constexpr (std::is_same_v<T, protocol::request::ReadOutline>) {
          return run(handlers.read_outline, r, kind);
        }
        if constexpr (std::is_same_v<T, protocol::request::ReadWords>) {
          return run(handlers.read_words, r, kind);
        }
        if constexpr (std::is_same_v<T, protocol::request::DetectFigures>) {
          return run(handlers.detect_figures, r, kind);
        }
      },
      request);
  mem::log_memory_use("worker after " + kind);
  request = protocol::WorkerRequest{};
  return response;
}

}  // namespace vorn::worker
