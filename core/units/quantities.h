#pragma once
// Quantities in running page text: numbers with units, ranges, tolerances, runs of values that
// share one unit, and currency amounts, each converted into the base unit of its kind so that a
// page can be tested against the value ranges of a query.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/units/units.h"

namespace vorn::units {

// A unit read in text at some position; `end` is the character position just after it.
struct UnitAtPosition {
  double factor = 1.0;
  double offset = 0.0;
  std::int32_t exponent = 0;  // prefix included
  UnitKind kind = UnitKind::Volt;
  std::size_t end = 0;
};

// One quantity found in a text. Offsets are byte offsets into the scanned text.
struct TextQuantity {
  // The parts to highlight: one for a single value or a tolerance, two for a range, one per
  // number for a run of values.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  double low = 0.0;  // in the base unit of the kind
  double high = 0.0;
  std::size_t start = 0;  // the currency or ± sign, or the first number
  std::size_t end = 0;    // just after the last unit, number or magnitude word
  UnitKind kind = UnitKind::Volt;
};

struct Magnitude {
  std::int32_t exponent = 0;
  std::size_t end = 0;
};

struct RangeSeparator {
  bool matched = false;
  std::size_t end = 0;
};

struct NumberRun {
  TextQuantity quantity;
  std::size_t end = 0;  // character position after the unit
};

// Every quantity of the text, in scan order. Values that overflow to infinity are dropped.
std::vector<TextQuantity> find_quantities_in_text(std::string_view text);

// The dimension words ("voltage", "current", ...) of the units the text mentions, also of units
// written alone in brackets as in table headers and axis labels ("Current [mA]").
std::vector<std::string_view> collect_unit_tag_words(std::string_view text);

// The dimension words of one kind.
std::vector<std::string_view> dimension_words(UnitKind kind);

// The unit after a number ending at character `i`: prefixed or not, glued or after one space.
std::optional<UnitAtPosition> parse_unit_after_number(const CharList& chars, std::size_t i);

// The first in-text unit spelling that fits at `i`. `adjacent`: nothing stands between the
// number and this unit or its prefix; `after_prefix`: a prefix letter precedes it. The exponent
// is the spelling's own.
std::optional<UnitAtPosition> match_unit_word_at(const CharList& chars, std::size_t i,
                                                 bool adjacent, bool after_prefix);

// A magnitude after an amount ("5M", "5bn", "1.5 million").
std::optional<Magnitude> parse_magnitude_suffix(const CharList& chars, std::size_t i);

// A range separator at `i` ("-", "..", "~", dashes, an ellipsis, or "to" after whitespace).
RangeSeparator match_range_separator(const CharList& chars, std::size_t i, bool space_before);

// `count` (1 to 3) whitespace-separated numbers at `i` followed by one unit they share.
std::optional<NumberRun> parse_number_run_with_unit(const CharList& chars, std::size_t i,
                                                    int count);

}  // namespace vorn::units
