#pragma once
// UTF-8 decoding and the Unicode services (case mapping, normalisation, character
// properties) that every text-handling module shares. Backed by ICU.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::unicode {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the code point at byte offset `i` and moves `i` past it. Malformed or truncated
// sequences yield U+FFFD and advance by one byte, so every byte is visited once.
char32_t decode_utf8(std::string_view s, std::size_t& i);
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view s);
// `s` with U+FFFD in place of each byte that is not part of valid UTF-8.
std::string to_valid_utf8(std::string_view s);
// Number of code points (malformed bytes count one each).
std::size_t count_code_points(std::string_view s);
// Nonspacing and enclosing marks (Mn, Me) and format characters (Cf, such as the zero-width
// non-joiner): drawn over, under or between letters, they take no room of their own on a line.
bool is_zero_width_char(char32_t c);
// The characters that set or end an embedding, an override or an isolate, and the three
// invisible direction marks.
bool is_bidi_control(char32_t c);
// The characters that take room on a line: code points less the zero-width ones, so a vowelled
// or pointed word counts its letters only.
std::size_t count_spacing_chars(std::string_view s);

// Whether the character belongs to the grapheme cluster of the character before it (a mark,
// a vowel sign, a nukta, a zero-width joiner): nothing may be put between the two without
// breaking the letter they draw.
bool continues_grapheme(char32_t c);
// The offset past the characters from `at` on that continue the cluster before `at`: `at`
// itself when `at` already stands at a cluster boundary.
std::size_t grapheme_end(std::string_view s, std::size_t at);

// Full (not simple) case mapping in the root locale: "ß" upper-cases to "SS".
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// The letters and digits of `text`, lower-cased: what two spellings of one word or heading share
// whatever their punctuation and spaces.
std::string letters_and_digits_lowered(std::string_view text);
// Whether OCR read a text layer the same: of the layer's words of three letters or digits or
// more, half or more are among the words OCR read, alone or inside one word OCR ran together
// from its neighbours (compared by letters and digits, lower-cased); a layer word that runs over
// the start of a word OCR read is a garbled layer's words run together, not read the same.
// Such a layer holds what the page shows; a garbled one (glyphs mapped to the wrong characters,
// words run together) does not. False for a layer without such words.
bool layer_read_the_same(std::span<const std::string_view> layer_words,
                         std::span<const std::string_view> read_words);
// The letters and digits of a list of words, lower-cased, one word after the other, with where
// each word starts: where a text's words stand run together or read apart in another's. A word
// without letters or digits starts nothing.
class WordLetters {
 public:
  explicit WordLetters(std::span<const std::string_view> words);
  // Whether `key` (letters and digits, lower-cased) stands in the letters at all.
  bool contains(std::string_view key) const;
  // Whether `key` stands inside one of the words (whole, or a piece of a word that runs others
  // together).
  bool inside_one_word(std::string_view key) const;
  // The most words `key` runs over where it stands in the letters: 1 inside one word, 2 or more
  // over the start of a word; 0 where it does not stand.
  std::size_t words_run_over(std::string_view key) const;

 private:
  std::string letters_;
  std::vector<std::size_t> starts_;  // where each word starts in `letters_`
};
std::string normalize_nfc(std::string_view s);
// NFKC, with the Thai and Lao sara am kept as the one letter it is written as (see
// compose_sara_am).
std::string normalize_nfkc(std::string_view s);
// The text with Thai and Lao sara am (U+0E33, U+0EB3) written as one letter where it stands as
// the two of its compatibility decomposition (nikhahit and sara aa): the one spelling readers
// type, and the one the index keeps. None when the text has no such pair.
std::optional<std::string> compose_sara_am(std::string_view s);

bool is_alphabetic(char32_t c);    // the Unicode Alphabetic property
bool is_numeric(char32_t c);       // general category Nd, Nl or No
bool is_alphanumeric(char32_t c);  // alphabetic or numeric
bool is_white_space(char32_t c);   // the Unicode White_Space property
// A hyphen: the hyphen-minus, the hyphen and the non-breaking hyphen (U+2010, U+2011), and the
// soft hyphen (U+00AD), which shows only where a line breaks at it. A dash is none.
inline bool is_hyphen(char32_t c) { return c == U'-' || c == 0x2010 || c == 0x2011 || c == 0x00AD; }
// The direction a character sets by itself in the bidirectional algorithm: left to right (Latin,
// CJK, ...), right to left (Arabic, Hebrew, ...), or none (digits, punctuation, marks, spaces).
enum class StrongDirection { none, left_to_right, right_to_left };
StrongDirection strong_direction(char32_t c);
// What search folds away inside a word, as it folds the accents of Latin letters: Arabic short
// vowels and the other marks written over or under a letter (none that a letter's canonical
// decomposition holds) and the tatweel that stretches a joint; Hebrew points and cantillation
// marks; the combining grapheme joiner that keeps two marks apart; and the zero-width
// non-joiner of a Persian half-space, which readers type or leave out as they please.
bool is_folded_for_search(char32_t c);

// `s` without Unicode white space at either end.
std::string_view trim(std::string_view s);

}  // namespace vorn::unicode
