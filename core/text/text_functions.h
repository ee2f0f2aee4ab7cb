#pragma once
// Small pure text functions shared by the extraction, the page analysis and the search code, so
// that text is cut, cleaned and counted the same way wherever it is written or read.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::text {

// Cuts text into sentence pieces at line feeds, "!", "?", "|", the CJK full stops and marks, and
// at full stops that do not belong to a number, a dotted name or a known abbreviation. The
// breaking character belongs to no piece. There is always one more piece than breaks; pieces may
// be empty or blank, so callers trim them and skip the empty ones.
std::vector<std::string_view> split_into_sentences(std::string_view text);

// True for the short ASCII words ("fig", "approx", "al", ...) that a full stop follows without
// ending the sentence. Case-insensitive; the empty word is none.
bool is_sentence_abbreviation(std::string_view word);

// Drops the inline tags <b>, <i>, <u>, <sub>, <sup> and every closing tag "</...>", then every
// "*". Anything else in angle brackets stays as text.
std::string strip_tags_and_asterisks(std::string_view text);

// The letters and digits of the text, not counting whitespace-separated tokens of at most three
// ASCII digits (page numbers and the like).
std::size_t count_alnum_chars(std::string_view text);

// `first`, then each further text after a line feed.
std::string join_lines(std::string_view first, std::span<const std::string> rest);

// Indices of the first two, the last and the second-to-last non-blank lines, without repeats,
// in that order: the lines where running headers and footers can stand.
std::vector<std::size_t> pick_edge_line_indices(std::span<const std::string_view> lines);

// The words of the text (pieces between runs of Unicode whitespace) joined by single spaces.
std::string collapse_whitespace(std::string_view text);

// Text from a document or a file system made safe to show on one line: every control character
// (C0, DEL, C1) and the line and paragraph separators become a space, and the bidirectional
// formatting controls are dropped, so that no name or line can be cut, shown as a glyph, or made
// to read in another order than it is stored.
std::string blank_control_chars(std::string_view text);

// Appends `text` with & < > " written as HTML character references, and ' as well when
// `escape_apostrophe` holds, so document text stays text inside HTML.
void append_escaped_html(std::string& out, std::string_view text, bool escape_apostrophe);

// True when some character is neither an ASCII digit nor "."; false for the empty text.
bool has_non_numeric_char(std::string_view text);

}  // namespace vorn::text
