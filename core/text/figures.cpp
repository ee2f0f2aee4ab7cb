#include "core/text/figures.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/text/text_lines.h"
#include "core/unicode/unicode.h"

namespace vorn::text {

namespace {

using protocol::FigureBox;
using protocol::NormRect;

constexpr double kMinCaptionOverlap = 0.3;  // of the narrower width
constexpr float kMinWidth = 1e-6f;
constexpr float kMinCaptionGap = -0.01f;
constexpr float kMaxCaptionGap = 0.08f;
constexpr std::size_t kMaxCaptionChars = 120;

bool is_caption_label(std::string_view label) {
  return label == "chart_title" || label == "table_title" || label == "figure_title";
}

bool total_less(float a, float b) {
  auto key = [](float f) {
    auto bits = std::bit_cast<std::int32_t>(f);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  };
  return key(a) < key(b);
}

// The gap from the figure to a caption region beside it, or none when the caption does not sit
// directly above or below the figure.
std::optional<float> caption_gap(const NormRect& f, const NormRect& c) {
  const float overlap = std::max(0.0f, std::min(f.x1, c.x1) - std::max(f.x0, c.x0));
  const float narrower = std::max(kMinWidth, std::min(f.x1 - f.x0, c.x1 - c.x0));
  if (!(overlap >= static_cast<float>(kMinCaptionOverlap) * narrower)) return std::nullopt;
  float gap;
  if (c.y0 >= f.y1) {
    gap = c.y0 - f.y1;
  } else if (f.y0 >= c.y1) {
    gap = f.y0 - c.y1;
  } else {
    gap = -(std::min(f.y1, c.y1) - std::max(f.y0, c.y0));
  }
  if (!(gap >= kMinCaptionGap && gap <= kMaxCaptionGap)) return std::nullopt;
  return gap;
}

std::span<const std::string_view> search_words_of(std::string_view label) {
  static constexpr std::array<std::string_view, 8> kChart = {"chart", "charts", "graph", "graphs",
                                                             "plot",  "plots",  "curve", "curves"};
  static constexpr std::array<std::string_view, 8> kImage = {
      "figure", "figures", "image", "images", "photo", "photos", "picture", "pictures"};
  static constexpr std::array<std::string_view, 2> kTable = {"table", "tables"};
  static constexpr std::array<std::string_view, 4> kFormula = {"equation", "equations", "formula",
                                                               "formulas"};
  static constexpr std::array<std::string_view, 2> kAlgorithm = {"algorithm", "algorithms"};
  if (label == "chart") return kChart;
  if (label == "image") return kImage;
  if (label == "table") return kTable;
  if (label == "formula") return kFormula;
  if (label == "algorithm") return kAlgorithm;
  return {};
}

}  // namespace

bool is_figure_label(std::string_view label) {
  return label == "image" || label == "chart" || label == "table" || label == "formula" ||
         label == "algorithm";
}

void relabel_datasheet_plots(std::span<FigureBox> regions, std::string_view path_line,
                             std::span<const std::string> caption_lines) {
  const std::string path = unicode::to_lower(path_line);
  const bool typical_curves = path.find("typical characteristics") != std::string::npos ||
                              path.find("typical performance") != std::string::npos;
  std::vector<std::string> captions;
  for (const std::string& line : caption_lines) captions.push_back(unicode::to_lower(line));
  const bool any_figure_line = std::any_of(
      captions.begin(), captions.end(), [](const std::string& c) { return c.starts_with("fig"); });
  const bool tables_are_plots = typical_curves && (captions.empty() || any_figure_line);
  const bool captions_name_plots =
      std::any_of(captions.begin(), captions.end(), [](const std::string& c) {
        return c.find(" vs") != std::string::npos || c.find("plot") != std::string::npos ||
               c.find("curve") != std::string::npos;
      });
  for (FigureBox& region : regions) {
    if (region.label == "image") {
      if (typical_curves || captions_name_plots ||
          unicode::to_lower(region.text).find(" vs ") != std::string::npos) {
        region.label = "chart";
      }
    } else if (region.label == "table" && tables_are_plots) {
      region.label = "chart";
    }
  }
}

std::vector<FigureRecord> collect_figure_regions(std::span<const FigureBox> regions,
                                                 std::span<const std::string> caption_lines) {
  std::vector<const FigureBox*> figures;
  std::vector<const FigureBox*> captions;
  for (const FigureBox& region : regions) {
    if (is_figure_label(region.label)) figures.push_back(&region);
    if (is_caption_label(region.label)) captions.push_back(&region);
  }
  std::stable_sort(figures.begin(), figures.end(), [](const FigureBox* a, const FigureBox* b) {
    return total_less(a->rect.y0, b->rect.y0);
  });

  std::vector<bool> caption_taken(captions.size(), false);
  std::vector<std::optional<std::string>> found(figures.size());
  for (std::size_t f = 0; f < figures.size(); ++f) {
    std::optional<std::size_t> best;
    float best_gap = 0.0f;
    for (std::size_t c = 0; c < captions.size(); ++c) {
      if (caption_taken[c]) continue;
      const auto gap = caption_gap(figures[f]->rect, captions[c]->rect);
      if (gap && (!best || *gap < best_gap)) {
        best = c;
        best_gap = *gap;
      }
    }
    if (best) {
      caption_taken[*best] = true;
      found[f] = truncate_chars_trimmed(captions[*best]->text, kMaxCaptionChars);
    }
  }

  std::vector<FigureRecord> records;
  std::size_t next_line = 0;
  for (std::size_t f = 0; f < figures.size(); ++f) {
    std::string caption;
    if (found[f]) {
      caption = std::move(*found[f]);
    } else if (next_line < caption_lines.size()) {
      caption = caption_lines[next_line++];
    }
    records.push_back({figures[f]->label, std::move(caption), figures[f]->text, figures[f]->rect});
  }
  return records;
}

std::string build_figure_search_words(std::string_view old_tags,
                                      std::span<const std::string> labels) {
  const bool has_figures = std::any_of(labels.begin(), labels.end(),
                                       [](const std::string& l) { return is_figure_label(l); });
  std::vector<std::string> words;
  auto present = [&](std::string_view w) {
    return std::find(words.begin(), words.end(), w) != words.end();
  };
  for (const std::string_view word : split_white_space(old_tags)) {
    // The chart words of an earlier layout pass are rebuilt from this pass's labels.
    const bool stale_chart_word =
        word == "graph" || word == "graphs" || word == "chart" || word == "charts";
    if (present(word) || (has_figures && stale_chart_word)) continue;
    words.emplace_back(word);
  }
  for (const std::string& label : labels) {
    for (std::string_view w : search_words_of(label)) {
      if (!present(w)) words.emplace_back(w);
    }
  }
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

std::string truncate_chars_trimmed(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < text.size(); ++k) unicode::decode_utf8(text, i);
  return std::string(unicode::trim(text.substr(0, i)));
}

}  // namespace vorn::text
