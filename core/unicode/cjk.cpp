#include "core/unicode/cjk.h"

#include <cstddef>

#include "core/unicode/unicode.h"

namespace vorn::unicode {

bool is_cjk_char(char32_t c) {
  if (c < 0x1100) return false;
  return (c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) || c == 0x3005 || c == 0x3007 ||
         (c >= 0x3040 && c <= 0x318F) || (c >= 0x31A0 && c <= 0x31BF) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0xFFA0 && c <= 0xFFDC) ||
         (c >= 0x20000 && c <= 0x323AF);
}

bool has_cjk_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Every CJK range lies above U+1100, so ASCII bytes are skipped without decoding.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    if (is_cjk_char(decode_utf8(text, i))) return true;
  }
  return false;
}

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return is_alphanumeric(c);
}

namespace {

struct CharAt {
  char32_t c;
  bool alnum;
  bool cjk;
};

CharAt classify(char32_t c) {
  const bool cjk = is_cjk_char(c);
  return {c, cjk || is_letter_or_digit(c), cjk};
}

bool needs_separator(const CharAt& a, const CharAt& b) {
  return a.alnum && b.alnum && (a.cjk || b.cjk);
}

bool any_pair_needs_separator(std::string_view text) {
  if (!has_cjk_char(text)) return false;
  CharAt prev{0, false, false};
  for (std::size_t i = 0; i < text.size();) {
    const CharAt cur = classify(decode_utf8(text, i));
    if (needs_separator(prev, cur)) return true;
    prev = cur;
  }
  return false;
}

}  // namespace

// What search folds lies in U+034F (UTF-8 lead byte 0xCD), U+0591..U+06ED (0xD6 to 0xDB) and
// U+200C (0xE2); other characters are passed over by their lead byte.
bool has_folded_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead != 0xCD && lead != 0xE2 && (lead < 0xD6 || lead > 0xDB)) {
      ++i;
      continue;
    }
    if (is_folded_for_search(decode_utf8(text, i))) return true;
  }
  return false;
}

std::string split_cjk_for_fts(std::string_view text) {
  if (!any_pair_needs_separator(text) && !has_folded_chars(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  CharAt prev{0, false, false};
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = decode_utf8(text, i);
    // Left out without a trace: a vowel or a joiner neither separates nor ends its word.
    if (is_folded_for_search(c)) continue;
    const CharAt cur = classify(c);
    if (needs_separator(prev, cur)) out.append(kZeroWidthSpace);
    // The original bytes are copied, so malformed input passes through untouched.
    out.append(text.substr(start, i - start));
    prev = cur;
  }
  return out;
}

std::string strip_zero_width_spaces(std::string_view text) {
  std::size_t pos = text.find(kZeroWidthSpace);
  if (pos == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (pos != std::string_view::npos) {
    out.append(text.substr(from, pos - from));
    from = pos + kZeroWidthSpace.size();
    pos = text.find(kZeroWidthSpace, from);
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace vorn::unicode
