#include "core/worker/ocr_request.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

#include "core/log/log.h"
#include "core/ort/runtime_folder.h"
#include "core/unicode/unicode.h"
#include "core/worker/file_bytes.h"
#include "core/worker/ocr_engine.h"
#include "core/worker/ocr_regions.h"
#include "core/worker/ocr_start.h"
#include "core/worker/page_words.h"
#include "core/worker/pixels.h"
#include "core/worker/resources.h"

namespace vorn::worker {

namespace fs = std::filesystem;

namespace {

constexpr float kMinOcrDpi = 100, kMaxOcrDpi = 300;
constexpr double kMaxWholePageSide = 2200;

protocol::response::Error error(const std::string& message, bool transient) {
  return protocol::response::Error{to_valid_utf8(message), false, transient};
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

std::pair<std::int32_t, std::int32_t> whole_page_ocr_size(float w, float h, float dpi) {
  const double longer = std::isnan(h) ? w : std::max(w, h);
  const double by_dpi = double(dpi) / 72.0;
  const double by_side = kMaxWholePageSide / std::max(longer, 1.0);
  const double s = std::isnan(by_side) ? by_dpi : std::min(by_dpi, by_side);
  return {round_to_side(w * s), round_to_side(h * s)};
}

protocol::WorkerResponse handle_ocr(WorkerEngines& engines, const protocol::request::Ocr& request) {
  auto log = log::get("vornpdf::ocr");
  if (auto started = ensure_ocr_engine(engines); !started) {
    return error("OCR unavailable: " + started.error().message, true);
  }
  if (auto bound = bind_pdfium_in_worker(engines); !bound) {
    return error("Pdfium unavailable for OCR: " + bound.error().message, true);
  }
  {
    errno = 0;
    std::ifstream probe(request.path, std::ios::binary);
    if (!probe) return error("Failed to open file for OCR: " + io_error_text(request.path), true);
  }
  auto doc = engines.pdfium->open_file(request.path);
  if (!doc) return error("Failed to load PDF for OCR: " + doc.error().message, false);
  const float dpi = std::clamp(request.dpi, kMinOcrDpi, kMaxOcrDpi);
  const auto count = static_cast<std::uint32_t>(doc->page_count());

  protocol::response::OcrDone out;
  for (const std::uint32_t p : request.pages) {
    if (p == 0 || p > count) continue;
    auto started = std::chrono::steady_clock::now();
    auto page = doc->load_page(static_cast<int>(p) - 1);
    if (!page) continue;
    std::vector<OcrRegionImage> crops;
    if (!request.regions.empty()) {
      auto regions = render_ocr_regions(*page, dpi, request.regions);
      while (auto crop = regions.next()) crops.push_back(std::move(*crop));
    } else {
      const auto [w, h] = whole_page_ocr_size(page->width(), page->height(), dpi);
      if (auto bitmap = page->render(w, h)) {
        if (auto rgb = convert_bitmap_to_rgb(*bitmap)) {
          crops.push_back(OcrRegionImage{std::move(*rgb), Placement{}});
        }
      }
    }
    if (crops.empty()) continue;
    const double render_ms = ms_since(started);
    started = std::chrono::steady_clock::now();

    std::vector<protocol::OcrWordBox> boxes;
    bool page_failed = false;
    for (const OcrRegionImage& crop : crops) {
      auto read = engines.ocr_engine->read_image(crop.image);
      if (!read && engines.ocr_engine->on_gpu()) {
        log->warn("OCR on the GPU failed on page {}, using the CPU: {}", p, read.error().message);
        retire_ocr_gpu_attempts();
        auto cpu = engines.create_ocr_engine
                       ? engines.create_ocr_engine(
                             ort::locate_runtime_resources() / ort::kModelsFolder, false)
                       : Result<std::unique_ptr<ocr::OcrEngine>>(make_error("no OCR engine"));
        if (!cpu) {
          log->warn("OCR failed on page {}: {}", p, cpu.error().message);
          page_failed = true;
          break;
        }
        engines.ocr_engine = std::move(*cpu);
        read = engines.ocr_engine->read_image(crop.image);
      }
      if (!read) {
        log->warn("OCR failed on page {}: {}", p, read.error().message);
        page_failed = true;
        break;
      }
      for (protocol::OcrWordBox& box : *read) {
        // In the form page texts are stored in: the recognizer writes fullwidth brackets and
        // colons for the ASCII ones of Latin lines.
        boxes.push_back(protocol::OcrWordBox{unicode::normalize_nfkc(box.text),
                                             place_on_page(box.rect, crop.placement)});
      }
    }
    if (page_failed) continue;
    log->debug("OCR breakdown: render {:.1f}ms, read {:.1f}ms, {} boxes (page {}, gpu {})",
               render_ms, ms_since(started), boxes.size(), p, engines.ocr_engine->on_gpu());
    protocol::OcrPageOutput page_out;
    page_out.page_num = p;
    for (const protocol::OcrWordBox& box : boxes) {
      if (!page_out.text.empty()) page_out.text.push_back(' ');
      page_out.text += box.text;
    }
    page_out.words = std::move(boxes);
    out.pages.push_back(std::move(page_out));
  }
  return out;
}

}  // namespace vorn::worker
