#pragma once
// Helvetica's advances as its standard metrics give them, for fixtures that place words or
// justify lines in points as an office program, a browser or a scanner's OCR sets them.
#include <gtest/gtest.h>

#include <string_view>

namespace vorn::testing {

// The advance of `text` in Helvetica at `size` pt, in points: its letters, digits and spaces and
// the punctuation an index or a listing sets between them. A character without a width here marks
// the test failed (and counts as wide as a space): a guessed width would misplace the fixture's
// words unseen.
inline float helvetica_width(std::string_view text, float size) {
  static constexpr int kLower[26] = {556, 556, 500, 556, 556, 278, 556, 556, 222,
                                     222, 500, 222, 833, 556, 556, 556, 556, 333,
                                     500, 278, 556, 500, 722, 500, 500, 500};
  static constexpr int kUpper[26] = {667, 667, 722, 722, 667, 611, 778, 722, 278,
                                     500, 667, 556, 833, 722, 778, 667, 778, 722,
                                     667, 611, 722, 667, 944, 667, 667, 611};
  int units = 0;
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') {
      units += kLower[c - 'a'];
    } else if (c >= 'A' && c <= 'Z') {
      units += kUpper[c - 'A'];
    } else if (c >= '0' && c <= '9') {
      units += 556;
    } else if (c == ' ' || c == ',' || c == '.' || c == ':' || c == ';' || c == '!' || c == '/' ||
               c == '[' || c == ']' || c == '\\') {
      units += 278;
    } else if (c == '(' || c == ')' || c == '-') {
      units += 333;
    } else if (c == '|') {
      units += 260;
    } else if (c == '@') {
      units += 1015;
    } else {
      ADD_FAILURE() << "no Helvetica width for the byte " << static_cast<int>(c) << " of \"" << text
                    << "\"";
      units += 278;
    }
  }
  return static_cast<float>(units) * size / 1000.0f;
}

}  // namespace vorn::testing
