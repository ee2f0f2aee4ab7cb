#include "core/indexer/real_text_services.h"

#include "core/embed/english_detect.h"
#include "core/pdf/reading_order.h"
#include "core/text/captions.h"
#include "core/page_layout/word_lines.h"

namespace vorn::indexer {

db::TextServices make_text_services() {
  db::TextServices s;
  s.analyze_text_pages = &text::analyze_text_pages;
  s.analyze_ocr_page = &text::analyze_ocr_page;
  s.extract_acronym_definitions = [](std::span<const std::string_view> bodies) {
    return text::extract_acronym_definitions(bodies);
  };
  s.is_meaningful_title = &text::is_meaningful_title;
  s.add_known_words = &text::add_known_words;
  s.next_new_word_box = &text::next_new_word_box;
  s.detect_english_text = [](std::string_view text) {
    const embed::EnglishCounts counts = embed::detect_english_text(text);
    return std::pair{counts.english, counts.non_english};
  };
  s.settle_guessed_breaks = &pdf::settle_guessed_breaks;
  s.relabel_datasheet_plots = &text::relabel_datasheet_plots;
  s.collect_figure_regions = &text::collect_figure_regions;
  s.parse_caption_label = &text::parse_caption_label;
  s.build_figure_search_words = &text::build_figure_search_words;
  s.build_figure_captions = &text::build_figure_captions;
  s.build_figure_mention_query = &text::build_figure_mention_query;
  s.find_words_in_rect = &page_layout::find_words_in_rect;
  s.assemble_region_texts = &page_layout::words_to_text;
  return s;
}

}  // namespace vorn::indexer
