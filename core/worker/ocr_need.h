#pragma once
// Which extracted pages need OCR, and which pictures on the other pages may hold text worth
// recognising later.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "core/pdf/engine.h"
#include "core/pdf/inspect.h"
#include "core/protocol/records.h"

namespace vorn::worker {

// A text with fewer than 21 letters and digits (of any script) has no usable text layer.
bool is_thin_text(std::string_view text);

// The engine's text of page `index` (0-based), not normalised, the hyphens its page guessed at
// kept as U+00AD for the whole document's reading (`settle_page_breaks`); an error when the page
// or its text cannot be loaded.
Result<std::string> read_engine_page_text(const pdf::Document& document, int index);

// Page number (1-based) -> the inspection's verdict words for it.
using VerdictMap = std::unordered_map<std::uint32_t, std::vector<std::string>>;

// The hyphens the pages' texts kept to be read by the words of the whole document, read
// (pdf::settle_guessed_breaks).
void settle_page_breaks(std::vector<protocol::ExtractedPage>& pages);

// A second opinion on every flagged page from the engine's own text, weighed against the
// inspection's verdicts.
void recheck_flagged_pages(const pdf::Document& document,
                           std::vector<protocol::ExtractedPage>& pages, const VerdictMap& verdicts);

// Flags the pages whose text outside the running headers and footers is too short; with a
// document, also pages of at most 40 such words that are mostly one picture.
void flag_chrome_only_pages(const pdf::Document* document,
                            std::vector<protocol::ExtractedPage>& pages);

// Clears the flag of the flagged pages whose text layer holds words in a script the recogniser
// does not read (ocr::reads_letter): OCR would store look-alikes of letters it knows in their
// place. Such a page keeps its layer, and its pictures are read as any page's are. With a
// document, a page whose glyphs mapped to nothing outnumber those letters (its layer is mostly
// lost), or which draws letters as outlines (words the layer lacks), keeps its flag: the store
// keeps the layer's lines OCR did not read beside OCR's text.
void keep_layers_ocr_cannot_read(const pdf::Document* document,
                                 std::vector<protocol::ExtractedPage>& pages);

// Clears the flag of the flagged pages on which OCR cannot find anything but their own text: a
// page too small to hold a legible line, one that draws nothing that could show words beside
// the text its text layer holds already (no picture, fewer outlines the size of letters than a
// few words take; the inspection's `verdicts` when known say whether that text can be trusted),
// and one that renders blank at a coarse resolution. A page that shows a picture or outlines of
// letters keeps its flag.
void unflag_pages_without_readable_content(const pdf::Document& document,
                                           std::vector<protocol::ExtractedPage>& pages,
                                           const VerdictMap* verdicts);

// Whether one image on the page covers at least half of it.
bool page_has_large_image(const pdf::Page& page);

// How densely a scan's picture is drawn on its page: its pixels per point along the page's
// width and along its height (a fax's pixels are twice as tall as wide, so it has half as many
// down).
struct ScanDensity {
  float across = 0, down = 0;
  float finer() const { return across > down ? across : down; }
};

// The density of the largest image covering at least half of the page; none for a page without
// such an image.
std::optional<ScanDensity> scan_pixels_per_point(const pdf::Page& page);

// The picture regions of the unflagged pages that may hold text: large enough, not in the top
// or bottom 12 % of the page, not repeated on three or more pages; neighbours merged. A page
// whose pictures `scans` holds (at its page number less one, as the inspection counted them) is
// not run again.
std::vector<protocol::PageRegions> find_image_regions_for_ocr(
    const pdf::Document& document, const std::vector<protocol::ExtractedPage>& pages,
    std::span<const pdf::InspectedPage> scans = {});

}  // namespace vorn::worker
