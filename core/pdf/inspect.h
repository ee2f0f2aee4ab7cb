#pragma once
// Page inspection: reads every page of a PDF, extracts its text and judges from what the page
// draws whether its text layer can be trusted or the page needs OCR.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/pdf/engine.h"

namespace vorn::pdf {

// Verdict words.
inline constexpr std::string_view kVerdictScanned = "scanned";  // a picture covers the page
inline constexpr std::string_view kVerdictInvisibleText = "invisible_text_layer";
inline constexpr std::string_view kVerdictGarbledText = "suspected_garbled_text";
inline constexpr std::string_view kVerdictVectorText = "vector_text";  // text drawn as paths

struct InspectedPage {
  std::uint32_t index = 0;  // 0-based
  std::string text;
  bool needs_ocr = false;
  // Reading the page took more memory than the engine may hold (None: it did not), and which
  // bound it met: its text is cut where the bound was met, and drawing it for OCR would fail the
  // same way.
  MemoryBoundMet bound_met = MemoryBoundMet::None;
  // What the page draws, as the inspection counted it, with the page's size: the later steps of
  // an extraction that look at its pictures take them from here instead of running the page's
  // content again. None where the count failed, or where the document was mended while it was
  // read (its pages may then draw otherwise when read again).
  struct Scan {
    float width = 0, height = 0;
    PageObjects objects;
  };
  std::optional<Scan> scan;
};

struct PageVerdicts {
  std::uint32_t page_num = 0;  // 1-based
  std::vector<std::string> verdicts;
};

struct Inspection {
  std::vector<InspectedPage> pages;
  std::vector<PageVerdicts> verdicts;  // only pages with at least one verdict
};

// What one page draws, reduced to the few numbers the verdicts are made of.
struct PageEvidence {
  float page_area = 0;
  float largest_image_share = 0;  // the largest image's share of the page area, 0..1
  int path_count = 0;
  int visible_chars = 0;
  int invisible_chars = 0;
  int text_chars = 0;          // non-space characters of the extracted text
  int alphanumeric_chars = 0;  // letters and digits of the extracted text
  int suspicious_chars = 0;    // U+FFFD, private-use and control characters
};

// The verdicts of one page and the inspection's own judgement that it needs OCR.
std::vector<std::string> page_verdicts(const PageEvidence& evidence);
bool inspection_needs_ocr(const PageEvidence& evidence, const std::vector<std::string>& verdicts);

// Puts the lines of a page's characters (as Page::read_text_chars gives them) in the order its
// text is stored in; none keeps the order read.
using LineOrder = std::function<void(const Page&, std::vector<TextChar>&)>;

// Inspects a whole document held in memory. Fails with a readable message when the bytes do
// not parse as a PDF or need a password.
Result<Inspection> inspect_document(Engine& engine, std::shared_ptr<const std::string> bytes,
                                    const LineOrder& order = {});
// The same over a document already open.
Inspection inspect_document(const Document& document, const LineOrder& order = {});

// Below this many pages one thread reads the whole document.
inline constexpr int kParallelInspectionMinPages = 8;
// How many threads a large document is read with on this machine (at least 1).
unsigned inspection_thread_count();
// The same as inspect_document(document), with the pages of a document of at least
// `min_pages` pages shared among up to `threads` threads; each thread beyond the caller's opens
// `bytes` (the memory `document` was opened from) with an engine of its own. The result is the
// one a single thread gives.
Inspection inspect_document(const Document& document, std::shared_ptr<const std::string> bytes,
                            unsigned threads, int min_pages = kParallelInspectionMinPages,
                            const LineOrder& order = {});

}  // namespace vorn::pdf
