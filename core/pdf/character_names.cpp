#include "core/pdf/character_names.h"

#include <unicode/uchar.h>

#include <optional>
#include <vector>

namespace vorn::pdf {

namespace {

// Fewer words name no char of a script ("ArrowLeft" is no ARROW), and a name is no longer
// than Unicode's longest.
constexpr std::size_t kMinWords = 3;
constexpr std::size_t kMaxNameBytes = 88;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The words of the name, upper-cased; none when it is not written so.
std::vector<std::string> words_of(std::string_view name) {
  std::vector<std::string> words;
  if (name.empty() || name.size() > kMaxNameBytes || !is_upper(name.front())) return words;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_') {
      // A hyphen of the name: the part after it belongs to the word before.
      if (i + 1 >= name.size() || name[i + 1] == '_') return {};
      words.back().push_back('-');
      continue;
    }
    if (!is_upper(c) && !is_lower(c) && !is_digit(c)) return {};
    const bool after_hyphen = i > 0 && name[i - 1] == '_';
    if (is_upper(c) && !after_hyphen) words.emplace_back();
    words.back().push_back(is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return words;
}

std::string spelt(const std::vector<std::string>& words, std::size_t count) {
  std::string out;
  for (std::size_t w = 0; w < count; ++w) {
    if (w > 0) out.push_back(' ');
    out += words[w];
  }
  return out;
}

std::optional<UChar32> char_named(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const UChar32 c = u_charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
  if (U_FAILURE(status) || c < 0) return std::nullopt;
  return c;
}

// A Thai consonant's name is its sound and a word that begins with it (KO KAI, PO PLA), and
// fonts spell the sound otherwise ("ThaiCharacterPhoPla", "ThaiCharacterPoPhung") or call a
// sign a character ("ThaiCharacterBaht" for THAI CURRENCY SYMBOL BAHT): the last word alone
// tells the char, where one Thai char's name ends with it.
std::optional<UChar32> thai_char_by_last_word(const std::vector<std::string>& words,
                                              std::size_t count) {
  if (count < 3 || count > 4 || words[0] != "THAI" || words[1] != "CHARACTER") {
    return std::nullopt;
  }
  const std::string& word = words[count - 1];
  std::optional<UChar32> found;
  for (UChar32 c = 0x0E01; c <= 0x0E5B; ++c) {
    char buffer[64];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(c, U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
    if (U_FAILURE(status) || length <= 0) continue;
    const std::string_view name(buffer, static_cast<std::size_t>(length));
    const std::size_t last = name.rfind(' ');
    if (last == std::string_view::npos || name.substr(last + 1) != word) continue;
    if (found) return std::nullopt;
    found = c;
  }
  return found;
}

}  // namespace

std::u32string chars_of_character_name(std::string_view name) {
  const std::vector<std::string> words = words_of(name);
  std::optional<UChar32> c;
  for (std::size_t count = words.size(); count >= kMinWords && !c; --count) {
    c = char_named(spelt(words, count));
  }
  for (std::size_t count = words.size(); count >= kMinWords && !c; --count) {
    c = thai_char_by_last_word(words, count);
  }
  if (!c || !u_isgraph(*c)) return {};
  return std::u32string(1, static_cast<char32_t>(*c));
}

}  // namespace vorn::pdf
