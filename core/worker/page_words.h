#pragma once
// Three helpers several worker requests share: the one-document cache of the render, outline
// and words requests, the words of a page's text layer with page-normalised boxes, and the
// conversion of a rendered bitmap into the RGB picture the models read.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/ocr/rgb_image.h"
#include "core/pdf/engine.h"
#include "core/protocol/messages.h"
#include "core/protocol/records.h"
#include "core/worker/engines.h"

namespace vorn::worker {

// At most this many words are read from one page.
inline constexpr std::size_t kMaxPageWords = 6000;

// The opened document (the cached one, or for a file above 32 MiB one streamed from the file
// and not cached), or the Error response to answer.
std::expected<pdf::Document, protocol::response::Error> open_worker_document(
    WorkerEngines& engines, const std::filesystem::path& path);

// "Failed to load PDF: {}", neither flag set.
protocol::response::Error make_pdf_load_error(const std::string& engine_error);

// The W x H grid a page's word boxes are mapped on: one pixel per point up to 4096 points
// on the longer side, scaled down beyond that.
std::pair<std::int32_t, std::int32_t> word_grid(float page_width, float page_height);

// A word's box in the page's user space (points, y up, before the page's rotation), and a point
// of the line its letters stand on (its first letter's origin) where the text layer gives one.
struct WordBox {
  float left = 0, right = 0, bottom = 0, top = 0;
  std::optional<pdf::Point> baseline;
};

// Maps a finished word's corners (left, bottom) and (right, top) onto the W x H grid of the
// page (its rotation applied, y down), divides by W and H, clamps to 0..1 and appends the
// word, with its baseline point mapped the same way. A word whose corners do not map is
// dropped.
void append_native_word_box(std::string text, const WordBox& box, const pdf::Page& page,
                            std::int32_t grid_w, std::int32_t grid_h,
                            std::vector<protocol::OcrWordBox>& words);

// The words of `chars` (a page's text layer in reading order, as Page::read_text_chars gives
// it), at most 6000, and the line of `chars` each stands in (counted from 0 by `starts_line`).
struct NativeWords {
  std::vector<protocol::OcrWordBox> words;
  std::vector<std::size_t> line_of;
};
NativeWords native_words(const pdf::Page& page, std::span<const pdf::TextChar> chars);

// The words of the page's text layer, at most 6000; the error text begins
// "Failed to read page text: ".
Result<std::vector<protocol::OcrWordBox>> collect_native_word_boxes(const pdf::Page& page);

// The bitmap's pixels as an RGB picture; none for an empty or short bitmap.
std::optional<ocr::RgbImage> convert_bitmap_to_rgb(const pdf::Bitmap& bitmap);

// `s` with every malformed UTF-8 sequence replaced by U+FFFD: texts from files and the system
// go into messages whose strings must be valid UTF-8.
std::string to_valid_utf8(std::string_view s);

}  // namespace vorn::worker
