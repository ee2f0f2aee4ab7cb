#include "core/query/ranges.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vorn::query {
namespace {

using units::UnitKind;

TEST(ParseRangeBounds, SharedUnitsAndLabels) {
  struct Case {
    std::string low, high;
    double min, max;
    UnitKind unit;
    std::string label;
  };
  const Case cases[] = {
      {"3.3", "5V", 3.3, 5.0, UnitKind::Volt, "3.3 \u2013 5 V"},
      {"3.3V", "5V", 3.3, 5.0, UnitKind::Volt, "3.3 \u2013 5 V"},
      {"300mV", "5V", 0.3, 5.0, UnitKind::Volt, "300 mV \u2013 5 V"},
      {"5", "3V", 3.0, 5.0, UnitKind::Volt, "5 \u2013 3 V"},
      {"10", "20mA", 0.01, 0.02, UnitKind::Ampere, "10 \u2013 20 mA"},
      {"3", "5kHz", 3000.0, 5000.0, UnitKind::Hertz, "3 \u2013 5 kHz"},
      {"$3", "5k", 3000.0, 5000.0, UnitKind::Usd, "3 \u2013 5 k$"},
      {"$50", "5k", 50.0, 5000.0, UnitKind::Usd, "50 $ \u2013 5 k$"},
      {"$3", "5", 3.0, 5.0, UnitKind::Usd, "3 \u2013 5 $"},
      {"\u20AC1", "2", 1.0, 2.0, UnitKind::Eur, "1 \u2013 2 \u20AC"},
  };
  for (const auto& c : cases) {
    const auto r = parse_range_bounds(c.low, c.high);
    ASSERT_TRUE(r) << c.low << ".." << c.high;
    EXPECT_EQ(r->bound.kind, RangeBound::Kind::Between);
    EXPECT_NEAR(r->bound.min, c.min, 1e-9 * std::abs(c.max)) << c.low;
    EXPECT_NEAR(r->bound.max, c.max, 1e-9 * std::abs(c.max)) << c.low;
    EXPECT_EQ(r->unit, c.unit) << c.low;
    EXPECT_EQ(r->label, c.label) << c.low;
  }
}

TEST(ParseRangeBounds, PairsThatFormNoRange) {
  const std::pair<std::string, std::string> cases[] = {
      {"5V", "3.3"}, {"3", "5"}, {"3V", "5A"}, {"x", "5V"}, {"", "5V"}, {"3", ""}, {"", ""},
  };
  for (const auto& [low, high] : cases)
    EXPECT_FALSE(parse_range_bounds(low, high)) << low << ".." << high;
}

TEST(ParseRangeBound, TypedUnitKeepsTheUsersSpelling) {
  const auto bound = parse_range_bound("4.7kohm");
  ASSERT_TRUE(bound);
  const auto* q = std::get_if<QuantityBound>(&*bound);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->number, "4.7");
  EXPECT_EQ(q->unit, "k\u03A9");
  EXPECT_EQ(q->typed_unit, "kohm");
  EXPECT_EQ(q->display, "4.7 k\u03A9");
  EXPECT_TRUE(std::holds_alternative<PlainNumberBound>(*parse_range_bound("-2,5")));
  EXPECT_FALSE(parse_range_bound("volts"));
}

TEST(UnitSymbol, CanonicalSymbols) {
  EXPECT_EQ(unit_symbol(UnitKind::Ohm), "\u03A9");
  EXPECT_EQ(unit_symbol(UnitKind::BitPerSecond), "bit/s");
  EXPECT_EQ(unit_symbol(UnitKind::Celsius), "\u00B0C");
  EXPECT_EQ(unit_symbol(static_cast<UnitKind>(200)), "");
}

}  // namespace
}  // namespace vorn::query
