#include "core/text/page_classes.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "core/text/text_functions.h"
#include "core/text/text_lines.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::text {

namespace {

constexpr std::string_view kPathSeparator = " \u203A ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The sparse limit is counted in letters and digits, not counting page numbers.
constexpr std::size_t kSparseBelow = 6;
constexpr std::size_t kContentsLeaderLines = 2;  // more than this many make a contents page
constexpr std::size_t kMinReferenceLines = 6;
constexpr std::size_t kDrawingMarks = 8;
constexpr std::size_t kDrawingViews = 2;
constexpr std::size_t kTableLines = 3;
constexpr std::size_t kMaxTableCellChars = 24;

bool is_leader_line(std::string_view line) {
  std::string_view s = trim_end(line);
  while (!s.empty() && (s.back() == '|' || is_digit(s.back()))) s.remove_suffix(1);
  s = trim_end(s);
  return s.ends_with("....") || s.ends_with("\u2026");
}

// A year of a citation: a group of exactly four digits from 1900 to 2099.
bool holds_citation_year(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size()) {
    if (!is_digit(t[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < t.size() && is_digit(t[end])) ++end;
    if (end - i == 4) {
      const int value = std::stoi(std::string(t.substr(i, 4)));
      if (value >= 1900 && value <= 2099) return true;
    }
    i = end;
  }
  return false;
}

std::size_t leading_digits(std::string_view s, std::size_t from) {
  std::size_t n = 0;
  while (from + n < s.size() && is_digit(s[from + n])) ++n;
  return n;
}

bool is_reference_line(std::string_view line) {
  const std::string_view t = unicode::trim(line);
  if (t.size() < 4 || !holds_citation_year(t)) return false;
  if (unicode::to_lower(t).find("et al") != std::string::npos) return true;
  if (t.front() == '[') {
    const std::size_t n = leading_digits(t, 1);
    if (n >= 1 && n <= 3 && 1 + n < t.size() && t[1 + n] == ']') return true;
  }
  const std::size_t n = leading_digits(t, 0);
  if (n >= 1 && n <= 3 && n < t.size() && t[n] == '.') {
    return n + 1 == t.size() || !is_digit(t[n + 1]);
  }
  return false;
}

bool is_reference_list(const std::vector<std::string_view>& lines) {
  std::size_t non_empty = 0, references = 0;
  for (std::string_view line : lines) {
    if (unicode::trim(line).empty()) continue;
    ++non_empty;
    if (is_reference_line(line)) ++references;
  }
  return references >= kMinReferenceLines && 5 * references >= 2 * non_empty;
}

struct DrawingEvidence {
  std::size_t marks = 0;
  std::size_t views = 0;
};

DrawingEvidence count_drawing_evidence(std::string_view body) {
  std::size_t plus_minus = 0;
  for (std::size_t at = body.find("\u00B1"); at != std::string_view::npos;
       at = body.find("\u00B1", at + 1)) {
    ++plus_minus;
  }
  DrawingEvidence e{plus_minus, plus_minus};
  std::size_t i = 0;
  while (i < body.size()) {
    std::size_t start = i;
    std::size_t next = i;
    if (!unicode::is_letter_or_digit(unicode::decode_utf8(body, next))) {
      i = next;
      continue;
    }
    std::size_t end = next;
    while (end < body.size()) {
      std::size_t after = end;
      if (!unicode::is_letter_or_digit(unicode::decode_utf8(body, after))) break;
      end = after;
    }
    const std::string_view w = body.substr(start, end - start);
    if ((w.size() >= 4 && w.ends_with("VIEW")) || w == "SCALE" || w == "DETAIL" || w == "SECTION") {
      ++e.views;
      ++e.marks;
    } else if (w == "MAX" || w == "MIN" || w == "REF" || w == "TYP") {
      ++e.marks;
    }
    i = end;
  }
  return e;
}

bool is_table_line(std::string_view line) { return unicode::trim(line).starts_with('|'); }

bool has_short_table_cells(const std::vector<std::string_view>& lines) {
  std::size_t cells = 0, chars = 0;
  for (std::string_view line : lines) {
    if (!is_table_line(line)) continue;
    const std::string_view t = unicode::trim(line);
    std::size_t start = 0;
    while (true) {
      const std::size_t bar = t.find('|', start);
      const std::size_t end = bar == std::string_view::npos ? t.size() : bar;
      chars += unicode::count_code_points(t.substr(start, end - start));
      ++cells;
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
  }
  return cells > 0 && chars / cells <= kMaxTableCellChars;
}

// Drops section numbering ("2.1 ", "IV. ", "A. ") from the start of a lower-cased title.
std::string_view strip_section_numbering(std::string_view s) {
  static constexpr std::array<std::string_view, 10> kRomans = {"i",  "ii",  "iii",  "iv", "v",
                                                               "vi", "vii", "viii", "ix", "x"};
  while (!s.empty()) {
    std::size_t run = 0;
    bool digit = false;
    while (run < s.size() && (is_digit(s[run]) || s[run] == '.')) {
      digit = digit || is_digit(s[run]);
      ++run;
    }
    if (digit && run == s.size()) return {};
    if (digit) {
      std::size_t next = run;
      if (unicode::is_white_space(unicode::decode_utf8(s, next))) {
        s = trim_start(s.substr(run));
        continue;
      }
    }
    bool stripped = false;
    for (std::string_view roman : kRomans) {
      if (s.size() > roman.size() && s.starts_with(roman) && s[roman.size()] == '.') {
        s = trim_start(s.substr(roman.size() + 1));
        stripped = true;
        break;
      }
    }
    if (stripped) continue;
    if (s.size() >= 2 && s[0] >= 'a' && s[0] <= 'z' && s[1] == '.') {
      s = trim_start(s.substr(2));
      continue;
    }
    break;
  }
  return s;
}

std::optional<SectionKind> section_kind_of_title(std::string_view title) {
  static const std::vector<std::pair<std::string_view, SectionKind>> kWords = {
      {"abstract", SectionKind::Abstract},
      {"summary", SectionKind::Abstract},
      {"resumo", SectionKind::Abstract},
      {"introduction", SectionKind::Introduction},
      {"background", SectionKind::Introduction},
      {"introdu\u00E7\u00E3o", SectionKind::Introduction},
      {"method", SectionKind::Methods},
      {"materials and methods", SectionKind::Methods},
      {"patients and methods", SectionKind::Methods},
      {"experimental", SectionKind::Methods},
      {"study design", SectionKind::Methods},
      {"m\u00E9todos", SectionKind::Methods},
      {"result", SectionKind::Results},
      {"findings", SectionKind::Results},
      {"discussion", SectionKind::Discussion},
      {"discuss\u00E3o", SectionKind::Discussion},
      {"conclusion", SectionKind::Conclusion},
      {"concluding", SectionKind::Conclusion},
      {"conclus\u00E3o", SectionKind::Conclusion},
      {"conclus\u00F5es", SectionKind::Conclusion},
      {"references", SectionKind::References},
      {"bibliography", SectionKind::References},
      {"works cited", SectionKind::References},
      {"literature cited", SectionKind::References},
      {"refer\u00EAncias", SectionKind::References},
  };
  const std::string lowered = unicode::to_lower(unicode::trim(title));
  const std::string_view rest = strip_section_numbering(unicode::trim(lowered));
  for (const auto& [word, kind] : kWords) {
    if (rest.starts_with(word)) return kind;
  }
  return std::nullopt;
}

}  // namespace

PageKind classify_page_text(std::string_view body) {
  if (count_alnum_chars(body) < kSparseBelow) return PageKind::Sparse;
  const std::vector<std::string_view> lines = split_text_lines(body);

  std::size_t leaders = 0;
  for (std::string_view line : lines) leaders += is_leader_line(line) ? 1 : 0;
  if (leaders > kContentsLeaderLines) return PageKind::Contents;

  if (is_reference_list(lines)) return PageKind::References;

  const DrawingEvidence evidence = count_drawing_evidence(body);
  std::size_t table_lines = 0;
  for (std::string_view line : lines) table_lines += is_table_line(line) ? 1 : 0;
  if (evidence.marks >= kDrawingMarks && evidence.views >= kDrawingViews &&
      table_lines < kTableLines) {
    return PageKind::Drawing;
  }
  if (table_lines >= kTableLines && has_short_table_cells(lines)) return PageKind::Table;
  return PageKind::Text;
}

std::optional<SectionKind> section_kind_of_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = path.find(kPathSeparator, start);
    parts.push_back(path.substr(start, at == std::string_view::npos ? path.npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + kPathSeparator.size();
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (auto kind = section_kind_of_title(*it)) return kind;
  }
  return std::nullopt;
}

}  // namespace vorn::text
