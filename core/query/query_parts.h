#pragma once
// The query side of the search bar: the chips that show how a query was read, removing one
// chip's piece from the text, inserting syntax examples, and checking the value-range dialog.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/parse.h"

namespace vorn::query {

struct QueryPart {
  std::string text;
  std::string_view label;  // "Phrase", "Without", "File", "Author", "Match", a range label, or
                           // empty for a notice
  std::size_t start = 0;
  std::size_t end = 0;
  bool is_notice = false;
};

struct EditedQuery {
  std::string text;
  std::size_t selection_start = 0;
  std::size_t selection_end = 0;
};

// One chip per recognised piece, in text order; plain words give none.
std::vector<QueryPart> describe_query_parts(const ParsedQuery& query);

// The text without the piece at [start, end), its neighbours joined by one space. A span that
// does not lie on character boundaries of the text leaves the text unchanged.
std::string remove_query_part(std::string_view text, std::size_t start, std::size_t end);

// The text with the syntax example of `key` ("vs", "or", "file", "range", "chart", "phrase",
// "atmost", "exclude") added and the selection to show.
EditedQuery add_query_example(std::string_view text, std::string_view key);

// The query clause for the range dialog's fields ("3.3..5V", "<=5V", ">=3V"), or the message to
// show when they do not make one.
std::expected<std::string, std::string> check_range_dialog_input(std::string_view min,
                                                                 std::string_view max,
                                                                 std::string_view unit);

}  // namespace vorn::query
