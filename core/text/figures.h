#pragma once
// What the index stores about a page's figures: one record per figure or table region with its
// caption, and the tag words that let a search for "chart" or "photo" find the page.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol/records.h"

namespace vorn::text {

// One `figures` row.
struct FigureRecord {
  std::string label;
  std::string caption;
  std::string text;
  protocol::NormRect rect;
  friend bool operator==(const FigureRecord&, const FigureRecord&) = default;
};

// image, chart, table, formula and algorithm (exact, case-sensitive).
bool is_figure_label(std::string_view label);

// On the characteristic-curve pages of datasheets the layout model sees plots as images or
// tables; relabels those regions "chart".
void relabel_datasheet_plots(std::span<protocol::FigureBox> regions, std::string_view path_line,
                             std::span<const std::string> caption_lines);

// One record per figure region, top of the page first, each captioned by the nearest free
// caption region next to it or else by the next unused caption line of the page text.
std::vector<FigureRecord> collect_figure_regions(std::span<const protocol::FigureBox> regions,
                                                 std::span<const std::string> caption_lines);

// The page's tag words without repeats, plus the search words of each figure label.
std::string build_figure_search_words(std::string_view old_tags,
                                      std::span<const std::string> labels);

// The first `n` characters of the text, trimmed of white space.
std::string truncate_chars_trimmed(std::string_view text, std::size_t n);

}  // namespace vorn::text
