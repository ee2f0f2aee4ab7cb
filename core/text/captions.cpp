#include "core/text/captions.h"

#include <algorithm>
#include <array>

#include "core/text/figures.h"
#include "core/text/text_lines.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::text {

namespace {

constexpr std::size_t kMaxCaptionLines = 3;
constexpr std::size_t kMaxCaptionLineChars = 120;
constexpr std::size_t kMinCaptionLetters = 3;
constexpr std::size_t kMinTitleChars = 8;
constexpr std::size_t kMaxTitleChars = 200;
constexpr std::size_t kMaxViewNames = 5;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

char ascii_lower(char c) { return is_upper(c) ? static_cast<char>(c + 32) : c; }

bool starts_with_ascii_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(s[i]) != prefix[i]) return false;
  }
  return true;
}

// Byte length of the white space at the start of `s`.
std::size_t white_space_prefix(std::string_view s) { return s.size() - trim_start(s).size(); }

std::size_t count_letters(std::string_view s) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) n += unicode::is_alphabetic(unicode::decode_utf8(s, i)) ? 1 : 0;
  return n;
}

// The caption line that starts at `t` (after any white space and "*"), if it is one.
std::optional<std::string> caption_at(std::string_view t) {
  std::size_t p = 0;
  while (p < t.size()) {
    if (t[p] == '*') {
      ++p;
      continue;
    }
    const std::size_t ws = white_space_prefix(t.substr(p));
    if (ws == 0) break;
    p += ws;
  }
  t = t.substr(p);

  std::size_t q;
  if (starts_with_ascii_ci(t, "figure") && white_space_prefix(t.substr(6)) > 0) {
    q = 6 + white_space_prefix(t.substr(6));
  } else if (starts_with_ascii_ci(t, "fig.")) {
    q = 4 + white_space_prefix(t.substr(4));
  } else if (starts_with_ascii_ci(t, "table") && white_space_prefix(t.substr(5)) > 0) {
    q = 5 + white_space_prefix(t.substr(5));
  } else {
    return std::nullopt;
  }

  const auto digit_at = [&](std::size_t k) { return k < t.size() && is_digit(t[k]); };
  const auto joiner_at = [&](std::size_t k) {
    return k < t.size() && (t[k] == '-' || t[k] == '.') && digit_at(k + 1);
  };
  if (q < t.size() && is_upper(t[q])) ++q;
  if (!digit_at(q) && !joiner_at(q)) return std::nullopt;
  while (digit_at(q) || joiner_at(q)) ++q;
  const std::string_view label = trim_end(t.substr(0, q));

  std::string_view rest = trim_start(t.substr(q));
  std::string_view mark;
  for (std::string_view m : {"-", ".", ":", "\u2013", "\u2014"}) {
    if (rest.starts_with(m)) mark = m;
  }
  if (mark.empty()) return std::nullopt;
  std::string_view caption = trim_start(rest.substr(mark.size()));
  caption = unicode::trim(caption.substr(0, caption.find("**")));
  // Dot leaders belong to a list of figures, not to a caption.
  if (caption.find("....") != std::string_view::npos ||
      caption.find("\u2026") != std::string_view::npos ||
      count_letters(caption) < kMinCaptionLetters) {
    return std::nullopt;
  }
  std::string line(label);
  line += mark;
  line += ' ';
  line += caption;
  return truncate_chars_trimmed(line, kMaxCaptionLineChars);
}

std::optional<std::string> caption_of_line(std::string_view line) {
  // The first character that is neither white space nor a digit passes over a leading list or
  // page number; bold marks of the text layer give further starting points.
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t next = i;
    const char32_t c = unicode::decode_utf8(line, next);
    if (!unicode::is_white_space(c) && !(c >= U'0' && c <= U'9')) break;
    i = next;
  }
  if (i < line.size()) {
    if (auto caption = caption_at(line.substr(i))) return caption;
  }
  for (std::size_t at = line.find("**"); at != std::string_view::npos;
       at = line.find("**", at + 2)) {
    if (auto caption = caption_at(line.substr(at + 2))) return caption;
  }
  return std::nullopt;
}

bool is_view_part(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_upper);
}

bool is_token_char(char32_t c) { return c == U'-' || unicode::is_letter_or_digit(c); }

// Pieces between white space, trimmed of characters other than letters, digits and "-".
std::vector<std::string_view> view_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::string_view piece : split_white_space(text)) {
    // Trim at the front, then at the back, character by character.
    std::size_t b = 0;
    while (b < piece.size()) {
      std::size_t n = b;
      if (is_token_char(unicode::decode_utf8(piece, n))) break;
      b = n;
    }
    piece = piece.substr(b);
    std::size_t keep = 0, k = 0;
    while (k < piece.size()) {
      const bool token_char = is_token_char(unicode::decode_utf8(piece, k));
      if (token_char) keep = k;
    }
    tokens.push_back(piece.substr(0, keep));
  }
  return tokens;
}

}  // namespace

std::vector<std::string> extract_caption_lines(std::string_view text) {
  std::vector<std::string> captions;
  for (std::string_view line : split_text_lines(text)) {
    if (auto caption = caption_of_line(line)) {
      if (std::find(captions.begin(), captions.end(), *caption) == captions.end()) {
        captions.push_back(std::move(*caption));
      }
    }
    if (captions.size() >= kMaxCaptionLines) break;
  }
  return captions;
}

bool is_meaningful_title(std::string_view title) {
  const std::string_view t = unicode::trim(title);
  const std::size_t chars = unicode::count_code_points(t);
  if (chars < kMinTitleChars || chars > kMaxTitleChars || t.find(' ') == std::string_view::npos) {
    return false;
  }
  const std::string lower = unicode::to_lower(t);
  static constexpr std::array<std::string_view, 10> kFileEndings = {
      ".doc", ".docx", ".pdf", ".tex", ".dvi", ".indd", ".qxd", ".ps", ".rtf", ".txt"};
  for (std::string_view ending : kFileEndings) {
    if (lower.ends_with(ending)) return false;
  }
  return !lower.starts_with("microsoft ") && !lower.starts_with("untitled") &&
         !lower.starts_with("slide ");
}

SectionLabel split_context_path(std::string_view context) {
  const std::vector<std::string_view> lines = split_text_lines(context);
  std::vector<std::string_view> parts;
  if (!lines.empty()) {
    std::string_view first = lines.front();
    while (true) {
      const std::size_t at = first.find(kSectionPathSeparator);
      const std::string_view part = first.substr(0, at);
      if (!unicode::trim(part).empty()) parts.push_back(part);
      if (at == std::string_view::npos) break;
      first = first.substr(at + kSectionPathSeparator.size());
    }
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (unicode::trim(lines[i]).empty()) continue;
    return {std::string(unicode::trim(lines[i])), parts.empty() ? "" : std::string(parts.back()),
            true};
  }
  if (parts.empty()) return {};
  if (parts.size() == 1) return {std::string(parts[0]), "", false};
  return {std::string(parts.back()), std::string(parts[parts.size() - 2]), false};
}

std::optional<std::string> extract_drawing_view_names(std::string_view text) {
  const std::vector<std::string_view> tokens = view_tokens(text);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < tokens.size() && names.size() < kMaxViewNames; ++i) {
    const std::string_view token = tokens[i];
    std::string name;
    if (token == "VIEW") {
      if (i > 0 && tokens[i - 1].size() >= 3 && is_view_part(tokens[i - 1])) {
        name = std::string(tokens[i - 1]) + " VIEW";
      }
    } else if (token.size() >= 7 && token.ends_with("VIEW") &&
               is_view_part(token.substr(0, token.size() - 4))) {
      name = std::string(token.substr(0, token.size() - 4)) + " VIEW";
    } else if ((token == "DETAIL" || token == "SECTION") && i + 1 < tokens.size() &&
               !tokens[i + 1].empty() && tokens[i + 1].size() <= 4) {
      name = std::string(token) + " " + std::string(tokens[i + 1]);
    }
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  }
  if (names.empty()) return std::nullopt;
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += " \u00B7 ";
    out += name;
  }
  return out;
}

}  // namespace vorn::text
