#include "core/worker/page_words.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/platform/dir_list.h"
#include "core/unicode/unicode.h"
#include "core/worker/file_bytes.h"
#include "core/worker/pixels.h"
#include "core/worker/resources.h"

namespace vorn::worker {

namespace fs = std::filesystem;

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

protocol::response::Error error_response(std::string message, bool transient) {
  return protocol::response::Error{to_valid_utf8(message), false, transient};
}

bool is_word_breaking_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_scalar_value(char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF); }

// A direction turned by 5 degrees or more from the horizontal, either way.
bool is_turned(float dx, float dy) {
  if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
  float degrees = std::atan2(dy, dx) * kRadiansToDegrees;
  if (degrees < 0) degrees += 360.0f;
  return std::min(degrees, 360.0f - degrees) >= 5.0f;
}

// Turned text is text that reads turned both in the page's content and on the page as shown. A
// landscape page whose content is drawn sideways and turned upright by the page's rotation (as
// Ghostscript makes them) reads upright; so does a page whose upright content the rotation turns
// (the viewer follows its lines down or up the screen).
bool is_rotated(const pdf::TextChar& c, const pdf::Page& page) {
  if (!is_turned(c.dir_x, c.dir_y)) return false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  page.user_to_page(0, 0, x0, y0);
  page.user_to_page(c.dir_x, c.dir_y, x1, y1);
  return is_turned(x1 - x0, y1 - y0);
}

struct PendingWord {
  std::string text;
  WordBox box;
};

}  // namespace

std::string to_valid_utf8(std::string_view s) { return unicode::to_valid_utf8(s); }

protocol::response::Error make_pdf_load_error(const std::string& engine_error) {
  return error_response("Failed to load PDF: " + engine_error, false);
}

std::expected<pdf::Document, protocol::response::Error> open_worker_document(WorkerEngines& engines,
                                                                             const fs::path& path) {
  if (auto bound = bind_pdfium_in_worker(engines); !bound) {
    return std::unexpected(error_response("Pdfium unavailable: " + bound.error().message, true));
  }
  // stat's own times: the library's file clock cannot hold every time a file system can.
  const auto facts = platform::read_target_facts(path);
  if (!facts)
    return std::unexpected(error_response("Failed to open file: " + facts.error().message, true));
  const FileStamp modified{facts->mtime_secs, facts->mtime_nsecs, facts->inode};
  const std::uintmax_t size = facts->type == platform::DirEntryType::File ? facts->size_bytes : 0;

  if (engines.document_cache && engines.document_cache->path == path &&
      engines.document_cache->modified == modified && engines.document_cache->size == size) {
    return engines.document_cache->document;
  }
  engines.document_cache.reset();

  auto bytes = read_small_file(path);
  if (!bytes) {
    return std::unexpected(error_response("Failed to open file: " + bytes.error().message, true));
  }
  if (!*bytes) {
    // Large or not a regular file: streamed from the file on every request, never cached.
    auto doc = engines.pdfium->open_file(path);
    if (!doc) return std::unexpected(make_pdf_load_error(doc.error().message));
    return std::move(*doc);
  }
  auto doc = engines.pdfium->open_memory(std::move(**bytes));
  if (!doc) return std::unexpected(make_pdf_load_error(doc.error().message));
  engines.document_cache = CachedDocument{path, modified, size, *doc};
  return std::move(*doc);
}

std::pair<std::int32_t, std::int32_t> word_grid(float page_width, float page_height) {
  const double longer =
      std::max({static_cast<double>(page_width), static_cast<double>(page_height), 1.0});
  const double d = std::min(1.0, 4096.0 / longer);
  return {round_to_side(page_width * d), round_to_side(page_height * d)};
}

void append_native_word_box(std::string text, const WordBox& box, const pdf::Page& page,
                            std::int32_t grid_w, std::int32_t grid_h,
                            std::vector<protocol::OcrWordBox>& words) {
  const float pw = page.width();
  const float ph = page.height();
  if (!(pw > 0) || !(ph > 0) || grid_w <= 0 || grid_h <= 0) return;
  float ax = 0, ay = 0, bx = 0, by = 0;
  page.user_to_page(box.left, box.bottom, ax, ay);
  page.user_to_page(box.right, box.top, bx, by);
  for (float v : {ax, ay, bx, by}) {
    if (!std::isfinite(v)) return;
  }
  // The page-to-device mapping of a grid_w x grid_h device, in whole pixels.
  auto norm = [](float v, float side, std::int32_t grid) {
    const std::int32_t px = round_to_pixels(double(v) * grid / side);
    return std::clamp(static_cast<float>(px) / static_cast<float>(grid), 0.0f, 1.0f);
  };
  const float x0 = norm(ax, pw, grid_w), x1 = norm(bx, pw, grid_w);
  const float y0 = norm(ay, ph, grid_h), y1 = norm(by, ph, grid_h);
  std::optional<protocol::NormPoint> baseline;
  if (box.baseline) {
    float px = 0, py = 0;
    page.user_to_page(box.baseline->x, box.baseline->y, px, py);
    if (std::isfinite(px) && std::isfinite(py)) {
      baseline = protocol::NormPoint{norm(px, pw, grid_w), norm(py, ph, grid_h)};
    }
  }
  words.push_back(protocol::OcrWordBox{
      std::move(text),
      protocol::NormRect{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)},
      baseline});
}

NativeWords native_words(const pdf::Page& page, std::span<const pdf::TextChar> chars) {
  const auto [grid_w, grid_h] = word_grid(page.width(), page.height());
  NativeWords out;
  std::vector<protocol::OcrWordBox>& words = out.words;
  // One pending word at a time; `has_pending` tells whether `pending` holds one.
  PendingWord pending;
  bool has_pending = false;
  std::size_t line = 0, pending_line = 0;
  auto emit = [&] {
    if (has_pending) {
      const std::size_t before = words.size();
      append_native_word_box(std::move(pending.text), pending.box, page, grid_w, grid_h, words);
      if (words.size() > before) out.line_of.push_back(pending_line);
    }
    has_pending = false;
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const pdf::TextChar& c = chars[i];
    if (words.size() >= kMaxPageWords) break;
    if (c.starts_line && i > 0) ++line;
    const char32_t code = c.code;
    const pdf::Rect& u = c.user_box;
    const bool has_box =
        std::isfinite(u.x0) && std::isfinite(u.x1) && std::isfinite(u.y0) && std::isfinite(u.y1);
    // Turned text is left out, vertical lines are kept.
    if (!is_scalar_value(code) || (is_rotated(c, page) && !c.vertical) ||
        is_word_breaking_space(code) || code == 2 || code == 0xFFFE || !has_box) {
      emit();
      continue;
    }
    // User space has y growing upwards: a char's bottom is its smaller y.
    // Vertical lines are lined up by their boxes; a horizontal word stands where its first
    // letter stands.
    const std::optional<pdf::Point> baseline =
        c.vertical || !std::isfinite(c.origin.x) || !std::isfinite(c.origin.y)
            ? std::nullopt
            : std::optional(c.origin);
    const WordBox box{std::min(u.x0, u.x1), std::max(u.x0, u.x1), std::min(u.y0, u.y1),
                      std::max(u.y0, u.y1), baseline};
    if (has_pending && !c.starts_line && !c.starts_piece) {
      unicode::append_utf8(pending.text, code);
      pending.box.left = std::min(pending.box.left, box.left);
      pending.box.bottom = std::min(pending.box.bottom, box.bottom);
      pending.box.right = std::max(pending.box.right, box.right);
      pending.box.top = std::max(pending.box.top, box.top);
      continue;
    }
    emit();
    pending = PendingWord{};
    has_pending = true;
    pending_line = line;
    unicode::append_utf8(pending.text, code);
    pending.box = box;
  }
  emit();
  if (words.size() > kMaxPageWords) {
    words.resize(kMaxPageWords);
    out.line_of.resize(kMaxPageWords);
  }
  return out;
}

Result<std::vector<protocol::OcrWordBox>> collect_native_word_boxes(const pdf::Page& page) {
  // The page's text as the index stores it: its words are the ones found, marked and copied.
  auto chars = page.read_text_chars();
  if (!chars) return make_error("Failed to read page text: " + chars.error().message);
  return native_words(page, *chars).words;
}

std::optional<ocr::RgbImage> convert_bitmap_to_rgb(const pdf::Bitmap& bitmap) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return std::nullopt;
  const std::size_t pixels = static_cast<std::size_t>(bitmap.width) * bitmap.height;
  if (bitmap.rgba.size() < pixels * 4) return std::nullopt;
  ocr::RgbImage image;
  image.width = static_cast<std::uint32_t>(bitmap.width);
  image.height = static_cast<std::uint32_t>(bitmap.height);
  image.pixels.resize(pixels * 3);
  const std::uint8_t* src = bitmap.rgba.data();
  std::uint8_t* dst = image.pixels.data();
  for (std::size_t i = 0; i < pixels; ++i, src += 4, dst += 3) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
  return image;
}

}  // namespace vorn::worker
