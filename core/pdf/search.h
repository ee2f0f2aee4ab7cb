#pragma once
// Finding a term in a page's text layer, with the places it covers: the search behind the
// viewer's highlights ("Match case" and whole-word matching).
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/engine.h"

namespace vorn::pdf {

struct TextMatch {
  std::vector<Rect> rects;  // one per line the match runs over, in page space
  // Per rect, the shape of the match's glyphs on that line as they stand on it, in points: on a
  // line tilted off the page's axes the rect holds the turned glyphs upright and is far larger.
  struct Shape {
    float length = 0, height = 0;  // along the line and across it
    int glyphs = 0;
    bool tilted = false;  // the line runs at an angle other than a quarter turn
  };
  std::vector<Shape> shapes;
};

// Every non-overlapping occurrence of `term` in reading order. White space in the term
// matches any run of white space or a line break; `whole_word` wants no letter, digit or mark
// right before and after the match. Both sides are compared in their compatibility form (NFKC,
// as the index keeps text), and without `match_case` folded as the search folds text: case, and
// the accents of Latin letters.
std::vector<TextMatch> find_text(const std::vector<TextChar>& chars, std::string_view term,
                                 bool match_case, bool whole_word);

// How many characters that take room (no marks over or under a letter) have their centre
// inside `rect`.
int count_chars_in(const std::vector<TextChar>& chars, const Rect& rect);
// The characters with their centre inside `rect`, in reading order, a space where a new line
// starts; trimmed.
std::string text_in_rect(const std::vector<TextChar>& chars, const Rect& rect);

}  // namespace vorn::pdf
