#pragma once
// The chips under the search field and the program's own edits of the query text. The core
// counts query spans in UTF-8 bytes; the text field counts UTF-16 units, so every offset that
// leaves this module for the window is converted here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/expansions.h"
#include "core/query/parse.h"
#include "core/query/query_parts.h"

namespace vorn::app {

struct QueryChip {
  std::string key;  // set for a reading the search added; its removal switches that reading off
  std::string label;
  std::string text;
  bool plain_term = false;
  // The chip's piece of the query in UTF-16 units; 0, 0 for a reading the search added.
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const QueryChip&, const QueryChip&) = default;
};

// The typed query's parts in text order, then one chip per reading of the search outcome.
std::vector<QueryChip> build_query_chips(std::string_view query,
                                         std::span<const query::ExplanationLine> readings);

// True when the query holds no word, phrase, exclusion, range, filter or OR at all.
bool query_has_no_terms(const query::ParsedQuery& parsed);

// A text for the search field with its selection, both in UTF-16 units.
struct FieldEdit {
  std::string text;
  int selection_start = 0;
  int selection_end = 0;
};

FieldEdit to_field_edit(const query::EditedQuery& edited);
// The cursor at the end of `text`.
FieldEdit field_edit_at_end(std::string text);

// The query without the piece of the `index`-th typed part; none when there is no such part.
std::optional<FieldEdit> remove_typed_part(std::string_view query, int index);

// The query with the range clause of the value filter added, cursor at the end.
FieldEdit append_query_clause(std::string_view query, std::string_view clause);

// "240 PDFs indexed · 3 skipped (1 encrypted, 2 unreadable)".
std::string format_pdf_count(std::uint64_t indexed, std::uint64_t unreadable,
                             std::uint64_t encrypted);

}  // namespace vorn::app
