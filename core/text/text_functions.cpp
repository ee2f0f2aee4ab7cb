#include "core/text/text_functions.h"

#include <algorithm>
#include <array>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::text {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool breaks_always(char32_t c) {
  switch (c) {
    case U'\n':
    case U'!':
    case U'?':
    case U'|':
    case 0x3002:  // ideographic full stop
    case 0xFF01:  // full-width exclamation mark
    case 0xFF1F:  // full-width question mark
    case 0xFF61:  // half-width ideographic full stop
      return true;
    default:
      return false;
  }
}

// Whether the full stop at byte `dot` ends a sentence.
bool full_stop_breaks(std::string_view text, std::size_t dot) {
  const std::size_t after = dot + 1;
  if (after < text.size() && (is_ascii_letter(text[after]) || is_ascii_digit(text[after]))) {
    return false;
  }
  std::size_t word_start = dot;
  while (word_start > 0 && is_ascii_letter(text[word_start - 1])) --word_start;
  if (!is_sentence_abbreviation(text.substr(word_start, dot - word_start))) return true;
  std::size_t next = after;
  while (next < text.size() && text[next] == ' ') ++next;
  if (next == text.size()) return true;
  const char c = text[next];
  return !((c >= 'a' && c <= 'z') || is_ascii_digit(c));
}

}  // namespace

std::vector<std::string_view> split_into_sentences(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(text, i);
    const bool is_break = c == U'.' ? full_stop_breaks(text, at) : breaks_always(c);
    if (is_break) {
      pieces.push_back(text.substr(piece_start, at - piece_start));
      piece_start = i;
    }
  }
  pieces.push_back(text.substr(piece_start));
  return pieces;
}

bool is_sentence_abbreviation(std::string_view word) {
  static constexpr std::array<std::string_view, 29> kWords = {
      "al",  "ch",  "dr",  "eq",  "mr",   "ms",   "no",   "pp",   "st",    "vs",
      "eqs", "etc", "fig", "inc", "ltd",  "max",  "min",  "mrs",  "nos",   "ref",
      "sec", "tab", "typ", "vol", "corp", "figs", "prof", "refs", "approx"};
  if (word.empty() || word.size() > 6) return false;
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(kWords.begin(), kWords.end(), lower) != kWords.end();
}

std::string strip_tags_and_asterisks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, lt - i));
    const std::size_t gt = text.find('>', lt + 1);
    if (gt != std::string_view::npos) {
      const std::string_view inner = text.substr(lt + 1, gt - lt - 1);
      const bool is_tag = inner == "b" || inner == "i" || inner == "u" || inner == "sub" ||
                          inner == "sup" || inner.starts_with('/');
      if (is_tag) {
        i = gt + 1;
        continue;
      }
    }
    out.push_back('<');
    i = lt + 1;
  }
  std::erase(out, '*');
  return out;
}

std::size_t count_alnum_chars(std::string_view text) {
  std::size_t total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Skip whitespace up to the next token.
    std::size_t token_start = i;
    while (token_start < text.size()) {
      std::size_t next = token_start;
      if (!unicode::is_white_space(unicode::decode_utf8(text, next))) break;
      token_start = next;
    }
    if (token_start == text.size()) break;
    std::size_t token_end = token_start;
    std::size_t letters = 0;
    bool ascii_digits_only = true;
    while (token_end < text.size()) {
      std::size_t next = token_end;
      const char32_t c = unicode::decode_utf8(text, next);
      if (unicode::is_white_space(c)) break;
      if (unicode::is_letter_or_digit(c)) ++letters;
      if (c > 0x7F || !is_ascii_digit(static_cast<char>(c))) ascii_digits_only = false;
      token_end = next;
    }
    if (!(ascii_digits_only && token_end - token_start <= 3)) total += letters;
    i = token_end;
  }
  return total;
}

std::string join_lines(std::string_view first, std::span<const std::string> rest) {
  std::size_t size = first.size();
  for (const auto& line : rest) size += line.size() + 1;
  std::string out;
  out.reserve(size);
  out.append(first);
  for (const auto& line : rest) {
    out.push_back('\n');
    out.append(line);
  }
  return out;
}

std::vector<std::size_t> pick_edge_line_indices(std::span<const std::string_view> lines) {
  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!unicode::trim(lines[i]).empty()) candidates.push_back(i);
  }
  std::vector<std::size_t> picked;
  const std::size_t n = candidates.size();
  if (n == 0) return picked;
  auto take = [&](std::size_t index) {
    if (std::find(picked.begin(), picked.end(), index) == picked.end()) picked.push_back(index);
  };
  for (std::size_t k = 0; k < std::min<std::size_t>(2, n); ++k) take(candidates[k]);
  take(candidates[n - 1]);
  if (n >= 2) take(candidates[n - 2]);
  return picked;
}

void append_escaped_html(std::string& out, std::string_view text, bool escape_apostrophe) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        if (escape_apostrophe) {
          out += "&#39;";
        } else {
          out.push_back(c);
        }
        break;
      default:
        out.push_back(c);
    }
  }
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = unicode::decode_utf8(text, i);
    if (unicode::is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

namespace {

bool is_control_char(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string blank_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = unicode::decode_utf8(text, i);
    if (is_control_char(c)) {
      out.push_back(' ');
    } else if (!unicode::is_bidi_control(c)) {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

bool has_non_numeric_char(std::string_view text) {
  for (const char c : text) {
    if (c != '.' && (c < '0' || c > '9')) return true;
  }
  return false;
}

}  // namespace vorn::text
