#include "core/unicode/unicode.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace vorn::unicode {

char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacementChar;
  }
  if (i + len > s.size()) {
    ++i;
    return kReplacementChar;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacementChar;
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacementChar;
  }
  i += len;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t c = decode_utf8(s, i);
    // A genuine U+FFFD takes three bytes; a substituted one takes one.
    if (c == kReplacementChar && i - start == 1) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view s) {
  if (is_valid_utf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) append_utf8(out, decode_utf8(s, i));
  return out;
}

std::size_t count_code_points(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) decode_utf8(s, i);
  return n;
}

bool continues_grapheme(char32_t c) {
  if (c < 0x0300) return false;
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_SPACING_MARK:
    case U_GCB_ZWJ:
      return true;
    default:
      return false;
  }
}

std::size_t grapheme_end(std::string_view s, std::size_t at) {
  while (at < s.size()) {
    std::size_t next = at;
    if (!continues_grapheme(decode_utf8(s, next))) break;
    at = next;
  }
  return at;
}

bool is_zero_width_char(char32_t c) {
  if (c < 0x0300) return c == 0x00AD;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
}

bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

std::size_t count_spacing_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) n += is_zero_width_char(decode_utf8(s, i)) ? 0 : 1;
  return n;
}

namespace {

icu::UnicodeString to_icu(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string from_icu(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool is_ascii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string normalize(std::string_view s, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  if (is_ascii(s)) return std::string(s);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* norm = instance(status);
  if (U_FAILURE(status)) return std::string(s);
  icu::UnicodeString out = norm->normalize(to_icu(s), status);
  if (U_FAILURE(status)) return std::string(s);
  return from_icu(out);
}

}  // namespace

std::string to_lower(std::string_view s) {
  if (is_ascii(s)) {
    std::string out(s);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString u = to_icu(s);
  u.toLower(icu::Locale::getRoot());
  return from_icu(u);
}

std::string letters_and_digits_lowered(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = decode_utf8(text, i);
    if (is_alphanumeric(c)) append_utf8(kept, c);
  }
  return to_lower(kept);
}

WordLetters::WordLetters(std::span<const std::string_view> words) {
  for (std::string_view w : words) {
    const std::string letters = letters_and_digits_lowered(w);
    if (letters.empty()) continue;
    starts_.push_back(letters_.size());
    letters_ += letters;
  }
}

bool WordLetters::contains(std::string_view key) const {
  return letters_.find(key) != std::string::npos;
}

bool WordLetters::inside_one_word(std::string_view key) const {
  for (std::size_t at = letters_.find(key); at != std::string::npos;
       at = letters_.find(key, at + 1)) {
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), at);
    if (next == starts_.end() || *next >= at + key.size()) return true;
  }
  return false;
}

std::size_t WordLetters::words_run_over(std::string_view key) const {
  std::size_t most = 0;
  for (std::size_t at = letters_.find(key); at != std::string::npos;
       at = letters_.find(key, at + 1)) {
    const auto first = std::upper_bound(starts_.begin(), starts_.end(), at);
    const auto end = std::lower_bound(first, starts_.end(), at + key.size());
    most = std::max(most, static_cast<std::size_t>(end - first) + 1);
  }
  return most;
}

bool layer_read_the_same(std::span<const std::string_view> layer_words,
                         std::span<const std::string_view> read_words) {
  std::unordered_set<std::string> read;
  for (std::string_view w : read_words) read.insert(letters_and_digits_lowered(w));
  // A layer's word inside one word read is OCR running the layer's words together ("usingBFH");
  // one that runs over the start of a word read is a garbled layer running OCR's words together
  // ("OverviewoftheTe"), no word OCR read the same.
  const WordLetters letters(read_words);
  std::size_t counted = 0, same = 0;
  for (std::string_view w : layer_words) {
    const std::string key = letters_and_digits_lowered(w);
    if (count_code_points(key) < 3) continue;
    ++counted;
    same += read.contains(key) || letters.inside_one_word(key) ? 1 : 0;
  }
  return counted > 0 && 2 * same >= counted;
}

std::string to_upper(std::string_view s) {
  icu::UnicodeString u = to_icu(s);
  u.toUpper(icu::Locale::getRoot());
  return from_icu(u);
}

std::string normalize_nfc(std::string_view s) {
  return normalize(s, &icu::Normalizer2::getNFCInstance);
}

std::string normalize_nfkc(std::string_view s) {
  std::string out = normalize(s, &icu::Normalizer2::getNFKCInstance);
  if (auto composed = compose_sara_am(out)) return std::move(*composed);
  return out;
}

std::optional<std::string> compose_sara_am(std::string_view s) {
  // Nikhahit and sara aa: U+0E4D U+0E32 and U+0ECD U+0EB2, which share their first two bytes.
  static constexpr std::string_view kThai = "\u0E4D\u0E32", kLao = "\u0ECD\u0EB2";
  if (s.find(kThai) == std::string_view::npos && s.find(kLao) == std::string_view::npos) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::string_view rest = s.substr(i);
    if (rest.starts_with(kThai)) {
      out += "\u0E33";
      i += kThai.size();
    } else if (rest.starts_with(kLao)) {
      out += "\u0EB3";
      i += kLao.size();
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// ASCII answers come first: page text is mostly ASCII and these run per character.
bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  const auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

StrongDirection strong_direction(char32_t c) {
  if (c < 0x80) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter ? StrongDirection::left_to_right : StrongDirection::none;
  }
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_LEFT_TO_RIGHT:
      return StrongDirection::left_to_right;
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
      return StrongDirection::right_to_left;
    default:
      return StrongDirection::none;
  }
}

bool is_folded_for_search(char32_t c) {
  if (c == 0x034F || c == 0x200C) return true;
  if (c >= 0x0591 && c <= 0x05C7) {  // Hebrew points and cantillation; not its punctuation
    return c != 0x05BE && c != 0x05C0 && c != 0x05C3 && c != 0x05C6;
  }
  if (c < 0x0610 || c > 0x06ED) return false;
  return c <= 0x061A || (c >= 0x064B && c <= 0x0652) || (c >= 0x0656 && c <= 0x065F) ||
         c == 0x0640 || c == 0x0670 || (c >= 0x06D6 && c <= 0x06DC) ||
         (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 || c == 0x06E8 || c >= 0x06EA;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_utf8(s, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < s.size();) {
    const char32_t c = decode_utf8(s, i);
    if (!is_white_space(c)) end = i;
  }
  return s.substr(begin, end - begin);
}

}  // namespace vorn::unicode
