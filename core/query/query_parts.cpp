#include "core/query/query_parts.h"

#include <algorithm>

#include "core/text/text_lines.h"
#include "core/unicode/unicode.h"
#include "core/units/units.h"

namespace vorn::query {

namespace {

std::string curly_quoted(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

bool is_char_boundary(std::string_view s, std::size_t offset) {
  return offset == s.size() || (static_cast<unsigned char>(s[offset]) & 0xC0) != 0x80;
}

}  // namespace

std::vector<QueryPart> describe_query_parts(const ParsedQuery& query) {
  std::vector<QueryPart> parts;
  for (const auto& p : query.phrases) {
    parts.push_back({curly_quoted(p.text), "Phrase", p.start, p.end, false});
  }
  for (const auto& w : query.excluded_words)
    parts.push_back({w.text, "Without", w.start, w.end, false});
  for (const auto& p : query.excluded_phrases) {
    parts.push_back({curly_quoted(p.text), "Without", p.start, p.end, false});
  }
  for (const auto& r : query.ranges) parts.push_back({r.display, r.label, r.start, r.end, false});
  for (const auto& f : query.file_filters) parts.push_back({f.text, "File", f.start, f.end, false});
  for (const auto& a : query.author_filters) {
    parts.push_back({a.text, "Author", a.start, a.end, false});
  }
  for (const auto& [s, e] : query.or_spans) parts.push_back({"OR", "Match", s, e, false});
  for (const auto& n : query.notices) parts.push_back({n.text, "", n.start, n.end, true});
  std::stable_sort(parts.begin(), parts.end(),
                   [](const QueryPart& a, const QueryPart& b) { return a.start < b.start; });
  return parts;
}

std::string remove_query_part(std::string_view text, std::size_t start, std::size_t end) {
  if (start > end || end > text.size() || !is_char_boundary(text, start) ||
      !is_char_boundary(text, end)) {
    return std::string(text);
  }
  const std::string_view before = text::trim_end(text.substr(0, start));
  const std::string_view after = text::trim_start(text.substr(end));
  std::string out(before);
  if (!before.empty() && !after.empty()) out.push_back(' ');
  out.append(after);
  return out;
}

EditedQuery add_query_example(std::string_view text, std::string_view key) {
  const std::string base(text::trim_end(text));
  const std::string head = base.empty() ? base : base + " ";
  auto cursor_at = [](std::string t, std::size_t pos) {
    return EditedQuery{std::move(t), pos, pos};
  };
  if (key == "vs") return cursor_at(head + " vs ", head.size());
  if (key == "or") {
    std::string t = base + " OR ";
    const std::size_t pos = base.empty() ? 0 : t.size();
    return cursor_at(std::move(t), pos);
  }
  if (key == "file") {
    std::string t = head + "file:";
    const std::size_t pos = t.size();
    return cursor_at(std::move(t), pos);
  }
  if (key == "range") {
    std::string t = head + "3.3..5V";
    const std::size_t end = t.size();
    return {std::move(t), head.size(), end};
  }
  if (key == "chart") return cursor_at(head + " graph", head.size());
  if (key == "phrase") return cursor_at(head + "\"\"", head.size() + 1);
  if (key == "atmost") {
    std::string t = head + "<= 50mA";
    const std::size_t end = t.size();
    return {std::move(t), end - 4, end};
  }
  if (key == "exclude") {
    std::string t = head + "-";
    const std::size_t pos = t.size();
    return cursor_at(std::move(t), pos);
  }
  return cursor_at(std::string(text), text.size());
}

std::expected<std::string, std::string> check_range_dialog_input(std::string_view min,
                                                                 std::string_view max,
                                                                 std::string_view unit) {
  min = unicode::trim(min);
  max = unicode::trim(max);
  unit = unicode::trim(unit);
  if (unit.empty()) {
    return std::unexpected(std::string("Add a unit, like V, mA, k\u03A9, MHz, \u00B5F or \u00B0C"));
  }
  if (!units::parse_unit_token(unit)) {
    return std::unexpected("Unknown unit \u201C" + std::string(unit) +
                           "\u201D \u2014 try V, mA, k\u03A9, MHz, \u00B5F or \u00B0C");
  }
  if (min.empty() && max.empty()) {
    return std::unexpected(std::string("Enter a minimum, a maximum, or both"));
  }
  const std::string u(unit);
  if (min.empty() && is_plain_number(max)) return "<=" + std::string(max) + u;
  if (is_plain_number(min) && max.empty()) return ">=" + std::string(min) + u;
  if (is_plain_number(min) && is_plain_number(max)) {
    return std::string(min) + ".." + std::string(max) + u;
  }
  return std::unexpected(std::string("Enter numbers, like 3.3 and 5"));
}

}  // namespace vorn::query
