#pragma once
// Page-word geometry: the structure (lines, reading order, line boxes) that a page's word boxes
// form, whether they came from OCR or from the PDF text layer. Pure functions; no state.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol/records.h"

namespace vorn::page_layout {

using protocol::NormPoint;
using protocol::NormRect;
using protocol::OcrWordBox;

// Positions into a word list. A position that occurs twice is used twice.
using WordSet = std::vector<std::size_t>;
// One text line: positions ordered left to right.
using WordLine = std::vector<std::size_t>;

// Median height of the set's words (upper middle value for an even count); 0 for an empty set.
float median_word_height(std::span<const OcrWordBox> words, std::span<const std::size_t> set);

// Lines top to bottom, each left to right. Words join the line opened last while their vertical
// centre stays within half a median word height of that line's mean centre; words that all have
// a baseline (those of the text layer) go by their baselines instead, so that a glyph whose box
// reaches far below its line (a list's bullet) stays on it. A line of
// right-to-left words keeps them in the order of the list, which gives them in reading order.
// Words of vertical lines (see vertical_words) come first, as columns from the right, each top
// to bottom.
std::vector<WordLine> group_words_into_lines(std::span<const OcrWordBox> words,
                                             std::span<const std::size_t> set);

// The slope (page-normalised dy / dx) of the lines of OCR words read from a scan that sits
// askew, from the words of the set that follow each other along one line (the set gives a line's
// words one after the other, as OCR reads them): the median of their slopes, each weighted by
// their distance. 0 on a straight page, for text drawn turned and where too few words tell.
float line_slope(std::span<const OcrWordBox> words, std::span<const std::size_t> set);

// Which words of the list belong to vertical lines (Chinese or Japanese set top to bottom): a
// word standing taller than wide with two letters or more, one of them CJK, and the CJK words
// next to such a word in the list that stand in its column (its one-letter pieces, its ruby).
std::vector<bool> vertical_words(std::span<const OcrWordBox> words);

// Which words of a list of words written one way (`vertical` lines, or horizontal ones) are ruby:
// small words of kana (or bopomofo), or a Latin gloss of one word, that the list gives next to a
// word of the line they annotate, standing close beside it (right of a vertical line, above a
// horizontal one) within its length, at most three quarters of its size; a Latin gloss also
// smaller than the page's other Latin words (a Latin font's letters stand lower than a CJK
// font's: an English line right above a Japanese one is no gloss of it).
std::vector<bool> ruby_words(std::span<const OcrWordBox> words, bool vertical);

// Whether a word reads right to left: its first letter of a strong direction is Arabic, Hebrew
// or of another right-to-left script.
bool reads_right_to_left(std::string_view text);

// Whether a word (with a comma or semicolon after it) is a conjunction that a hyphen at a line's
// end stands before when it is a suspended one ("Vor- und Frühgeschichte", "pre- and post-war"):
// the hyphen stays with the word before it and the lines stay apart.
bool is_suspending_conjunction(std::string_view word);

// The text of words in the order given, `line_of[k]` the line of the k-th: words of a line apart
// by spaces, lines by line feeds. A word broken at a line's end joins the rest of it on the next
// line, and the line break follows the rest, as in the page text: a soft hyphen (U+00AD, a
// hyphen only the break shows) at its end is left out, a hyphen that the word has anyway
// ("well-" "known") kept; a soft hyphen with no rest after it shows as "-". A hyphen before a
// conjunction ("Vor-" "und") is a suspended one: the words stay on their lines.
std::string join_word_texts(std::span<const OcrWordBox> words, std::span<const std::size_t> order,
                            std::span<const std::size_t> line_of);

// Positions, ascending, of the words whose centre lies in `rect` (edges included).
WordSet find_words_in_rect(std::span<const OcrWordBox> words, const NormRect& rect);

// Positions, ascending, of the words an area drawn over the page takes: those whose centre it
// holds, and beside them the words of their lines whose box it reaches (the digits of a line set
// in Hangul stand higher than its letters: an area over the line's lower half holds the letters'
// centres and not the digits').
WordSet find_words_in_area(std::span<const OcrWordBox> words, const NormRect& area);

// Text of the set in reading order: words of a line joined by spaces, lines by line feeds.
std::string words_to_text(std::span<const OcrWordBox> words, std::span<const std::size_t> set);

// One box covering each line of the set, top to bottom.
std::vector<NormRect> word_line_boxes(std::span<const OcrWordBox> words,
                                      std::span<const std::size_t> set);

// The words of OCR boxes, which may be whole lines (OCR that placed no characters, and pages
// read before it did): a box whose text holds several words (apart by blanks) becomes one box
// per word, placed along the line's box by the word's character offsets in the line's text. A
// box of one word comes out as it is. The viewer marks, selects and counts these words.
std::vector<OcrWordBox> split_line_boxes(std::span<const OcrWordBox> boxes);

// Whether two boxes overlap by more than half the smaller one's area: one word as the text layer
// and as OCR place it.
bool overlaps_by_half(const NormRect& a, const NormRect& b);

// The words the viewer selects on a page from its text layer's words and the OCR words the index
// holds for it (whole lines or words; none where `stored` is empty): the layer's words, with the
// OCR words that stand where it has none after them, so that a word both place is copied once.
// Where OCR read the page's pictures (`stored_beside_text_layer`), always so; where OCR read the
// whole page, so for a text layer that OCR read the same (unicode::layer_read_the_same): the
// layer places its words exactly, and often holds what the page shows (a slide's body, a running
// header over a body drawn as outlines) while OCR reads across the slide's sidebar or reads a few
// letters wrong. A text layer OCR did not read the same (a garbled one) is left out.
std::vector<OcrWordBox> words_to_select(std::vector<OcrWordBox> text_layer,
                                        std::span<const OcrWordBox> stored,
                                        bool stored_beside_text_layer);

// A value with the weight it carries in a weighted median.
struct WeightedValue {
  float value = 0, weight = 0;
};

// The weighted median: the smallest value at which the weights of the values up to it make half
// of all weights or more; none for no values. Reorders `values`.
std::optional<float> weighted_median(std::span<WeightedValue> values);

namespace detail {

// Strict weak order of 32-bit floats in IEEE total order (-0 before +0, NaNs at the ends).
bool total_less(float a, float b);

// The word at `pos`. Positions come from the same list by contract; one beyond it is a caller
// bug, and it stops the program rather than reading outside the list.
const OcrWordBox& word_at(std::span<const OcrWordBox> words, std::size_t pos);

}  // namespace detail

}  // namespace vorn::page_layout
