#pragma once
// Records carried by the worker protocol and shared with the index and the viewer. Their byte
// form is in codec.h; field order here is the wire order.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn::protocol {

// A rectangle as fractions of the page's width and height: origin at the top-left corner,
// y growing downwards, each coordinate within 0..1.
struct NormRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const NormRect&, const NormRect&) = default;
};

// A point on the page, page-normalised like NormRect.
struct NormPoint {
  float x = 0, y = 0;
  friend bool operator==(const NormPoint&, const NormPoint&) = default;
};

// One word, recognised by OCR or read from a PDF's text layer, with its place on the page.
struct OcrWordBox {
  std::string text;
  NormRect rect;
  // A point on the line the word's letters stand on, for words of the text layer (OCR gives
  // none): words of one line share that line however tall their fonts make their boxes. Only
  // the words request carries it (after the list, see codec.h); stored word boxes have none.
  std::optional<NormPoint> baseline = std::nullopt;
  friend bool operator==(const OcrWordBox&, const OcrWordBox&) = default;
};

// A document's information dictionary, as far as the index uses it.
struct PdfInfo {
  std::optional<std::string> author;
  std::optional<std::int64_t> created_secs;  // Unix seconds
  std::optional<std::string> title;
  friend bool operator==(const PdfInfo&, const PdfInfo&) = default;
};

// One bookmark: `page` counts from 1, `depth` is 0 for top-level bookmarks and at most 15.
struct OutlineEntry {
  std::string title;
  std::uint32_t page = 0;
  std::uint8_t depth = 0;
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

// An outline read only in part (its walk met its bounds) ends with this mark, an entry without a
// title: the pages from its page on lie in no entry that was read, so no section is named for
// them. Real entries always have a title.
inline OutlineEntry outline_end_mark(std::uint32_t page) { return OutlineEntry{{}, page, 0}; }
inline bool is_outline_end_mark(const OutlineEntry& entry) { return entry.title.empty(); }

struct ExtractedPage {
  std::uint32_t page_num = 0;
  std::string text;
  bool needs_ocr = false;
  friend bool operator==(const ExtractedPage&, const ExtractedPage&) = default;
};

// The picture regions of one page that are worth reading with OCR later.
using PageRegions = std::pair<std::uint32_t, std::vector<NormRect>>;

struct OcrPageOutput {
  std::uint32_t page_num = 0;
  std::string text;
  std::vector<OcrWordBox> words;
  friend bool operator==(const OcrPageOutput&, const OcrPageOutput&) = default;
};

// One region found by the layout model: its class label, box, confidence and the text inside.
struct FigureBox {
  std::string label;
  NormRect rect;
  float score = 0;
  std::string text;
  friend bool operator==(const FigureBox&, const FigureBox&) = default;
};

struct PageFigures {
  std::uint32_t page_num = 0;
  std::vector<FigureBox> boxes;
  friend bool operator==(const PageFigures&, const PageFigures&) = default;
};

// One page of a figure-detection request, with what the index knows about it.
struct FigurePageRequest {
  std::uint32_t page_num = 0;
  bool multiline_context = false;  // the stored context holds a line break
  bool native_text = false;        // the text came from the PDF's own text layer
  std::vector<OcrWordBox> words;   // stored OCR word boxes, empty when none
  friend bool operator==(const FigurePageRequest&, const FigurePageRequest&) = default;
};

// The meaning model set. Wire tags: 0 and 1, in this order.
enum class EmbeddingModel : std::uint8_t { EnglishLeafIr = 0, MultilingualGranite = 1 };

}  // namespace vorn::protocol
