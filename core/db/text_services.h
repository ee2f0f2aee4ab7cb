#pragma once
// The text-analysis and model services that the index writers call while they hold a
// transaction. They are pure functions owned by the text-analysis and on-device model
// subsystems; the indexer fills this record with them once and hands it to the writers, which
// keeps the database code free of those subsystems' internals. Every member must be set for
// the writers that use it (see each writer's header).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cards/analysis.h"
#include "core/worker/records.h"

namespace vorn::db {

using PageText = std::pair<std::uint32_t, std::string>;  // page number, text

struct TextServices {
  // Analyses all pages of one document (page number and text, in page order) with its outline.
  std::function<cards::DocumentAnalysis(const std::vector<PageText>& pages,
                                        const std::vector<worker::OutlineEntry>& outline)>
      analyze_text_pages;
  // Analyses one page whose text came from OCR, against the file's chrome keys and the page's
  // earlier context and chrome.
  std::function<cards::PageAnalysis(std::string_view text,
                                    const std::vector<std::string>& chrome_keys,
                                    std::string_view prior_context, std::string_view prior_chrome)>
      analyze_ocr_page;
  // (short form, long form) pairs defined in the page bodies, in page order; repeats allowed.
  std::function<std::vector<std::pair<std::string, std::string>>(
      const std::vector<std::string>& bodies)>
      extract_acronym_definitions;
  // Whether a title, already trimmed, is worth storing.
  std::function<bool(std::string_view title)> is_meaningful_title;
  // The step of the OCR writer's word filter: whether a recognised word adds letters the page
  // does not hold yet, given the page's known lower-cased tokens.
  std::function<bool(std::string_view word, const std::unordered_set<std::string>& known)>
      is_new_word;
  // (words that speak for English, words that speak for other languages) of a text.
  std::function<std::pair<std::uint32_t, std::uint32_t>(std::string_view text)> detect_english_text;

  // Layout pass.
  std::function<void(std::vector<worker::FigureBox>& boxes, std::string_view first_context_line,
                     const std::vector<std::string>& other_context_lines)>
      relabel_datasheet_plots;
  std::function<std::vector<cards::FigureRecord>(
      const std::vector<worker::FigureBox>& boxes,
      const std::vector<std::string>& other_context_lines)>
      collect_figure_regions;
  std::function<std::optional<cards::CaptionLabel>(std::string_view caption)> parse_caption_label;
  std::function<std::string(std::string_view tags, const std::vector<std::string>& labels)>
      build_figure_search_words;
  std::function<std::string(const std::vector<cards::FigureRecord>& records,
                            const std::vector<PageText>& mentioning_pages)>
      build_figure_captions;
  std::function<std::optional<std::string>(const std::vector<cards::CaptionLabel>& labels,
                                           std::string_view file_name)>
      build_figure_mention_query;
  // Positions of the words whose box centre lies inside `rect`, edges included.
  std::function<std::vector<std::size_t>(const std::vector<worker::OcrWordBox>& words,
                                         const worker::NormRect& rect)>
      find_words_in_rect;
  // The text of those words in reading order, words of a line joined by " ", lines by "\n".
  std::function<std::string(const std::vector<worker::OcrWordBox>& words,
                            const std::vector<std::size_t>& positions)>
      assemble_region_texts;
};

}  // namespace vorn::db
