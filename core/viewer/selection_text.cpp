// What a selection shows and copies: one box per stretch of consecutive selected words on one
// line of one column, so that no box bridges a gutter, and the words' text line by line in the
// selection's order.
#include "core/viewer/selection_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/page_layout/reading_order.h"
#include "core/page_layout/sheet.h"
#include "core/page_layout/stories.h"
#include "core/viewer/text_selection.h"

namespace vorn::viewer {

namespace text_selection {

std::vector<NormRect> boxes_in_layout(const PageLayout& page,
                                      std::span<const std::size_t> selected) {
  const std::vector<Placement> placed = place_words(page);
  // Runs of one line that the line's region puts in one column were split by a wide space
  // that only looked like a gutter (a justified line's, lined up with its neighbours'): one
  // stretch of the column, so its box bridges the space.
  const ReadingOrder& order = reading_order_of(page);
  auto one_column = [&](const Placement& a, const Placement& b) {
    if (a.line != b.line || order.regions.empty()) return false;
    const Region& region = order.regions[order.region_of_line[a.line]];
    if (a.line < region.top || a.line > region.end) return false;
    const std::vector<std::size_t>& columns = region.column_of_run[a.line - region.top];
    return a.run < columns.size() && b.run < columns.size() && columns[a.run] == columns[b.run];
  };
  std::vector<NormRect> boxes;
  std::optional<Placement> last;
  for (std::size_t pos : selected) {
    const NormRect& r = detail::word_at(page.boxes, pos).rect;
    const Placement& p = placed[pos];
    if (last && last->line == p.line && (last->run == p.run || one_column(*last, p))) {
      widen(boxes.back(), r);
    } else {
      boxes.push_back(r);
    }
    last = p;
  }
  for (NormRect& box : boxes) box = from_layout(box, page.turn, page.mirrored);
  return boxes;
}

// The boxes of `selected` (positions of the part, in reading order), story by story.
std::vector<NormRect> boxes_in_part(const PartLayout& part, std::span<const std::size_t> selected) {
  if (part.stories.empty()) return boxes_in_layout(part.layouts.front(), selected);
  std::vector<NormRect> boxes;
  for (std::size_t i = 0; i < selected.size();) {
    const std::size_t story = part.place(selected[i]).first;
    WordSet local;
    for (; i < selected.size() && part.place(selected[i]).first == story; ++i) {
      local.push_back(part.place(selected[i]).second);
    }
    for (const NormRect& box : boxes_in_layout(part.layouts[story], local)) boxes.push_back(box);
  }
  return boxes;
}

namespace {

// Whether the run `run` of line `line` stands in a column beside the text of a stretch read row
// by row (a margin note, a sidebar): at either side of the stretch, narrower than half its
// widest column. A table's cells between its other columns are none.
bool in_note(const PageLayout& layout, std::size_t line, std::size_t run) {
  const ReadingOrder& order = reading_order_of(layout);
  if (order.regions.empty()) return false;
  const Region& region = order.regions[order.region_of_line[line]];
  if (region.by_columns || line < region.top || line > region.end) return false;
  const std::vector<std::size_t>& columns = region.column_of_run[line - region.top];
  if (run >= columns.size() || !region.beside[columns[run]]) return false;
  if (columns[run] != 0 && columns[run] + 1 != region.columns.size()) return false;
  float widest = 0.0f;
  for (const NormRect& column : region.columns) widest = std::fmax(widest, column.x1 - column.x0);
  const NormRect& column = region.columns[columns[run]];
  return 2.0f * (column.x1 - column.x0) < widest;
}

// The line of each word of `selected` (positions of the part), numbered across the stories. A
// note's words beside a line of the text are a line of their own: a copy gives them on lines
// of their own rather than within the line.
std::vector<std::size_t> lines_in_part(const PartLayout& part,
                                       std::span<const std::size_t> selected) {
  std::vector<std::vector<Placement>> placed;
  std::vector<std::size_t> first_line;
  std::size_t lines = 0;
  for (const PageLayout& layout : part.layouts) {
    placed.push_back(place_words(layout));
    first_line.push_back(lines);
    lines += layout.lines.size();
  }
  std::vector<std::size_t> line_of;
  line_of.reserve(selected.size());
  for (std::size_t pos : selected) {
    const auto [story, local] = part.place(pos);
    detail::word_at(part.layouts[story].boxes, local);
    const Placement& p = placed[story][local];
    const std::size_t line = first_line[story] + p.line;
    line_of.push_back(in_note(part.layouts[story], p.line, p.run) ? lines + line : line);
  }
  return line_of;
}

// `selected` (page positions) as positions in the part of its first word; words of the other
// part, which no drag selects together with them, are left out.
std::pair<const WritingPart*, WordSet> selection_in_part(const std::vector<WritingPart>& parts,
                                                         std::span<const std::size_t> selected) {
  const std::size_t part = place_in_parts(parts, selected.front()).first;
  WordSet in_part;
  for (std::size_t pos : selected) {
    const auto [k, at] = place_in_parts(parts, pos);
    if (k == part) in_part.push_back(at);
  }
  return {&parts[part], std::move(in_part)};
}

// The words of `selected` (positions of the sheet) page by page as they come: each stretch of
// one page's words, in the page's positions.
struct PageStretch {
  std::size_t page = 0;
  WordSet words;
};
std::vector<PageStretch> stretches_on_sheet(const std::vector<WritingPart>& pages,
                                            std::span<const std::size_t> selected) {
  std::vector<PageStretch> stretches;
  for (std::size_t pos : selected) {
    const auto [page, at] = place_in_parts(pages, pos);
    if (stretches.empty() || stretches.back().page != page) stretches.push_back({page, {}});
    stretches.back().words.push_back(at);
  }
  return stretches;
}

// The copy of `selected` on a sheet of two pages: each page's lines as that page lays them out,
// so that lines of the two pages at one height stay apart.
std::string text_on_sheet(std::span<const OcrWordBox> words,
                          const std::vector<WritingPart>& pages,
                          std::span<const std::size_t> selected) {
  std::vector<std::size_t> line_of;
  std::size_t lines = 0;
  for (const PageStretch& stretch : stretches_on_sheet(pages, selected)) {
    const PartLayout layout = lay_out_part(pages[stretch.page].words, false);
    std::size_t most = 0;
    for (std::size_t line : lines_in_part(layout, stretch.words)) {
      line_of.push_back(lines + line);
      most = std::max(most, line + 1);
    }
    lines += most;
  }
  return join_word_texts(words, selected, line_of);
}

std::vector<NormRect> boxes_on_sheet(const std::vector<WritingPart>& pages,
                                     std::span<const std::size_t> selected) {
  std::vector<NormRect> boxes;
  for (const PageStretch& stretch : stretches_on_sheet(pages, selected)) {
    const PartLayout layout = lay_out_part(pages[stretch.page].words, false);
    for (const NormRect& box : boxes_in_part(layout, stretch.words)) boxes.push_back(box);
  }
  return boxes;
}

}  // namespace

}  // namespace text_selection

std::vector<NormRect> selection_boxes(std::span<const OcrWordBox> words,
                                      std::span<const std::size_t> selected) {
  if (selected.empty()) return {};
  const text_selection::Writing writing = text_selection::writing_of(words);
  if (writing.parts.empty() && !writing.vertical) {
    const auto pages = text_selection::pages_of_sheet(words);
    if (!pages.empty()) return text_selection::boxes_on_sheet(pages, selected);
  }
  if (writing.parts.empty()) {
    return text_selection::boxes_in_part(text_selection::lay_out_part(words, writing.vertical),
                                         selected);
  }
  const auto [part, in_part] = text_selection::selection_in_part(writing.parts, selected);
  return text_selection::boxes_in_part(text_selection::lay_out_part(part->words, part->vertical),
                                       in_part);
}

std::string selection_text(std::span<const OcrWordBox> words,
                           std::span<const std::size_t> selected) {
  if (selected.empty()) return {};
  const text_selection::Writing writing = text_selection::writing_of(words);
  if (writing.parts.empty() && !writing.vertical) {
    const auto pages = text_selection::pages_of_sheet(words);
    if (!pages.empty()) return text_selection::text_on_sheet(words, pages, selected);
  }
  std::span<const OcrWordBox> part_words = words;
  bool vertical = writing.vertical;
  WordSet local(selected.begin(), selected.end());
  if (!writing.parts.empty()) {
    auto [part, in_part] = text_selection::selection_in_part(writing.parts, selected);
    part_words = part->words;
    vertical = part->vertical;
    local = std::move(in_part);
  }
  const std::vector<std::size_t> line_of =
      text_selection::lines_in_part(text_selection::lay_out_part(part_words, vertical), local);
  return join_word_texts(part_words, local, line_of);
}

}  // namespace vorn::viewer
