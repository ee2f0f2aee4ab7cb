#include "core/pdf/break_vocabulary.h"

#include <unicode/uchar.h>

namespace vorn::pdf::vocab {

bool is_mark(char32_t c) {
  // No mark comes before the combining diacriticals: Latin text asks ICU nothing.
  if (c < 0x0300) return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

bool is_word_char(char32_t c) { return unicode::is_alphanumeric(c) || is_mark(c); }

std::size_t count_letters(std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < word.size();) n += is_mark(unicode::decode_utf8(word, at)) ? 0 : 1;
  return n;
}

std::string composed(std::string_view word) {
  bool marks = false;
  for (std::size_t at = 0; at < word.size() && !marks;)
    marks = is_mark(unicode::decode_utf8(word, at));
  return marks ? unicode::normalize_nfc(word) : std::string(word);
}

std::string fold(std::string_view word) { return unicode::to_lower(composed(word)); }

}  // namespace vorn::pdf::vocab
