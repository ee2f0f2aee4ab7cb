#include "core/worker/pdf_handlers.h"

#include <string>

#include "core/worker/extract.h"
#include "core/worker/figures.h"
#include "core/worker/ocr_request.h"
#include "core/worker/page_words.h"
#include "core/worker/render.h"
#include "core/worker/resources.h"

namespace vorn::worker {

protocol::WorkerResponse handle_read_info(WorkerEngines& engines,
                                          const protocol::request::ReadInfo& request) {
  if (auto bound = bind_pdfium_in_worker(engines); !bound) {
    return protocol::response::Error{to_valid_utf8("Pdfium unavailable: " + bound.error().message),
                                     false, true};
  }
  protocol::response::Info out;
  for (const auto& path : request.paths) {
    // A file that cannot be opened or read gives an entry with every field absent.
    auto doc = engines.pdfium->open_file(path);
    out.infos.push_back(doc ? read_pdf_info_fields(*doc) : protocol::PdfInfo{});
  }
  return out;
}

protocol::WorkerResponse handle_read_outline(WorkerEngines& engines,
                                             const protocol::request::ReadOutline& request) {
  auto doc = open_worker_document(engines, request.path);
  if (!doc) return doc.error();
  return protocol::response::Outline{read_document_outline(*doc)};
}

protocol::WorkerResponse handle_read_words(WorkerEngines& engines,
                                           const protocol::request::ReadWords& request) {
  auto doc = open_worker_document(engines, request.path);
  if (!doc) return doc.error();
  if (request.page == 0 || request.page > static_cast<std::uint32_t>(doc->page_count())) {
    return protocol::response::Error{"Page " + std::to_string(request.page) + " out of bounds",
                                     false, false};
  }
  auto page = doc->load_page(static_cast<int>(request.page) - 1);
  if (!page) {
    return protocol::response::Error{to_valid_utf8("Failed to get page: " + page.error().message),
                                     false, false};
  }
  auto words = collect_native_word_boxes(*page);
  if (!words) return protocol::response::Error{to_valid_utf8(words.error().message), false, false};
  return protocol::response::Words{std::move(*words)};
}

void install_pdf_handlers(RequestHandlers& handlers, std::shared_ptr<WorkerEngines> engines) {
  handlers.extract = [engines](protocol::request::Extract& r) {
    return handle_extract(*engines, r.path);
  };
  handlers.render = [engines](protocol::request::Render& r) { return handle_render(*engines, r); };
  handlers.read_info = [engines](protocol::request::ReadInfo& r) {
    return handle_read_info(*engines, r);
  };
  handlers.read_outline = [engines](protocol::request::ReadOutline& r) {
    return handle_read_outline(*engines, r);
  };
  handlers.read_words = [engines](protocol::request::ReadWords& r) {
    return handle_read_words(*engines, r);
  };
  handlers.ocr = [engines](protocol::request::Ocr& r) { return handle_ocr(*engines, r); };
  handlers.detect_figures = [engines](protocol::request::DetectFigures& r) {
    return detect_page_figures(*engines, r);
  };
}

}  // namespace vorn::worker
