#pragma once
// The text-analysis and model services that the index writers call while they hold a
// transaction. The writers take them as one record so that their own rules can be tested with
// small stand-ins; the indexer's `make_text_services` (core/indexer/real_text_services.h) fills
// it with the real functions of the text analysis, the English detection and the page-word
// geometry.
// Every member must be set for the writers that use it (see each writer's header).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/protocol/records.h"
#include "core/text/acronyms.h"
#include "core/text/figure_mentions.h"
#include "core/text/figures.h"
#include "core/text/list_steps.h"
#include "core/text/page_analysis.h"

namespace vorn::db {

// (words that speak for English, words that speak for other languages) of a text.
using EnglishDetector = std::function<std::pair<std::uint32_t, std::uint32_t>(std::string_view)>;

struct TextServices {
  std::function<text::DocumentAnalysis(std::span<const protocol::ExtractedPage> pages,
                                       std::span<const protocol::OutlineEntry> outline)>
      analyze_text_pages;
  std::function<text::PageAnalysis(std::string_view text, std::span<const std::string> chrome_keys,
                                   std::string_view prior_context, std::string_view prior_chrome)>
      analyze_ocr_page;
  std::function<std::vector<text::AcronymPair>(std::span<const std::string_view> bodies)>
      extract_acronym_definitions;
  std::function<bool(std::string_view title)> is_meaningful_title;
  // The page's known words, and the step that yields the next recognised word adding to them.
  std::function<void(std::string_view text, text::KnownWords& known)> add_known_words;
  std::function<std::optional<protocol::OcrWordBox>(text::WordBoxCursor& cursor,
                                                    const text::KnownWords& known)>
      next_new_word_box;
  EnglishDetector detect_english_text;
  // Reads the hyphens the pages guessed at a line's end (U+00AD in the texts) by the words of
  // all of them (core/pdf's `settle_guessed_breaks`). Without it every such break joins.
  std::function<void(std::span<std::string* const> texts)> settle_guessed_breaks;

  // Layout pass.
  std::function<void(std::span<protocol::FigureBox> boxes, std::string_view first_context_line,
                     std::span<const std::string> other_context_lines)>
      relabel_datasheet_plots;
  std::function<std::vector<text::FigureRecord>(std::span<const protocol::FigureBox> boxes,
                                                std::span<const std::string> other_context_lines)>
      collect_figure_regions;
  std::function<std::optional<text::CaptionLabel>(std::string_view caption)> parse_caption_label;
  std::function<std::string(std::string_view tags, std::span<const std::string> labels)>
      build_figure_search_words;
  std::function<std::string(std::span<const text::FigureRecord> records,
                            std::span<const text::MentionPage> mentioning_pages)>
      build_figure_captions;
  std::function<std::optional<std::string>(std::span<const text::CaptionLabel> labels,
                                           std::string_view file_name)>
      build_figure_mention_query;
  // Positions of the words whose box centre lies inside `rect`, edges included.
  std::function<std::vector<std::size_t>(std::span<const protocol::OcrWordBox> words,
                                         const protocol::NormRect& rect)>
      find_words_in_rect;
  // The text of those words in reading order, words of a line joined by " ", lines by "\n".
  std::function<std::string(std::span<const protocol::OcrWordBox> words,
                            std::span<const std::size_t> positions)>
      assemble_region_texts;
};

}  // namespace vorn::db
