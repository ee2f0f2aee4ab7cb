#pragma once
// A step of the page's layout: what the search for gutters measures of a page's lines. For
// places across the middle of the text it notes, line by line, whether a band there is free of
// words and how far the words on each side of it reach; and above each line, whether space across
// the whole page sets it apart from the lines before it.
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "core/page_layout/line_runs.h"
#include "core/page_layout/page_layout.h"

namespace vorn::page_layout {

// The gutter of a page of two columns runs down at least this many lines, this many of them
// with words on both sides, in a band at least this many median word heights wide: columns
// that stand beside each other all the way down show their gutter even where it is as narrow
// as an index's or a contents page's. It stands in the middle of the text, at least this share
// of the text's width from either side, as a page's two columns are about as wide as each other
// (a table's columns seldom are); at most so many places across that middle are looked at.
inline constexpr std::size_t kGutterLines = 8;
inline constexpr std::size_t kGutterRows = 6;
inline constexpr float kNarrowGutterHeights = 0.5f;
inline constexpr float kGutterFromSide = 0.3f;
// Inside a stretch of columns, the gutters between the columns on one side of its gutter stand
// this share from either side: three columns beside wide gutters leave each column less than a
// third of their width.
inline constexpr float kInnerGutterFromSide = 0.2f;
inline constexpr std::size_t kMaxGutterPlaces = 256;
// A line has words on both sides of a gutter where each side holds this share of the text's
// width at least: a contents page's number beside its leaders is no column's line.
inline constexpr float kRowSide = 0.1f;

inline constexpr float kInf = std::numeric_limits<float>::infinity();

// A line's words on each side of a place across the page: whether the band there is free of
// them, and their extent on either side of it.
struct Side {
  bool free = true;
  float left_from = kInf, left_to = -kInf;
  float right_from = kInf, right_to = -kInf;
  float left_bottom = -kInf, right_bottom = -kInf;

  // Widens the extent on either side to take in `other`'s.
  void widen(const Side& other) {
    left_from = std::fmin(left_from, other.left_from);
    left_to = std::fmax(left_to, other.left_to);
    right_from = std::fmin(right_from, other.right_from);
    right_to = std::fmax(right_to, other.right_to);
  }
};

// What the search for gutters knows of the page: the places across the page it looks at, and
// per line and place the line's sides there.
struct GutterSearch {
  std::span<const OcrWordBox> boxes;
  std::span<const OcrWordBox> words;  // with their texts
  const Lines* lines = nullptr;
  const std::vector<std::vector<Run>>* runs = nullptr;  // per line
  float m = 0, width = 0, half = 0;
  float from_side = kGutterFromSide;  // the share of the width a gutter stands from either side
  std::size_t n = 0;                  // lines
  std::vector<float> places;          // across the page
  std::vector<Side> sides;            // per line and place
  std::vector<float> widths;          // of each line's words
  std::vector<float> tops;            // of each line
  std::vector<char> section_breaks, breaks;
  std::vector<char> used;  // lines already in a gutter's stretch

  const Side& side(std::size_t l, std::size_t k) const { return sides[l * places.size() + k]; }
  bool open(std::size_t l, std::size_t k) const { return !used[l] && side(l, k).free; }
  bool text_on_left(const Side& s) const { return s.left_to - s.left_from >= kRowSide * width; }
  bool text_on_right(const Side& s) const { return s.right_to - s.right_from >= kRowSide * width; }
};

// The search measured over `lines` (`words` are the boxes' words with their texts, `runs` each
// line's runs, `m` the median word height), for gutters `s.from_side` from either side; false
// where the lines are too few or the text has no width to look for a gutter in.
bool measure_lines(std::span<const OcrWordBox> boxes, std::span<const OcrWordBox> words,
                   const Lines& lines, const std::vector<std::vector<Run>>& runs, float m,
                   GutterSearch& s);

}  // namespace vorn::page_layout
