#include "core/pdf/inspect.h"

#include <algorithm>

#include "core/text/unicode.h"

namespace vorn::pdf {

namespace {

// A picture this large with next to no drawn text is what a scanner produces.
constexpr float kScannedImageShare = 0.5f;
constexpr int kScannedMaxVisibleChars = 40;
// Fewer letters and digits than this is no usable text layer.
constexpr int kThinTextChars = 21;
// Glyph outlines of a page of text come to hundreds of paths.
constexpr int kVectorTextPaths = 300;
constexpr int kMinInvisibleChars = 20;
// A text layer with this share of unmappable characters reads as garbage.
constexpr float kGarbledShare = 0.25f;
constexpr int kMinGarbledSample = 20;

bool is_suspicious(char32_t c) {
  return c == text::kReplacementChar || (c >= 0xE000 && c <= 0xF8FF) ||
         (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c < 0xA0);
}

float clipped_area(const Rect& r, float width, float height) {
  const float w = std::min(r.x1, width) - std::max(r.x0, 0.0f);
  const float h = std::min(r.y1, height) - std::max(r.y0, 0.0f);
  return (w > 0 && h > 0) ? w * h : 0.0f;
}

PageEvidence gather_evidence(const Page& page, const std::vector<TextChar>& chars) {
  PageEvidence e;
  e.page_area = page.width() * page.height();
  for (const TextChar& c : chars) {
    if (text::is_white_space(c.code)) continue;
    e.text_chars++;
    if (text::is_alphanumeric(c.code)) e.alphanumeric_chars++;
    if (is_suspicious(c.code)) e.suspicious_chars++;
  }
  if (auto objects = page.scan_objects()) {
    e.path_count = objects->path_count;
    e.visible_chars = objects->visible_chars;
    e.invisible_chars = objects->invisible_chars;
    if (e.page_area > 0) {
      for (const ImageObject& image : objects->images) {
        const float share = clipped_area(image.bounds, page.width(), page.height()) / e.page_area;
        e.largest_image_share = std::max(e.largest_image_share, std::min(share, 1.0f));
      }
    }
  }
  return e;
}

}  // namespace

std::vector<std::string> page_verdicts(const PageEvidence& e) {
  std::vector<std::string> verdicts;
  const bool thin = e.alphanumeric_chars < kThinTextChars;
  if (e.largest_image_share >= kScannedImageShare && e.visible_chars <= kScannedMaxVisibleChars) {
    verdicts.emplace_back(kVerdictScanned);
  }
  if (e.invisible_chars >= kMinInvisibleChars && e.invisible_chars >= e.visible_chars) {
    verdicts.emplace_back(kVerdictInvisibleText);
  }
  if (e.text_chars >= kMinGarbledSample &&
      static_cast<float>(e.suspicious_chars) >= kGarbledShare * static_cast<float>(e.text_chars)) {
    verdicts.emplace_back(kVerdictGarbledText);
  }
  if (e.path_count >= kVectorTextPaths && thin) verdicts.emplace_back(kVerdictVectorText);
  return verdicts;
}

bool inspection_needs_ocr(const PageEvidence& e, const std::vector<std::string>& verdicts) {
  auto has = [&](std::string_view v) {
    return std::find(verdicts.begin(), verdicts.end(), v) != verdicts.end();
  };
  if (has(kVerdictGarbledText) || has(kVerdictVectorText)) return true;
  // A scan with a hidden text layer has been recognised already.
  if (has(kVerdictScanned)) return !has(kVerdictInvisibleText);
  return e.alphanumeric_chars < kThinTextChars;
}

Result<Inspection> inspect_document(Engine& engine, std::shared_ptr<const std::string> bytes) {
  auto doc = engine.open_memory(std::move(bytes));
  if (!doc) return std::unexpected(doc.error());
  return inspect_document(*doc);
}

Inspection inspect_document(const Document& doc) {
  Inspection result;
  const int count = doc.page_count();
  for (int i = 0; i < count; ++i) {
    InspectedPage page{static_cast<std::uint32_t>(i), {}, true};
    std::vector<std::string> verdicts;
    if (auto loaded = doc.load_page(i)) {
      auto chars = loaded->read_chars();
      const std::vector<TextChar> none;
      const std::vector<TextChar>& used = chars ? *chars : none;
      page.text = text_of_chars(used);
      const PageEvidence evidence = gather_evidence(*loaded, used);
      verdicts = page_verdicts(evidence);
      page.needs_ocr = inspection_needs_ocr(evidence, verdicts);
    }
    if (!verdicts.empty()) {
      result.verdicts.push_back(PageVerdicts{static_cast<std::uint32_t>(i + 1), verdicts});
    }
    result.pages.push_back(std::move(page));
  }
  return result;
}

}  // namespace vorn::pdf
