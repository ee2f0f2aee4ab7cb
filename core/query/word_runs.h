#pragma once
// Two rewrites of a parsed query: runs of plain words quoted as phrases, and the negative
// quantities among the terms with the texts to look for without their minus sign (the index
// keeps no minus signs in its tokens).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/parse.h"
#include "core/units/units.h"

namespace vorn::query {

struct NegativeQuantity {
  RangeBound bound;  // Between(v, v), v below zero, in the unit's base scale
  units::UnitKind unit = units::UnitKind::Volt;
  std::vector<std::string> texts;  // search texts without the sign
};

// The query with every run of two or more adjacent plain words (only whitespace between them,
// no quantity among them) in straight double quotes.
std::string quote_word_runs(std::string_view text);

// The same reading without writing the text again: `parsed` (read from `text`) with each such
// run of its terms turned into a closed phrase.
ParsedQuery quote_word_runs(ParsedQuery parsed, std::string_view text);

std::vector<NegativeQuantity> collect_negative_quantities(std::span<const SpannedText> terms);

}  // namespace vorn::query
