// The page's lines in the order a reader reads them.
#include "core/page_layout/reading_order.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/page_layout/regions.h"

namespace vorn::page_layout {

namespace {

ReadingOrder reading_order(const PageLayout& page) {
  ReadingOrder order;
  order.regions = find_regions(page);
  order.region_of_line.resize(page.lines.size());
  order.read_line.resize(page.lines.size());
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    order.read_line[l].resize(page.lines[l].size());
  }
  for (std::size_t g = 0; g < order.regions.size(); ++g) {
    const Region& region = order.regions[g];
    const std::size_t passes = region.by_columns ? region.columns.size() : 1;
    for (std::size_t c = 0; c < passes; ++c) {
      for (std::size_t l = region.top; l <= region.end; ++l) {
        order.region_of_line[l] = g;
        ReadLine read{l, {}};
        const auto& columns_of_line = region.column_of_run[l - region.top];
        for (std::size_t r = 0; r < columns_of_line.size(); ++r) {
          if (region.by_columns && columns_of_line[r] != c) continue;
          order.read_line[l][r] = order.lines.size();
          read.runs.push_back(r);
        }
        if (!read.runs.empty()) order.lines.push_back(std::move(read));
      }
    }
  }
  return order;
}

}  // namespace

const ReadingOrder& reading_order_of(const PageLayout& page) {
  if (!page.order) page.order = std::make_shared<const ReadingOrder>(reading_order(page));
  return *page.order;
}

void put_lines_in_reading_order(const PageLayout& page, std::span<const OcrWordBox> words,
                                WordSet& selected) {
  const std::vector<Placement> placed = place_words(page);
  for (std::size_t i = 0; i < selected.size();) {
    std::size_t j = i + 1;
    while (j < selected.size() && placed[selected[j]].line == placed[selected[i]].line) ++j;
    const auto first = selected.begin() + static_cast<std::ptrdiff_t>(i);
    const auto last = selected.begin() + static_cast<std::ptrdiff_t>(j);
    if (page.mirrored || std::any_of(first, last, [&](std::size_t pos) {
          return reads_right_to_left(words[pos].text);
        })) {
      std::sort(first, last);
    }
    i = j;
  }
}

}  // namespace vorn::page_layout
