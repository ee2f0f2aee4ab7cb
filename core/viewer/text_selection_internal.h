#pragma once
// The layout behind text selection, shared by its files: the page turned and mirrored so that
// its lines read left to right (selection_turn.cpp), its lines split at gutters and read column
// after column (selection_columns.cpp), blocks drawn apart from the body (selection_asides.cpp),
// and the boxes and the text of a selection (selection_text.cpp). text_selection.cpp chooses
// the words a drag selects. Only the .cpp files of core/viewer include this header.
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "core/viewer/text_selection.h"
#include "core/viewer/word_lines.h"

namespace vorn::viewer::text_selection {

// A stretch of one line's words that no gutter divides: one column's part of the line.
struct Run {
  std::vector<std::size_t> words;  // left to right
  NormRect extent;
};

struct ReadingOrder;

// The gutter of a page of two columns down a stretch of its lines: lines `top` to `end` (both
// included) have their words on either side of `x`, and read left of it first.
struct Gutter {
  std::size_t top = 0, end = 0;
  float x = 0;
};

// The page's words as the selection sees them: turned so that their lines read left to right
// and follow each other downwards, grouped into lines and the lines split at gutters.
struct PageLayout {
  TextTurn turn = TextTurn::upright;
  // The lines read right to left: the layout is the upright page seen in a mirror, so that its
  // lines read from its left and its first column is the right one.
  bool mirrored = false;
  std::vector<OcrWordBox> turned;  // the words' boxes turned upright (no texts); empty if upright
  std::span<const OcrWordBox> boxes;
  std::vector<std::vector<Run>> lines;  // top to bottom, each line's runs left to right
  std::vector<Gutter> gutters;          // top to bottom; runs are split at them
  float word_height = 0.0f;             // the median
  // The slope of the lines of a scan fed in askew (see line_slope); 0 on a straight page.
  float line_slope = 0.0f;
  // The lines' reading order, worked out on first use (`reading_order_of`): a drag asks for it
  // to choose its words and again to box them.
  mutable std::shared_ptr<const ReadingOrder> order;
};

// How a part of the page is turned and mirrored to be laid out.
struct Orientation {
  TextTurn turn = TextTurn::upright;
  bool mirrored = false;
};

// A stretch of lines whose runs stand in the same columns, as a reader takes in a page: a
// title or an abstract across the page, then its columns down to the next line across them or
// to the space above a section's heading.
struct Region {
  std::size_t top = 0, end = 0;   // lines, both included
  std::vector<NormRect> columns;  // left to right once the region is complete
  std::vector<std::size_t> lines_in_column;
  // Per line of the region, the column of each of its runs.
  std::vector<std::vector<std::size_t>> column_of_run;
  // Columns of running text are read one after the other; a table's cells, or a contents
  // page's titles and numbers, row by row.
  bool by_columns = false;
  // Per column of a region read row by row, whether it stands beside the text rather than in
  // rows with it (columns_beside).
  std::vector<char> beside;
};

// A line as a reader reads it: one line's runs in one column of its region (all its runs where
// the region reads row by row), left to right.
struct ReadLine {
  std::size_t line = 0;
  std::vector<std::size_t> runs;
};

// The page's lines in reading order: region after region, and within a region of running text
// column after column, each top to bottom.
struct ReadingOrder {
  std::vector<Region> regions;
  std::vector<ReadLine> lines;
  std::vector<std::size_t> region_of_line;          // per page line
  std::vector<std::vector<std::size_t>> read_line;  // per page line and run: its ReadLine
};

// The line and the run of every word of the page.
struct Placement {
  std::size_t line = 0;
  std::size_t run = 0;
};

// A page with vertical lines beside horizontal ones (Japanese set vertically, with a horizontal
// block or a page number) is laid out in two parts, the vertical one turned so that its lines
// read across; a drag stays in the part of the word nearest to where it began.
struct WritingPart {
  std::vector<std::size_t> positions;  // into the page's list, ascending
  std::vector<OcrWordBox> words;
  bool vertical = false;
};

// How the page's lines are written: all of them one way (`vertical` tells which), or both ways,
// when `parts` holds the vertical words and the horizontal ones.
struct Writing {
  bool vertical = false;
  std::vector<WritingPart> parts;
};

// The text of a part of the page as its producer drew it: the body, and the asides drawn apart
// from it (a word processor's text box, drawn before or after the body that runs around it).
struct Story {
  std::vector<std::size_t> positions;  // into the part's words, ascending
  std::vector<OcrWordBox> words;       // those words
  bool aside = false;
};

// A part of the page laid out story by story.
struct PartLayout {
  std::vector<Story> stories;  // empty: the whole part is one story, laid out in `layouts[0]`
  std::vector<PageLayout> layouts;
  std::vector<std::size_t> story_of, local_of;  // per position of the part
  // The story of the part's word at `pos` and its position there.
  std::pair<std::size_t, std::size_t> place(std::size_t pos) const {
    if (stories.empty()) return {0, pos};
    if (pos >= story_of.size()) detail::word_at({}, pos);  // beyond the list: stops the program
    return {story_of[pos], local_of[pos]};
  }
};

inline void widen(NormRect& box, const NormRect& r) {
  // fmin/fmax keep the running value where a word's coordinate is NaN.
  box.x0 = std::fmin(box.x0, r.x0);
  box.y0 = std::fmin(box.y0, r.y0);
  box.x1 = std::fmax(box.x1, r.x1);
  box.y1 = std::fmax(box.y1, r.y1);
}

inline bool meets(const NormRect& e, float left, float right) {
  return e.x0 <= right && e.x1 >= left;
}

// Whether two extents along one axis share most of the shorter one.
inline bool shares_extent(float a0, float a1, float b0, float b1) {
  const float overlap = std::fmin(a1, b1) - std::fmax(a0, b0);
  return overlap >= 0.5f * std::fmin(a1 - a0, b1 - b0) && overlap > 0.0f;
}

inline bool stand_apart(float a0, float a1, float b0, float b1) { return a1 <= b0 || b1 <= a0; }

// A column of no more lines than this beside columns of running text is a stray (a line
// number, a word in the gutter); it does not make them a table.
inline constexpr std::size_t kStrayLines = 2;

// ---- The page turned (selection_turn.cpp)

// From the page as shown to the layout, and back.
NormRect to_layout(const NormRect& r, TextTurn turn, bool mirrored);
NormRect from_layout(const NormRect& r, TextTurn turn, bool mirrored);
void point_to_layout(float& x, float& y, TextTurn turn, bool mirrored);

// How the part of the page that `words` make up is laid out. `vertical_lines`: every word
// stands in a vertical line.
Orientation orientation_of(std::span<const OcrWordBox> words, bool vertical_lines);

// The words' boxes (and baselines) as the layout sees them; no texts.
std::vector<OcrWordBox> layout_boxes(std::span<const OcrWordBox> words, Orientation o);

Writing writing_of(std::span<const OcrWordBox> words);
std::size_t part_nearest_to(const std::vector<WritingPart>& parts, float x, float y);
// The part holding the word at page position `pos`, and the word's position in it.
std::pair<std::size_t, std::size_t> place_in_parts(const std::vector<WritingPart>& parts,
                                                   std::size_t pos);

// ---- Lines and columns (selection_columns.cpp)

PageLayout layout_page(std::span<const OcrWordBox> words, Orientation o);

// The lines' reading order, worked out once per layout.
const ReadingOrder& reading_order_of(const PageLayout& page);

// The line and the run of every word of the page.
std::vector<Placement> place_words(const PageLayout& page);

// Per column of a stretch read row by row, whether it stands beside the text rather than in rows
// with it (a slide's sidebar, a margin note).
std::vector<char> columns_beside(const Region& region);

// ---- Asides (selection_asides.cpp)

PartLayout lay_out_part(std::span<const OcrWordBox> words, bool vertical);

// The selection of a part whose asides stand apart from its body (positions of the part).
WordSet select_in_stories(const PartLayout& part, float start_x, float start_y, float end_x,
                          float end_y);

// ---- The words a drag selects (text_selection.cpp)

WordSet select_in_layout(const PageLayout& page, float start_x, float start_y, float end_x,
                         float end_y);
void put_lines_in_reading_order(const PageLayout& page, std::span<const OcrWordBox> words,
                                WordSet& selected);

// ---- The selection's boxes and text (selection_text.cpp)

// One box per stretch of consecutive selected words on one line of one column of the layout.
std::vector<NormRect> boxes_in_layout(const PageLayout& page,
                                      std::span<const std::size_t> selected);
// The boxes of `selected` (positions of the part, in reading order), story by story.
std::vector<NormRect> boxes_in_part(const PartLayout& part, std::span<const std::size_t> selected);

}  // namespace vorn::viewer::text_selection
