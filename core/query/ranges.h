#pragma once
// Value ranges typed in a query ("3.3..5V", "10–20mA", "$3-5k"): reading the two bound texts,
// sharing a unit written only once, and the label the chip row shows.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/units/units.h"

namespace vorn::query {

// A comparison or range over values in the base scale of their unit.
struct RangeBound {
  enum class Kind : std::uint8_t { Between = 0, Below = 1, AtMost = 2, Above = 3, AtLeast = 4 };
  Kind kind = Kind::Between;
  // For Between the minimum and the maximum; for the one-sided kinds both hold the one value.
  double min = 0.0;
  double max = 0.0;

  static RangeBound between(double low, double high) { return {Kind::Between, low, high}; }
  static RangeBound single(Kind kind, double value) { return {kind, value, value}; }
  double value() const { return min; }
};

// The canonical symbol of a unit code ("V", "Ω", "bit/s", ...); empty beyond the table.
std::string_view unit_symbol(units::UnitKind code);

// A bound text that is a bare number, kept as written.
struct PlainNumberBound {
  std::string text;
};

// A bound text that reads as a number with a unit or a currency amount.
struct QuantityBound {
  std::string number;      // the number as written ("3.3")
  std::string unit;        // the canonical unit with its prefix ("mV", "k$")
  std::string typed_unit;  // the unit as the user wrote it
  std::string display;     // number, one space, canonical unit ("3.3 V")
  double value = 0.0;      // in the unit's base scale
  units::UnitKind unit_code = units::UnitKind::Volt;
};

using ParsedBound = std::variant<PlainNumberBound, QuantityBound>;

struct RangeReading {
  RangeBound bound;  // always Between
  units::UnitKind unit = units::UnitKind::Volt;
  std::string label;  // "3.3 – 5 V"
};

std::optional<ParsedBound> parse_range_bound(std::string_view text);

// The longest text either bound of a range is read from: a number with its magnitude and unit
// ("-1,234.5678 kbit/s") is far shorter, and a longer text is no bound.
inline constexpr std::size_t kMaxRangeBoundBytes = 64;

// The range the two bound texts describe, or none when they do not form one (two bare numbers,
// different units, unreadable text, a bound longer than kMaxRangeBoundBytes).
std::optional<RangeReading> parse_range_bounds(std::string_view low, std::string_view high);

}  // namespace vorn::query
