#include "app/controller/query_chips.h"

#include "core/query/utf16_offsets.h"
#include "core/text/text_lines.h"

namespace vorn::app {

std::vector<QueryChip> build_query_chips(std::string_view query,
                                         std::span<const query::ExplanationLine> readings) {
  std::vector<QueryChip> chips;
  for (const auto& part : query::describe_query_parts(query::parse_query(query))) {
    chips.push_back({"", std::string(part.label), part.text, part.is_notice,
                     query::utf8_to_utf16_offset(query, part.start),
                     query::utf8_to_utf16_offset(query, part.end)});
  }
  for (const auto& reading : readings) {
    chips.push_back({reading.key, std::string(reading.heading), reading.text, false, 0, 0});
  }
  return chips;
}

bool query_has_no_terms(const query::ParsedQuery& parsed) {
  return parsed.terms.empty() && parsed.phrases.empty() && parsed.excluded_words.empty() &&
         parsed.excluded_phrases.empty() && parsed.ranges.empty() && parsed.file_filters.empty() &&
         parsed.author_filters.empty() && parsed.or_spans.empty();
}

FieldEdit to_field_edit(const query::EditedQuery& edited) {
  return {edited.text,
          static_cast<int>(query::utf8_to_utf16_offset(edited.text, edited.selection_start)),
          static_cast<int>(query::utf8_to_utf16_offset(edited.text, edited.selection_end))};
}

FieldEdit field_edit_at_end(std::string text) {
  const std::size_t end = text.size();
  return to_field_edit({std::move(text), end, end});
}

std::optional<FieldEdit> remove_typed_part(std::string_view query, int index) {
  if (index < 0) return std::nullopt;
  const auto parts = query::describe_query_parts(query::parse_query(query));
  if (static_cast<std::size_t>(index) >= parts.size()) return std::nullopt;
  const auto& part = parts[static_cast<std::size_t>(index)];
  return field_edit_at_end(query::remove_query_part(query, part.start, part.end));
}

FieldEdit append_query_clause(std::string_view query, std::string_view clause) {
  std::string text(text::trim_end(query));
  if (!text.empty()) text.push_back(' ');
  text.append(clause);
  return field_edit_at_end(std::move(text));
}

std::string format_pdf_count(std::uint64_t indexed, std::uint64_t unreadable,
                             std::uint64_t encrypted) {
  std::string out = std::to_string(indexed) + (indexed == 1 ? " PDF" : " PDFs") + " indexed";
  const std::uint64_t skipped = unreadable + encrypted;
  if (skipped == 0) return out;
  std::string detail;
  if (encrypted > 0 && unreadable > 0) {
    detail =
        std::to_string(encrypted) + " encrypted, " + std::to_string(unreadable) + " unreadable";
  } else if (encrypted > 0) {
    detail = std::to_string(encrypted) + " encrypted";
  } else {
    detail = std::to_string(unreadable) + " unreadable";
  }
  return out + " \u00B7 " + std::to_string(skipped) + " skipped (" + detail + ")";
}

}  // namespace vorn::app
