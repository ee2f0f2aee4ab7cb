#include "core/worker/figures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <system_error>
#include <thread>

#include "core/log/log.h"
#include "core/ort/runtime_folder.h"
#include "core/unicode/unicode.h"
#include "core/page_layout/word_lines.h"
#include "core/worker/file_bytes.h"
#include "core/worker/ocr_start.h"
#include "core/worker/page_words.h"
#include "core/worker/pixels.h"
#include "core/worker/resources.h"

namespace vorn::worker {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 8> kKeptLabels = {
    "image",     "chart",       "table",       "formula",
    "algorithm", "chart_title", "table_title", "figure_title"};
constexpr int kQualifyingPaths = 40;
constexpr float kQualifyingImageShare = 0.02f;
constexpr double kDetectSide = 800, kDetectMaxScale = 4.0 / 3.0;
constexpr double kReadSide = 2200, kReadMaxScale = 2.0833333;

protocol::response::Error error(const std::string& message, bool transient) {
  return protocol::response::Error{to_valid_utf8(message), false, transient};
}

// Whether the page holds anything a layout pass could find: a form, many paths or a picture of
// some size.
bool page_qualifies(const pdf::Page& page) {
  auto objects = page.scan_objects();
  if (!objects) return false;
  if (objects->form_count > 0 || objects->path_count >= kQualifyingPaths) return true;
  const float area = page.width() * page.height();
  if (!(area > 0)) return false;
  return std::any_of(objects->images.begin(), objects->images.end(),
                     [&](const pdf::ImageObject& image) {
                       return std::fabs(image.bounds.width() * image.bounds.height()) >=
                              kQualifyingImageShare * area;
                     });
}

std::optional<ocr::RgbImage> render_scaled(const pdf::Page& page, double side, double max_scale) {
  const double longer = std::max({double(page.width()), double(page.height()), 1.0});
  const double s = std::min(side / longer, max_scale);
  auto bitmap = page.render(round_to_side(page.width() * s), round_to_side(page.height() * s));
  if (!bitmap) return std::nullopt;
  return convert_bitmap_to_rgb(*bitmap);
}

std::size_t count_words(std::string_view s) {
  std::size_t n = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < s.size();) {
    const bool space = unicode::is_white_space(unicode::decode_utf8(s, i));
    if (!space && !in_word) ++n;
    in_word = !space;
  }
  return n;
}

std::string first_chars(const std::string& s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; count < n && i < s.size(); ++count) unicode::decode_utf8(s, i);
  return s.substr(0, i);
}

ocr::RgbImage crop_image(const ocr::RgbImage& image, const protocol::NormRect& r) {
  const auto w = static_cast<std::int64_t>(image.width),
             h = static_cast<std::int64_t>(image.height);
  const std::int64_t left =
      std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(r.x0 * w)), w - 1);
  const std::int64_t top =
      std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(r.y0 * h)), h - 1);
  const std::int64_t right =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(r.x1 * w)), left + 1, w);
  const std::int64_t bottom =
      std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(r.y1 * h)), top + 1, h);
  ocr::RgbImage out;
  out.width = static_cast<std::uint32_t>(right - left);
  out.height = static_cast<std::uint32_t>(bottom - top);
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height * 3);
  for (std::int64_t y = top; y < bottom; ++y) {
    const auto* row = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + left) * 3;
    out.pixels.insert(out.pixels.end(), row, row + static_cast<std::size_t>(out.width) * 3);
  }
  return out;
}

}  // namespace

bool is_kept_layout_label(std::string_view label) {
  return std::find(kKeptLabels.begin(), kKeptLabels.end(), label) != kKeptLabels.end();
}

protocol::WorkerResponse detect_page_figures(WorkerEngines& engines,
                                             const protocol::request::DetectFigures& request) {
  auto log = log::get("vornpdf::layout");
  if (!layout::check_layout_model_present()) return error("layout model missing", true);
  if (!engines.layout_detector) {
    const fs::path model = layout::layout_model_path();
    std::error_code ec;
    if (!fs::is_regular_file(model, ec) || ec) return error("layout model missing", true);
    ort::init_onnx_runtime();
    layout::LayoutSettings settings;
    settings.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    auto built = layout::LayoutDetector::build(model, settings);
    if (!built) return error("Failed to load layout detector: " + built.error().message, true);
    engines.layout_detector.emplace(std::move(*built));
  }
  if (auto bound = bind_pdfium_in_worker(engines); !bound) {
    return error("Pdfium unavailable: " + bound.error().message, true);
  }
  {
    errno = 0;
    std::ifstream probe(request.path, std::ios::binary);
    if (!probe) {
      return error("Failed to open file for figures: " + io_error_text(request.path), true);
    }
  }
  auto doc = engines.pdfium->open_file(request.path);
  if (!doc) return error("Failed to load PDF for figures: " + doc.error().message, false);
  const auto page_count = static_cast<std::uint32_t>(doc->page_count());

  protocol::response::Figures out;
  for (const protocol::FigurePageRequest& wanted : request.pages) {
    if (wanted.page_num == 0 || wanted.page_num > page_count) continue;
    auto page = doc->load_page(static_cast<int>(wanted.page_num) - 1);
    if (!page) continue;
    if (!wanted.multiline_context && !page_qualifies(*page)) {
      out.pages.push_back(protocol::PageFigures{wanted.page_num, {}});
      continue;
    }
    auto image = render_scaled(*page, kDetectSide, kDetectMaxScale);
    if (!image) continue;
    auto detected = engines.layout_detector->detect({*image});
    if (!detected) return error("layout failed: " + detected.error().message, true);

    std::vector<protocol::OcrWordBox> words;
    if (auto native = collect_native_word_boxes(*page)) words = std::move(*native);
    words.insert(words.end(), wanted.words.begin(), wanted.words.end());

    std::optional<ocr::RgbImage> large;  // made once per page, for region OCR
    protocol::PageFigures figures{wanted.page_num, {}};
    for (const layout::Detection& d :
         detected->empty() ? std::vector<layout::Detection>{} : (*detected)[0]) {
      if (!is_kept_layout_label(d.label) || d.polygon.empty()) continue;
      float x0 = d.polygon[0].first, x1 = x0, y0 = d.polygon[0].second, y1 = y0;
      for (const auto& [x, y] : d.polygon) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
      auto norm = [](float v, std::uint32_t side) {
        return std::clamp(v / static_cast<float>(side), 0.0f, 1.0f);
      };
      const protocol::NormRect rect{norm(x0, image->width), norm(y0, image->height),
                                    norm(x1, image->width), norm(y1, image->height)};
      std::string text = page_layout::words_to_text(words, page_layout::find_words_in_rect(words, rect));
      if ((d.label == "chart" || d.label == "image") && count_words(text) <= 2 &&
          wanted.native_text) {
        if (!large) large = render_scaled(*page, kReadSide, kReadMaxScale);
        if (large) {
          if (auto started = ensure_ocr_engine(engines); !started) {
            log->debug("crop OCR init failed on page {}: {}", wanted.page_num,
                       started.error().message);
          } else if (auto read = engines.ocr_engine->read_image(crop_image(*large, rect)); !read) {
            log->debug("crop OCR failed on page {}: {}", wanted.page_num, read.error().message);
          } else {
            std::string recognised;
            for (const protocol::OcrWordBox& box : *read) {
              if (!recognised.empty()) recognised.push_back(' ');
              recognised += box.text;
            }
            if (!recognised.empty()) text = std::move(recognised);
          }
        }
      }
      figures.boxes.push_back(protocol::FigureBox{
          d.label, rect, d.score, to_valid_utf8(first_chars(text, kMaxFigureTextChars))});
    }
    out.pages.push_back(std::move(figures));
  }
  return out;
}

}  // namespace vorn::worker
