#pragma once
// CJK spacing for the full-text index. The index tokenizer only splits at separators, so every
// CJK, kana and Hangul letter must be separated from its neighbours, and the words of Thai, Lao,
// Khmer and Myanmar (written without spaces) from each other, before text is indexed or a query
// is cut into terms; readers that show or compare stored text remove the separators.
#include <string>
#include <string_view>
#include <vector>

namespace vorn::unicode {

// The zero-width space U+200B that separates CJK letters in indexed text.
inline constexpr std::string_view kZeroWidthSpace = "\u200B";

// True for the CJK ideographs, radicals, kana, Bopomofo and Hangul ranges that the index
// treats as words of one character each.
bool is_cjk_char(char32_t c);

// True when the text holds at least one CJK character.
bool has_cjk_char(std::string_view text);

// True for the Thai, Lao, Khmer and Myanmar ranges, whose words the index finds with a
// dictionary: each such word is a whole word of the index, as a CJK letter is.
bool is_word_break_script_char(char32_t c);

// True when the text holds at least one character of those scripts.
bool has_word_break_script_char(std::string_view text);

// True when the text holds CJK or one of those scripts: its words stand inside runs of letters
// without spaces, so a term of it is found inside a longer run, not as a whole word.
bool has_unspaced_script_char(std::string_view text);

// The word breaks ICU's dictionaries find inside runs of Thai, Lao, Khmer and Myanmar: byte
// offsets into `text`, ascending, each between two pieces that are words (not between a word and
// a space or a mark of punctuation). A run is a stretch without white space or U+200B that holds
// a letter of these scripts; the dictionary needs the run's neighbouring letters to tell where
// its first and last words end, so the run takes in what touches it.
std::vector<std::size_t> dictionary_word_breaks(std::string_view text);

// Letters or digits in the Unicode sense (Alphabetic, or general category Nd, Nl, No).
bool is_letter_or_digit(char32_t c);

// The text as the index stores and tokenizes it: U+200B between two adjacent letters or digits
// of which at least one is CJK, and between two words of a Thai, Lao, Khmer or Myanmar run as
// ICU's dictionary-based word break finds them, and inside such a word where it is a compound of
// words of the dictionary (compound_part_breaks); Thai and Lao sara am written as one letter
// (unicode::compose_sara_am), as queries read it; what search folds inside a word left out
// (is_folded_for_search: the tokenizer keeps every mark in its token, so a pointed word would
// not find its bare form), and a mark that stands on no letter; nothing else changes. Most texts
// need nothing and come back as a plain copy of the input.
std::string split_cjk_for_fts(std::string_view text);

// The same separators without leaving anything out: a page's text as written, cut into the
// words of its index text, for comparing it word by word with what the index matched.
std::string separate_words_for_fts(std::string_view text);

// Whether the text holds what search folds inside a word (is_folded_for_search), which
// split_cjk_for_fts leaves out.
bool has_folded_chars(std::string_view text);

// Removes every U+200B.
std::string strip_zero_width_spaces(std::string_view text);

}  // namespace vorn::unicode
