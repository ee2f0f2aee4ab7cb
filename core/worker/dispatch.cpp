#include "core/worker/dispatch.h"

#include <string>

#include "core/mem/memory_report.h"

namespace vorn::worker {

namespace {

// The answer to a request whose engine is not part of this process: the resource is missing,
// so the request may succeed with another build or later.
response::Error engine_missing(std::string_view kind) {
  if (kind == "ocr") return {"OCR unavailable: no OCR engine in this build", false, true};
  if (kind == "embed" || kind == "rerank") {
    return {"no embedding and reranking models in this build", false, true};
  }
  return {"Pdfium unavailable: no PDF engine in this build", false, true};
}

template <typename Request>
WorkerResponse run(const std::function<WorkerResponse(Request&)>& handler, Request& request,
                   std::string_view kind) {
  if (!handler) return engine_missing(kind);
  return handler(request);
}

}  // namespace

WorkerResponse dispatch_worker_request(RequestHandlers& handlers, WorkerRequest request) {
  const std::string kind(request_kind_label(request));
  WorkerResponse response = std::visit(
      [&](auto& r) -> WorkerResponse {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, request::Extract>) return run(handlers.extract, r, kind);
        if constexpr (std::is_same_v<T, request::Ocr>) return run(handlers.ocr, r, kind);
        if constexpr (std::is_same_v<T, request::Render>) return run(handlers.render, r, kind);
        if constexpr (std::is_same_v<T, request::ReadInfo>) return run(handlers.read_info, r, kind);
        if constexpr (std::is_same_v<T, request::Embed>) return run(handlers.embed, r, kind);
        if constexpr (std::is_same_v<T, request::Rerank>) return run(handlers.rerank, r, kind);
        if constexpr (std::is_same_v<T, request::ReadOutline>) {
          return run(handlers.read_outline, r, kind);
        }
        if constexpr (std::is_same_v<T, request::ReadWords>) {
          return run(handlers.read_words, r, kind);
        }
        if constexpr (std::is_same_v<T, request::DetectFigures>) {
          return run(handlers.detect_figures, r, kind);
        }
      },
      request);
  mem::log_memory_use("worker after " + kind);
  request = WorkerRequest{};
  return response;
}

}  // namespace vorn::worker
