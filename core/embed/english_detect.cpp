#include "core/embed/english_detect.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/text/function_words.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::embed {

namespace {

// Longer words are ignored: no list word is longer.
constexpr std::size_t kMaxListedBytes = 16;

// The word lists by byte length, so that a word meets only list words of its own length.
struct WordTable {
  std::array<std::vector<std::string_view>, kMaxListedBytes + 1> english;
  std::array<std::vector<std::string_view>, kMaxListedBytes + 1> other;
};

const WordTable& word_table() {
  static const WordTable table = [] {
    WordTable t;
    for (std::string_view w : text::english_function_words()) t.english[w.size()].push_back(w);
    for (std::string_view w : text::other_function_words()) t.other[w.size()].push_back(w);
    return t;
  }();
  return table;
}

bool contains(const std::vector<std::string_view>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool is_latin(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 0xAA || c == 0xBA ||
         (c >= 0xC0 && c <= 0x24F) || (c >= 0x1E00 && c <= 0x1EFF) ||
         (c >= 0x2C60 && c <= 0x2C7F) || (c >= 0xA720 && c <= 0xA7FF) ||
         (c >= 0xFB00 && c <= 0xFB06) || (c >= 0xFF21 && c <= 0xFF3A) ||
         (c >= 0xFF41 && c <= 0xFF5A);
}

// Lower-case letters that English words do not use.
bool is_marker_letter(char32_t c) {
  switch (c) {
    case U'ß':
    case U'ð':
    case U'ø':
    case U'þ':
    case U'ć':
    case U'č':
    case U'đ':
    case U'ę':
    case U'ě':
    case U'ğ':
    case U'ı':
    case U'ł':
    case U'ő':
    case U'ř':
    case U'ś':
    case U'ş':
    case U'š':
    case U'ť':
    case U'ů':
    case U'ű':
    case U'ź':
    case U'ż':
    case U'ž':
    case U'ơ':
    case U'ư':
    case U'\u0219':
    case U'\u021B':
      return true;
    default:
      return c >= 0x1EA0 && c <= 0x1EF9;
  }
}

bool has_marker_letter(std::string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    if (is_marker_letter(unicode::decode_utf8(word, i))) return true;
  }
  return false;
}

void count_word(std::string_view word, EnglishCounts& counts) {
  std::uint32_t cjk = 0;
  bool all_latin = true;
  bool dotted_capital_i = false;
  for (std::size_t i = 0; i < word.size();) {
    const char32_t c = unicode::decode_utf8(word, i);
    if (unicode::is_cjk_char(c)) ++cjk;
    all_latin = all_latin && is_latin(c);
    dotted_capital_i = dotted_capital_i || c == 0x130;
  }
  if (cjk > 0) {
    counts.non_english += cjk;
    return;
  }
  if (!all_latin) {
    ++counts.non_english;
    return;
  }
  if (word.size() > kMaxListedBytes) return;
  const std::string lower = unicode::to_lower(word);
  const WordTable& table = word_table();
  if (lower.size() <= kMaxListedBytes && contains(table.english[lower.size()], lower)) {
    ++counts.english;
  } else if (lower.size() <= kMaxListedBytes && contains(table.other[lower.size()], lower)) {
    ++counts.non_english;
  } else if (dotted_capital_i || has_marker_letter(lower)) {
    ++counts.non_english;
  }
}

}  // namespace

EnglishCounts detect_english_text(std::string_view text) {
  EnglishCounts counts;
  std::size_t word_start = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(text, i);
    if (unicode::is_alphabetic(c)) {
      if (!in_word) word_start = at;
      in_word = true;
    } else if (in_word) {
      count_word(text.substr(word_start, at - word_start), counts);
      in_word = false;
    }
  }
  if (in_word) count_word(text.substr(word_start), counts);
  return counts;
}

}  // namespace vorn::embed
