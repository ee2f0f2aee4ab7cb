#pragma once
// The steps of the line reader behind `order_for_reading`, shared by its files: how the engine's
// characters are grouped into lines (line_grouping.cpp), accents and combining marks
// (accent_marks.cpp), where one word ends and the next begins (word_gaps.cpp), the order of
// right-to-left text (bidi_order.cpp) and words broken by a hyphen at a line's end
// (hyphen_breaks.cpp). reading_order.cpp reads each line through them. Only the .cpp files of
// core/pdf include this header.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/pdf/engine.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf::reading {

inline bool is_right_to_left(char32_t c) {
  return unicode::strong_direction(c) == unicode::StrongDirection::right_to_left;
}

inline bool is_left_to_right(char32_t c) {
  return unicode::strong_direction(c) == unicode::StrongDirection::left_to_right;
}

// One character placed on its line: `u` runs along the line in reading direction, `v` across
// it in the direction the lines follow each other (down an upright page, leftwards across
// vertical Japanese), both in points.
struct Glyph {
  TextChar c;
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  // Where the pen starts and ends along the line (its origin and advance), if the engine gave
  // them; else the box's extent.
  float pen0 = 0, pen1 = 0;
  float size = 0;      // the font size, or the glyph's height where the engine gives none
  bool boxed = false;  // the engine gave a box
  bool space = false;
  bool mark = false;  // a combining mark, drawn over or beside its letter
  // Read for the order of its neighbours only, and left out of the text (read_zero_width_spaces).
  bool hidden = false;
  bool takes_room() const { return boxed && !mark; }
};

struct Line {
  float dx = 1, dy = 0;  // direction in user space (y up)
  bool vertical = false;
  std::vector<Glyph> glyphs;  // in the order drawn, pieces in the order they continue each other
  // Extent of the glyphs that take room and are not spaces; `has_extent` false when none.
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  float size = 0;  // the largest font size
  // Across the line, where its first glyph that takes room stands (its origin): the line the
  // text stands on however tall its fonts make their boxes.
  float base = 0;
  bool has_extent = false;
  std::optional<std::size_t> ruby_of;  // the line it annotates
  float thickness() const { return v1 - v0; }
};

// A read line: its characters in logical order, words apart by spaces.
struct ReadLine {
  std::vector<TextChar> chars;
  const Line* line = nullptr;
  bool rtl = false;  // the line reads right to left
};

// ---- Lines (line_grouping.cpp)

bool same_direction(const Line& a, const Line& b);

// The lines of `chars` (as Page::read_chars gives them): the engine's lines, the pieces it
// reports apart that continue one line joined, each line's ruby right after it.
std::vector<Line> group_into_lines(std::span<const TextChar> chars);

// ---- Accents and marks (accent_marks.cpp)

void mark_accents_over_letters(std::vector<Glyph>& g);
void put_marks_after_their_letters(std::vector<Glyph>& g);

// ---- Word gaps (word_gaps.cpp)

// Per place in `visual` (the glyphs that take room, left to right), whether a word ends after
// that glyph. `drawn_spaces`: the line has space characters of its own.
std::vector<char> word_breaks(const std::vector<Glyph>& g, const std::vector<std::size_t>& visual,
                              bool drawn_spaces);

TextChar space_between(const Glyph& a, const Glyph& b);

// Spaces of a right-to-left line that the next glyph is drawn over: a half-space between two
// right-to-left letters becomes the zero-width non-joiner it stands for; one between other
// glyphs keeps them apart for their order only. The line's joiners take no room.
void read_zero_width_spaces(std::vector<Glyph>& g);

// Spaces of a left-to-right line whose neighbours touch: read for their order only.
void read_spaces_drawn_over(std::vector<Glyph>& g);

// ---- Right-to-left text (bidi_order.cpp)

// Whether the right-to-left letters of a line are drawn last letter first (visual order).
bool drawn_in_visual_order(const std::vector<Glyph>& g);

// The glyphs that take room, left to right along the line.
std::vector<std::size_t> glyphs_left_to_right(const std::vector<Glyph>& g, bool drawn_visually);

// Whether a line with right-to-left letters reads right to left.
bool line_reads_right_to_left(const std::vector<Glyph>& g, const std::vector<std::size_t>& visual,
                              const std::vector<char>& break_after, std::size_t rtl_letters,
                              std::size_t ltr_letters);

// The glyphs of a line drawn in visual order, in logical order; mirrors glyphs of right-to-left
// words back.
std::vector<std::size_t> logical_order(std::vector<Glyph>& glyphs,
                                       const std::vector<std::ptrdiff_t>& visual_at,
                                       const std::vector<char>& break_after, bool rtl);

// ---- Hyphens (hyphen_breaks.cpp)

void join_broken_words(std::vector<ReadLine>& lines);

// ---- Words of Thai, Lao, Khmer and Myanmar broken at a line's end without one
// (unspaced_breaks.cpp)

void join_unspaced_breaks(std::vector<ReadLine>& lines);

}  // namespace vorn::pdf::reading
