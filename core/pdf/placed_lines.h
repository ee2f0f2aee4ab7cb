#pragma once
// Words read off a picture of a page (OCR), placed line by line, read as the text layer's
// lines are read: a word broken by a hyphen at a line's end joins the rest of it from the next
// line, by the same rule and the same words of the page.
#include <cstddef>
#include <string>
#include <vector>

namespace vorn::pdf {

// One word as OCR placed it on the page turned upright: its box in points, y down.
struct PlacedWord {
  std::string text;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What joining did to one word of `join_placed_breaks`.
struct PlacedReading {
  std::size_t word = 0;  // the position of the word in the list given
  std::string text;      // its text: a broken word's hyphen as the page reads it
  // The word goes on with the one before it, the rest of a word broken at the line's end: the
  // two are one word, with no space between them.
  bool rest = false;
  // The word ends in a hyphen between letters at a line's end that joins its rest: the page's
  // reading of it is a guess that the words of the whole document settle
  // (`settle_guessed_breaks`).
  bool guessed = false;
  bool starts_line = false;
};

// The words in reading order (`words`, each line's words left to right, lines one after the
// other), cut into lines where a word does not go on to the right of the one before it on the
// same band, read again with every word broken at a line's end joined: the rest moves up to
// follow the word's first piece, whose hyphen becomes U+00AD where it only shows the break
// ("con-" "taminated") and stays where the word has it anyway ("well-" "known"); a hyphen before
// a conjunction ("pre-" "and") is left as it is. The rest may follow past notes beside the
// column or at the top of the next column, as in the text layer.
std::vector<PlacedReading> join_placed_breaks(const std::vector<PlacedWord>& words);

}  // namespace vorn::pdf
