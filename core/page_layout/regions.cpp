// The page's lines in regions and the regions' columns.
#include "core/page_layout/regions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/page_layout/gutters.h"
#include "core/page_layout/running_text.h"

namespace vorn::page_layout {

namespace {

// A column of running text is at least this wide, as a fraction of the page along its lines,
// or at least the narrower width with a line of this many words at least (the columns of a
// three-column page). Other columns (a table's cells, the page numbers of a contents page) are
// read row by row.
constexpr float kTextColumnWidth = 0.25f;
constexpr float kNarrowTextColumnWidth = 0.15f;
constexpr std::size_t kTextLineWords = 3;
// Space across the whole page at least this many median word heights high ends a stretch of
// columns: the space above a section's heading. The space between a column's lines and its
// paragraphs seldom lines up across the page.
constexpr float kSectionGap = 1.75f;

// Joins the columns `merged` (ascending) of `region` into the first of them.
void merge_columns(Region& region, const std::vector<std::size_t>& merged) {
  std::vector<std::size_t> renumber(region.columns.size());
  std::vector<NormRect> columns;
  std::vector<std::size_t> counts;
  for (std::size_t c = 0; c < region.columns.size(); ++c) {
    const bool joins = c != merged.front() && std::ranges::find(merged, c) != merged.end();
    if (joins) {
      renumber[c] = renumber[merged.front()];
      widen(columns[renumber[c]], region.columns[c]);
      counts[renumber[c]] += region.lines_in_column[c];
      continue;
    }
    renumber[c] = columns.size();
    columns.push_back(region.columns[c]);
    counts.push_back(region.lines_in_column[c]);
  }
  region.columns = std::move(columns);
  region.lines_in_column = std::move(counts);
  for (auto& line : region.column_of_run) {
    for (std::size_t& c : line) c = renumber[c];
  }
}

// The extent of column `c` over the region's last `kRecentLines` lines; none if it has no run
// there.
constexpr std::size_t kRecentLines = 6;

std::optional<NormRect> recent_extent(const PageLayout& page, const Region& region, std::size_t c) {
  std::optional<NormRect> extent;
  const std::size_t count = region.column_of_run.size();
  for (std::size_t i = count > kRecentLines ? count - kRecentLines : 0; i < count; ++i) {
    const auto& columns_of_line = region.column_of_run[i];
    for (std::size_t r = 0; r < columns_of_line.size(); ++r) {
      if (columns_of_line[r] != c) continue;
      const NormRect& e = page.lines[region.top + i][r].extent;
      if (extent) {
        widen(*extent, e);
      } else {
        extent = e;
      }
    }
  }
  return extent;
}

// Adds line `l` to the region when its runs stand in the region's columns: each run in one of
// them, or beside all of them (opening a column of its own). A run across two columns that
// hold more than a stray line each runs across their gutter, and the line does not join; two
// columns so far seen on one line only are one column whose line a wide space split. Two runs
// in one column are that column's line split the same way.
bool add_line(const PageLayout& page, Region& region, std::size_t l) {
  const std::vector<Run>& runs = page.lines[l];
  Region trial = region;
  std::vector<std::size_t> placed;
  for (const Run& run : runs) {
    std::vector<std::size_t> met;
    for (std::size_t c = 0; c < trial.columns.size(); ++c) {
      if (meets(run.extent, trial.columns[c].x0, trial.columns[c].x1)) met.push_back(c);
    }
    if (met.size() >= 2 && page.line_slope != 0.0f) {
      // On a scan fed in askew the columns lean, and a column's extent down the region reaches
      // into the next one's: the run stands in the one column its latest lines meet.
      std::vector<std::size_t> near;
      for (std::size_t c : met) {
        const std::optional<NormRect> e = recent_extent(page, trial, c);
        if (!e || meets(run.extent, e->x0, e->x1)) near.push_back(c);
      }
      if (near.size() == 1) met = std::move(near);
    }
    if (met.size() >= 2) {
      const auto settled = std::ranges::count_if(
          met, [&](std::size_t c) { return trial.lines_in_column[c] > kStrayLines; });
      if (settled >= 2) return false;
      // Runs of this line placed before keep their column's new number.
      trial.column_of_run.push_back(placed);
      merge_columns(trial, met);
      placed = trial.column_of_run.back();
      trial.column_of_run.pop_back();
      met.resize(1);
    }
    if (met.empty()) {
      met.push_back(trial.columns.size());
      trial.columns.push_back(run.extent);
      trial.lines_in_column.push_back(0);
    }
    widen(trial.columns[met.front()], run.extent);
    placed.push_back(met.front());
  }
  std::vector<std::size_t> seen = placed;
  std::ranges::sort(seen);
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  for (std::size_t c : seen) ++trial.lines_in_column[c];
  trial.column_of_run.push_back(std::move(placed));
  trial.end = l;
  region = std::move(trial);
  return true;
}

// Whether the region's columns hold running text: at least two of them are wide enough, have a
// line of several words and letters, which a table's cells and a contents page's leaders
// and numbers do not, and every other column holds no more than a stray line or two (a line
// number, a gutter note).
bool holds_running_text(const PageLayout& page, const Region& region) {
  std::size_t text_columns = 0;
  for (std::size_t c = 0; c < region.columns.size(); ++c) {
    float widest = 0.0f;
    std::size_t lines = 0, lines_of_words = 0;
    bool lettered = false;
    for (std::size_t l = region.top; l <= region.end; ++l) {
      std::size_t count = 0;
      std::optional<NormRect> piece;
      const auto& columns_of_line = region.column_of_run[l - region.top];
      for (std::size_t r = 0; r < columns_of_line.size(); ++r) {
        if (columns_of_line[r] != c) continue;
        const Run& run = page.lines[l][r];
        if (piece) {
          widen(*piece, run.extent);
        } else {
          piece = run.extent;
        }
        count += run.words.size();
        lettered = lettered || std::ranges::any_of(run.words, [&](std::size_t pos) {
                     return has_letters(page.words[pos].text, 1);
                   });
      }
      if (!piece) continue;
      widest = std::fmax(widest, piece->x1 - piece->x0);
      ++lines;
      if (count >= kTextLineWords) ++lines_of_words;
    }
    if (lettered &&
        (widest >= kTextColumnWidth || (widest >= kNarrowTextColumnWidth && lines_of_words > 0))) {
      ++text_columns;
    } else if (lines > kStrayLines) {
      return false;
    }
  }
  return text_columns >= 2;
}

// The stretch of a page's gutters as a region: the runs between two gutters in a column of
// their own, the columns left to right.
Region region_at(const PageLayout& page, const Gutter& gutter) {
  const std::size_t count = gutter.xs.size() + 1;
  Region region{gutter.top, gutter.end, {}, {}, {}, true};
  region.lines_in_column.assign(count, 0);
  std::vector<std::optional<NormRect>> columns(count);
  for (std::size_t l = gutter.top; l <= gutter.end; ++l) {
    std::vector<std::size_t> placed;
    std::vector<char> seen(count, 0);
    for (const Run& run : page.lines[l]) {
      const std::size_t c = column_of(run.extent, gutter);
      if (columns[c]) {
        widen(*columns[c], run.extent);
      } else {
        columns[c] = run.extent;
      }
      placed.push_back(c);
      seen[c] = 1;
    }
    for (std::size_t c = 0; c < count; ++c) region.lines_in_column[c] += seen[c] ? 1 : 0;
    region.column_of_run.push_back(std::move(placed));
  }
  for (const std::optional<NormRect>& column : columns) {
    region.columns.push_back(column.value_or(NormRect{}));
  }
  region.beside.assign(count, 0);
  return region;
}

}  // namespace

// A column that at most this many lines make up beside one of this many times as many lines is
// a note in the margin beside the body, however its lines stand with the body's.
constexpr std::size_t kNoteLines = 4;
constexpr std::size_t kBesideRatio = 3;

namespace {

// A heading's or a list item's number set apart before its text: "3", "4.1", "12.".
bool is_number_label(std::string_view text) {
  if (text.empty() || text.size() > 8) return false;
  return std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
         std::ranges::any_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Whether every run of column `c` is one number label with the next column's text after it on
// its line: a contents page's chapter numbers, set at the margin with their titles indented
// further than any other line starts, are the lines' own beginnings, however few.
bool labels_their_lines(const PageLayout& page, const Region& region, std::size_t c) {
  bool any = false;
  for (std::size_t i = 0; i < region.column_of_run.size(); ++i) {
    const std::vector<std::size_t>& columns = region.column_of_run[i];
    for (std::size_t r = 0; r < columns.size(); ++r) {
      if (columns[r] != c) continue;
      const Run& run = page.lines[region.top + i][r];
      if (run.words.size() != 1 || !is_number_label(page.words[run.words.front()].text) ||
          r + 1 >= columns.size() || columns[r + 1] != c + 1) {
        return false;
      }
      any = true;
    }
  }
  return any;
}

}  // namespace

// Per column of a stretch read row by row, whether it stands beside the text rather than in rows
// with it: half of its lines or more have no other column's text on them (a slide's sidebar,
// whose lines stand between the body's), or it is a note of a few lines beside a column of many
// (a margin note, whose small lines may each meet one of the body's). A table's columns stand in
// rows, and so do the numbers that begin their lines.
std::vector<char> columns_beside(const PageLayout& page, const Region& region) {
  const std::size_t count = region.columns.size();
  std::vector<std::size_t> shared(count, 0);
  for (const std::vector<std::size_t>& columns_of_line : region.column_of_run) {
    for (std::size_t c = 0; c < count; ++c) {
      const bool here = std::ranges::find(columns_of_line, c) != columns_of_line.end();
      const bool other =
          std::ranges::any_of(columns_of_line, [&](std::size_t o) { return o != c; });
      if (here && other) ++shared[c];
    }
  }
  const std::size_t most = count ? std::ranges::max(region.lines_in_column) : 0;
  std::vector<char> beside(count, 0);
  for (std::size_t c = 0; c < count && count >= 2; ++c) {
    const std::size_t lines = region.lines_in_column[c];
    beside[c] = (2 * shared[c] <= lines || (lines <= kNoteLines && kBesideRatio * lines <= most)) &&
                !labels_their_lines(page, region, c);
  }
  return beside;
}

std::vector<Region> find_regions(const PageLayout& page) {
  std::vector<Region> regions;
  std::vector<char> at_gutter;  // per region: the stretch of a gutter, read column after column
  std::size_t next_gutter = 0;
  float bottom = 0.0f;  // of the text so far
  for (std::size_t l = 0; l < page.lines.size(); ++l) {
    if (next_gutter < page.gutters.size() && page.gutters[next_gutter].top == l) {
      const Gutter& gutter = page.gutters[next_gutter++];
      regions.push_back(region_at(page, gutter));
      at_gutter.push_back(1);
      for (; l <= gutter.end; ++l) {
        for (const Run& run : page.lines[l]) bottom = std::fmax(bottom, run.extent.y1);
      }
      l = gutter.end;
      continue;
    }
    float top = page.lines[l].front().extent.y0;
    for (const Run& run : page.lines[l]) top = std::fmin(top, run.extent.y0);
    // Lines of one column above a line of several (a title, a caption, an abstract across the
    // page) stand across those columns, however narrow they are. Space across the whole page
    // (above a section's heading) ends the columns above it, whichever column the heading is in.
    const bool opens_columns = page.lines[l].size() >= 2;
    const bool after_break = top - bottom > kSectionGap * page.word_height;
    const bool joins = !regions.empty() && !at_gutter.back() && !after_break &&
                       !(opens_columns && regions.back().columns.size() == 1) &&
                       add_line(page, regions.back(), l);
    if (!joins) {
      regions.push_back(Region{l, l, {}, {}, {}, false});
      at_gutter.push_back(0);
      regions.back().end = l;
      add_line(page, regions.back(), l);
    }
    for (const Run& run : page.lines[l]) bottom = std::fmax(bottom, run.extent.y1);
  }
  for (std::size_t g = 0; g < regions.size(); ++g) {
    Region& region = regions[g];
    if (at_gutter[g]) continue;
    // Columns opened on later lines may stand left of earlier ones.
    std::vector<std::size_t> order(region.columns.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
      return detail::total_less(region.columns[a].x0, region.columns[b].x0);
    });
    std::vector<std::size_t> rank(order.size());
    std::vector<NormRect> sorted;
    for (std::size_t i = 0; i < order.size(); ++i) {
      rank[order[i]] = i;
      sorted.push_back(region.columns[order[i]]);
    }
    region.columns = std::move(sorted);
    for (auto& line : region.column_of_run) {
      for (std::size_t& c : line) c = rank[c];
    }
    region.by_columns = holds_running_text(page, region);
    if (!region.by_columns) region.beside = columns_beside(page, region);
  }
  return regions;
}

}  // namespace vorn::page_layout
