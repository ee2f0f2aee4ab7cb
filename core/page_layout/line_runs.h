#pragma once
// A step of the page's layout: the page's lines, and each line split into runs at the gaps that
// are gutters between columns rather than wide spaces. A gap is a gutter where a band of it stays
// empty down the lines next to it; a justified line's wide space has words of the lines above and
// below in its way.
#include <cstddef>
#include <span>
#include <vector>

#include "core/page_layout/page_layout.h"

namespace vorn::page_layout {

// The words of the page's lines as `group_words_into_lines` makes them, with each line's
// vertical centre.
struct Lines {
  std::vector<WordLine> words;
  std::vector<float> centres;
};

Lines lines_of(std::span<const OcrWordBox> boxes);

// Every line's runs, top to bottom. `m` is the median word height; `on_baselines` tells words
// placed by the text layer (which all have a baseline) from words a recogniser read.
std::vector<std::vector<Run>> split_lines_into_runs(std::span<const OcrWordBox> boxes,
                                                    const Lines& lines, float m, bool on_baselines);

}  // namespace vorn::page_layout
