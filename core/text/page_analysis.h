#pragma once
// Turns the raw text of a document's pages into what the index keeps for each page: the body
// without running headers and footers, those lines (chrome), the context (section path and
// caption lines), the tag words and the page kind.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol/records.h"
#include "core/text/page_classes.h"

namespace vorn::text {

struct PageAnalysis {
  std::string body;
  std::string chrome;
  std::string context;  // section path, then one caption line per line
  std::string tags;     // words joined by single spaces
  PageKind kind = PageKind::Text;
  friend bool operator==(const PageAnalysis&, const PageAnalysis&) = default;
};

struct DocumentAnalysis {
  std::vector<std::string> chrome_keys;
  std::vector<PageAnalysis> pages;  // one per input page, in input order
  std::optional<std::string> title;
};

struct HeadingLine {
  std::uint32_t level = 1;
  std::string title;
  friend bool operator==(const HeadingLine&, const HeadingLine&) = default;
};

// Analyses all pages of one document, in page order, with its outline (empty when it has none).
DocumentAnalysis analyze_text_pages(std::span<const protocol::ExtractedPage> pages,
                                    std::span<const protocol::OutlineEntry> outline);

// Re-analyses one page whose text came from OCR, with the document's chrome keys and the
// context and chrome that the page's text layer gave.
PageAnalysis analyze_ocr_page(std::string_view ocr_text, std::span<const std::string> chrome_keys,
                              std::string_view text_layer_context,
                              std::string_view text_layer_chrome);

// The bodies of the analysed pages, in order: the input of the acronym scan.
std::vector<std::string_view> collect_analysis_bodies(std::span<const PageAnalysis> pages);

std::string collect_page_tag_words(PageKind kind, std::span<const std::string> captions,
                                   std::optional<SectionKind> section, bool statistics);

// True when the text holds at least two phrases of statistical reporting ("p <", "odds ratio").
bool has_statistics_phrase(std::string_view text);

// A heading as the page text marks it ("## 2.1 Methods"), with its level taken from the section
// numbering when there is one, else from the number of "#".
std::optional<HeadingLine> parse_heading_line(std::string_view line);

// The title of the first heading line of at least two words.
std::optional<std::string> first_heading_title(std::string_view text);

}  // namespace vorn::text
