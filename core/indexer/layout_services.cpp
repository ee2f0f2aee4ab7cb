#include "core/indexer/layout_services.h"

#include "core/text/figure_mentions.h"
#include "core/text/figures.h"
#include "core/viewer/word_lines.h"

namespace vorn::indexer {
namespace {

std::string kind_text(text::CaptionKind kind) {
  switch (kind) {
    case text::CaptionKind::Figure:
      return "figure";
    case text::CaptionKind::Fig:
      return "fig";
    case text::CaptionKind::Table:
      return "table";
  }
  return "figure";
}

std::optional<text::CaptionKind> kind_of(std::string_view kind) {
  if (kind == "figure") return text::CaptionKind::Figure;
  if (kind == "fig") return text::CaptionKind::Fig;
  if (kind == "table") return text::CaptionKind::Table;
  return std::nullopt;
}

}  // namespace

void add_layout_text_services(db::TextServices& s) {
  s.relabel_datasheet_plots = [](std::vector<worker::FigureBox>& boxes, std::string_view first,
                                 const std::vector<std::string>& others) {
    text::relabel_datasheet_plots(boxes, first, others);
  };
  s.collect_figure_regions = [](const std::vector<worker::FigureBox>& boxes,
                                const std::vector<std::string>& others) {
    return text::collect_figure_regions(boxes, others);
  };
  s.parse_caption_label = [](std::string_view caption) -> std::optional<cards::CaptionLabel> {
    auto label = text::parse_caption_label(caption);
    if (!label) return std::nullopt;
    return cards::CaptionLabel{kind_text(label->kind), label->number};
  };
  s.build_figure_search_words = [](std::string_view tags, const std::vector<std::string>& labels) {
    return text::build_figure_search_words(tags, labels);
  };
  s.build_figure_captions = [](const std::vector<cards::FigureRecord>& records,
                               const std::vector<db::PageText>& pages) {
    std::vector<text::MentionPage> mention;
    mention.reserve(pages.size());
    for (const auto& [num, body] : pages) mention.push_back({num, body});
    return text::build_figure_captions(records, mention);
  };
  s.build_figure_mention_query = [](const std::vector<cards::CaptionLabel>& labels,
                                    std::string_view file_name) {
    std::vector<text::CaptionLabel> converted;
    for (const auto& l : labels) {
      if (auto kind = kind_of(l.kind)) converted.push_back({*kind, l.number});
    }
    return text::build_figure_mention_query(converted, file_name);
  };
  s.find_words_in_rect = [](const std::vector<worker::OcrWordBox>& words,
                            const worker::NormRect& rect) {
    return viewer::find_words_in_rect(words, rect);
  };
  s.assemble_region_texts = [](const std::vector<worker::OcrWordBox>& words,
                               const std::vector<std::size_t>& positions) {
    return viewer::words_to_text(words, positions);
  };
}

}  // namespace vorn::indexer
