#pragma once
// A page's text as a reader reads it. The engine reports the characters of a page line by line
// in the order the page draws them: right-to-left scripts often in visual order (last letter
// first), a vertical line cut into pieces wherever its ruby interrupts it, word gaps only where
// the file draws a space character. `order_for_reading` turns them into lines and words in
// reading order. The index's page text, the viewer's page words and the search that places the
// viewer's marks all read its result, so that what is stored, searched, marked and copied agree.
#include <span>
#include <string>
#include <vector>

#include "core/pdf/engine.h"

namespace vorn::pdf {

// What a hyphen at a line's end becomes when it only shows the break inside one word.
inline constexpr char32_t kSoftHyphen = 0x00AD;

// The characters of `chars` (as Page::read_chars gives them, without guessed spaces) in reading
// order:
// - Lines: a line starts where `starts_line` is set. Pieces the engine reports apart but that
//   continue one line (a vertical line cut by its ruby, a lyric cut by the chords set over it)
//   are one line; ruby is a line of its own, right after the line it annotates. Every char of a vertical line has `vertical` set.
// - Characters of a line in logical order: right-to-left runs are put in order by the Unicode
//   bidirectional algorithm; Arabic and Hebrew presentation forms become the letters they show.
// - Words: apart by one space, a drawn one or one added (boxed by the gap) where the gap between
//   two glyphs is wider than the letter spacing of the text around it allows. A raised or lowered
//   part of a word starts with `starts_piece`. Glyphs the file maps to no character (U+FFFD) are
//   left out.
// - A word broken by a hyphen at a line's end is joined on the first line, its second piece
//   starting with `starts_piece`: the hyphen becomes kSoftHyphen where it only shows the break
//   ("telecommunica-" "tions"), and stays where the word has it anyway ("well-" "known"); one
//   before a conjunction ("Vor-" "und") is a suspended hyphen, and its line is left as it is. The
//   rest of the word may follow past notes beside the column (a margin note, an index entry) or
//   at the top of the next column. Between two letters that reading is the page's own
//   (`guessed_break`), by the page's words without the pieces of its breaks: the rule of
//   `settle_guessed_breaks`, which reads the whole document the same way.
std::vector<TextChar> order_for_reading(std::span<const TextChar> chars);

// Settles the guessed breaks of a document's pages, which `text_of_chars` kept as U+00AD, by the
// words of the whole document without the guessed words themselves: a compound (the hyphen
// stays) where the document has the word with its hyphen at least as often as whole; the break
// of one word (the pieces join) where it has it whole more often, or whole in another form (the
// stem and half of the second piece or more). Without either: a compound where the word has
// another hyphen after the break, where the second piece starts with a capital and goes on in
// lower case, or where both pieces are words of the document and one of them forms other
// compounds or the two stand as a phrase twice or more; the break of one word otherwise. A
// hyphen before a conjunction left at a line's end joins its rest only where the document writes
// the word whole or with that hyphen. Afterwards no text holds U+00AD.
void settle_guessed_breaks(std::span<std::string* const> texts);

}  // namespace vorn::pdf
