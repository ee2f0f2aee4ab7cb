#pragma once
// The query language: what the user types becomes a ParsedQuery of words, phrases, exclusions,
// value ranges, notices, file and author filters and the positions of the word OR. Every piece
// keeps its byte span in the text as typed (UTF-8, end exclusive) so that the search bar can
// show it as a chip and remove it again.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/query/ranges.h"
#include "core/units/units.h"

namespace vorn::query {

struct SpannedText {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct QueryPhrase {
  std::string text;       // NFKC, whitespace collapsed
  std::size_t start = 0;  // the opening quote, or the minus of an excluded phrase
  std::size_t end = 0;    // past the closing quote, or the end of the text
  bool closed = false;
};

struct ValueRange {
  RangeBound bound;
  units::UnitKind unit = units::UnitKind::Volt;
  std::string display;     // "50 mA", "3.3 – 5 V"
  std::string_view label;  // "Range", "Below", "At most", "Above", "At least"
  std::size_t start = 0;
  std::size_t end = 0;
};

struct ParsedQuery {
  std::vector<SpannedText> terms;
  std::vector<QueryPhrase> phrases;
  std::vector<SpannedText> excluded_words;  // text without the minus
  std::vector<QueryPhrase> excluded_phrases;
  std::vector<ValueRange> ranges;
  std::vector<SpannedText> notices;
  std::vector<SpannedText> file_filters;
  std::vector<SpannedText> author_filters;
  std::vector<std::pair<std::size_t, std::size_t>> or_spans;
};

struct QuotedText {
  std::string text;
  std::size_t end = 0;
  bool closed = false;
};

// A pasted text is read only as far as it can matter, so that no text makes a search slow: up to
// its 1,024th piece (word, phrase or filter), and no further than its 161st distinct one. A search
// plans at most 32 terms of up to five words each from the pieces in order, so the pieces after
// 161 distinct ones could never be among them.
inline constexpr std::size_t kMaxQueryPieces = 1024;
inline constexpr std::size_t kMaxDistinctQueryPieces = 161;

// Never fails: unusable pieces become plain words, notices, or disappear. Reads the text up to
// the bounds above.
ParsedQuery parse_query(std::string_view text);

// Reads the quoted text whose opening quote stands at `quote_offset`. Either closing quote
// (U+0022 or U+201D) ends it; without one it runs to the end of the text.
QuotedText read_quoted_text(std::string_view text, std::size_t quote_offset);

// An optional sign, ASCII digits, and at most one "." or "," with digits on both sides.
bool is_plain_number(std::string_view text);

// Notice texts of comparisons and ranges that cannot filter.
inline constexpr std::string_view kNoticeAddUnit = "Add a unit, like < 50mA";

}  // namespace vorn::query
