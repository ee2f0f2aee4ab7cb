#include "core/units/quantities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::units {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Span = std::pair<std::size_t, std::size_t>;

struct Expected {
  UnitKind kind;
  double low;
  double high;
};

struct ScanCase {
  std::string text;
  std::vector<Expected> quantities;
};

void expect_quantities(const ScanCase& c) {
  const auto got = find_quantities_in_text(c.text);
  ASSERT_EQ(got.size(), c.quantities.size()) << c.text;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const auto& want = c.quantities[k];
    EXPECT_EQ(got[k].kind, want.kind) << c.text << " #" << k;
    const double tol_low = std::max(1e-12, std::abs(want.low) * 1e-12);
    const double tol_high = std::max(1e-12, std::abs(want.high) * 1e-12);
    EXPECT_NEAR(got[k].low, want.low, tol_low) << c.text << " #" << k;
    EXPECT_NEAR(got[k].high, want.high, tol_high) << c.text << " #" << k;
  }
}

TEST(QuantityScan, SingleValuesWithPrefixesAndSpellings) {
  const ScanCase cases[] = {
      {"4.7kΩ", {{UnitKind::Ohm, 4700, 4700}}},
      {"4.7 kΩ", {{UnitKind::Ohm, 4700, 4700}}},
      {"4.7 kOhm", {{UnitKind::Ohm, 4700, 4700}}},
      {"10 k\u2126", {{UnitKind::Ohm, 10000, 10000}}},
      {"5 mm", {{UnitKind::Metre, 0.005, 0.005}}},
      {"5mm", {{UnitKind::Metre, 0.005, 0.005}}},
      {"5 m", {}},
      {"5m", {}},
      {"3 meters", {{UnitKind::Metre, 3, 3}}},
      {"5 kg", {{UnitKind::Gram, 5000, 5000}}},
      {"5 g", {}},
      {"20 ms", {{UnitKind::Second, 0.02, 0.02}}},
      {"20s", {{UnitKind::Second, 20, 20}}},
      {"20 s", {}},
      {"the 1990s", {}},
      {"1995s", {{UnitKind::Second, 1995, 1995}}},
      {"v1.1990s", {}},                                 // a longer number, not a decade: no number
      {"0.1990s", {{UnitKind::Second, 0.199, 0.199}}},  // digits after "." are no decade
      {"5 GB", {{UnitKind::Byte, 5e9, 5e9}}},
      {"5 Kbps", {{UnitKind::BitPerSecond, 5000, 5000}}},
      {"5mbps", {{UnitKind::BitPerSecond, 5e6, 5e6}}},
      {"5 Mbit/s", {{UnitKind::BitPerSecond, 5e6, 5e6}}},
      {"5 bps", {{UnitKind::Percent, 0.05, 0.05}}},
      {"5mbar", {{UnitKind::Pascal, 500, 500}}},
      {"5 kPa", {{UnitKind::Pascal, 5000, 5000}}},
      {"5 min", {{UnitKind::Day, 5.0 / 1440, 5.0 / 1440}}},
      {"5 h", {}},
      {"5 a", {}},
      {"5 H", {{UnitKind::Henry, 5, 5}}},
      {"5v", {{UnitKind::Volt, 5, 5}}},
      {"5 v", {}},
      {"77 °F", {{UnitKind::Celsius, 25, 25}}},
      {"25 deg C", {{UnitKind::Celsius, 25, 25}}},
      {"300 K", {}},
      {"300 kelvin", {{UnitKind::Celsius, 26.85, 26.85}}},
      {"A4", {}},
      {"x10 V", {}},
      {"1,000 V", {{UnitKind::Volt, 1000, 1000}}},
      {"5 mHz", {{UnitKind::Hertz, 0.005, 0.005}}},
      {"5 MHz", {{UnitKind::Hertz, 5e6, 5e6}}},
      {"5 k$", {{UnitKind::Usd, 5000, 5000}}},
      {"5 k $", {{UnitKind::Usd, 5000, 5000}}},
      {"5 USD", {{UnitKind::Usd, 5, 5}}},
      {"USD 5", {}},
      {"5 m$", {}},
      {"5 BV", {}},  // B is a prefix only for currencies
      {"5 KiB", {{UnitKind::Byte, 5120, 5120}}},
      {"2 wks", {{UnitKind::Day, 14, 14}}},
      {"5 ft", {{UnitKind::Metre, 1.524, 1.524}}},
      {"5 psi", {{UnitKind::Pascal, 34473.785, 34473.785}}},
      {"5 dBm", {{UnitKind::DecibelMilliwatt, 5, 5}}},
      {"3 dB", {{UnitKind::Decibel, 3, 3}}},
      {"5 W", {{UnitKind::Watt, 5, 5}}},
      {"22 pF", {{UnitKind::Farad, 22e-12, 22e-12}}},
      {"5 Volts", {}},  // the V must not run into a letter
      {"no numbers here", {}},
  };
  for (const auto& c : cases) expect_quantities(c);
}

TEST(QuantityScan, RangesRunsAndTolerances) {
  const ScanCase cases[] = {
      {"Supply voltage 2.7 V to 5.5 V", {{UnitKind::Volt, 2.7, 5.5}}},
      {"10-20%", {{UnitKind::Percent, 10, 20}}},
      {"\u221240 to +85 °C", {{UnitKind::Celsius, -40, 85}}},
      {"5 V - 10 mA", {{UnitKind::Volt, 5, 5}, {UnitKind::Ampere, 0.01, 0.01}}},
      {"10-5 V", {{UnitKind::Volt, 5, 10}}},
      {"3.3..5V", {{UnitKind::Volt, 3.3, 5}}},
      {"1...2 A", {{UnitKind::Ampere, 1, 2}}},
      {"1~2 A", {{UnitKind::Ampere, 1, 2}}},
      {"1\u20142 A", {{UnitKind::Ampere, 1, 2}}},
      {"1\u20262 A", {{UnitKind::Ampere, 1, 2}}},
      {"1 TO 2 A", {{UnitKind::Ampere, 1, 2}}},
      {"1to2 A", {}},  // "to" needs whitespace on both sides; "1to2" is no number either
      {"±0.5%", {{UnitKind::Percent, -0.5, 0.5}}},
      {"± 2 mV", {{UnitKind::Volt, -0.002, 0.002}}},
      {"±5 °F", {{UnitKind::Celsius, -15, -15}}},
      {"1.8 2.5 3.3 V", {{UnitKind::Volt, 1.8, 3.3}}},
      {"3.3 V 5 V", {{UnitKind::Volt, 3.3, 3.3}, {UnitKind::Volt, 5, 5}}},
      {"1 mA to 2 V", {{UnitKind::Ampere, 0.001, 0.001}, {UnitKind::Volt, 2, 2}}},
  };
  for (const auto& c : cases) expect_quantities(c);
}

TEST(QuantityScan, CurrencyAmountsAndRanges) {
  const ScanCase cases[] = {
      {"$1.5 million", {{UnitKind::Usd, 1.5e6, 1.5e6}}},
      {"$5-10M", {{UnitKind::Usd, 5e6, 1e7}}},
      {"$5-$10M", {{UnitKind::Usd, 5, 1e7}}},
      {"$10-5", {{UnitKind::Usd, 10, 10}}},
      {"€10–€20", {{UnitKind::Eur, 10, 20}}},
      {"$5 - €10", {{UnitKind::Usd, 5, 5}, {UnitKind::Eur, 10, 10}}},
      {"£2bn", {{UnitKind::Gbp, 2e9, 2e9}}},
      {"¥ 300", {{UnitKind::Jpy, 300, 300}}},
      {"$3 Billion", {{UnitKind::Usd, 3e9, 3e9}}},
      {"$5 thousand to $7 thousand", {{UnitKind::Usd, 5000, 7000}}},
      {"$5k", {{UnitKind::Usd, 5000, 5000}}},
      {"$5kg", {{UnitKind::Usd, 5, 5}}},  // "kg" is no magnitude
      {"$", {}},
      {"$x", {}},
  };
  for (const auto& c : cases) expect_quantities(c);
}

TEST(QuantityScan, SpansStartAndEndAreByteOffsets) {
  const std::string text = "Supply voltage 2.7 V to 5.5 V";
  const auto q = find_quantities_in_text(text);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_THAT(q[0].spans, ElementsAre(Span{15, 20}, Span{24, 29}));
  EXPECT_EQ(q[0].start, 15u);
  EXPECT_EQ(q[0].end, 29u);

  const auto run = find_quantities_in_text("1.8 2.5 3.3 V");
  ASSERT_EQ(run.size(), 1u);
  EXPECT_THAT(run[0].spans, ElementsAre(Span{0, 3}, Span{4, 7}, Span{8, 13}));

  const std::string money = "Cost: $1.5 million.";
  const auto m = find_quantities_in_text(money);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].start, 6u);
  EXPECT_EQ(m[0].end, 18u);

  const std::string euro = "€10–€20";  // € is 3 bytes, the en dash 3
  const auto e = find_quantities_in_text(euro);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_THAT(e[0].spans, ElementsAre(Span{0, 5}, Span{8, 13}));

  const auto tol = find_quantities_in_text("±0.5%");
  ASSERT_EQ(tol.size(), 1u);
  EXPECT_EQ(tol[0].start, 0u);
  EXPECT_THAT(tol[0].spans, ElementsAre(Span{2, 6}));
}

TEST(QuantityScan, NonAsciiUnitsAtStartMiddleAndEnd) {
  const ScanCase cases[] = {
      {"4.7µF decoupling", {{UnitKind::Farad, 4.7e-6, 4.7e-6}}},
      {"10 μF on the rail", {{UnitKind::Farad, 1e-5, 1e-5}}},
      {"R1 is 10 kΩ, C1 is 100 nF", {{UnitKind::Ohm, 1e4, 1e4}, {UnitKind::Farad, 1e-7, 1e-7}}},
      {"Operating range 25°C", {{UnitKind::Celsius, 25, 25}}},
      {"温度 25 °C 和 5 V", {{UnitKind::Celsius, 25, 25}, {UnitKind::Volt, 5, 5}}},
      {"µ 5 V", {{UnitKind::Volt, 5, 5}}},
      {"°C", {}},
  };
  for (const auto& c : cases) expect_quantities(c);
}

TEST(QuantityScan, TextAfterWideCharactersIsNotSkipped) {
  // A quantity's end taken as a byte offset would jump past the second quantity here.
  const std::string text = "日本語日本語日本語 5 V 6 A 7 W";
  const auto q = find_quantities_in_text(text);
  ASSERT_EQ(q.size(), 3u);
  EXPECT_EQ(q[1].kind, UnitKind::Ampere);
  EXPECT_EQ(text.substr(q[1].start, q[1].end - q[1].start), "6 A");
  EXPECT_EQ(q[2].kind, UnitKind::Watt);
}

TEST(QuantityScan, InfiniteValuesAreDropped) {
  const std::string text = std::string(400, '9') + " V and 5 A";
  const auto q = find_quantities_in_text(text);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].kind, UnitKind::Ampere);
}

TEST(QuantityScan, MalformedUtf8IsReadWithoutLosingOffsets) {
  const std::string text = "\xFF\xFE 5 V";
  const auto q = find_quantities_in_text(text);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].start, 3u);
  EXPECT_EQ(q[0].end, 6u);
}

TEST(UnitAfterNumber, PrefixAndSpaceRules) {
  const CharList chars = make_char_list("5 k $");
  const auto u = parse_unit_after_number(chars, 1);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->kind, UnitKind::Usd);
  EXPECT_EQ(u->exponent, 3);
  EXPECT_EQ(u->end, 5u);
  EXPECT_FALSE(parse_unit_after_number(make_char_list("5 k V"), 1));  // space only for currency
  EXPECT_FALSE(parse_unit_after_number(make_char_list("5m"), 1));
  const auto ks = parse_unit_after_number(make_char_list("5ks"), 1);
  ASSERT_TRUE(ks);
  EXPECT_EQ(ks->exponent, 3);
}

TEST(UnitWordAt, PlacementAndWordBoundaries) {
  const CharList s = make_char_list("s");
  EXPECT_TRUE(match_unit_word_at(s, 0, false, true));
  EXPECT_TRUE(match_unit_word_at(s, 0, true, false));
  EXPECT_FALSE(match_unit_word_at(s, 0, false, false));
  EXPECT_FALSE(match_unit_word_at(make_char_list("Vx"), 0, true, false));
  EXPECT_TRUE(match_unit_word_at(make_char_list("V."), 0, true, false));
  EXPECT_FALSE(match_unit_word_at(make_char_list("$5"), 0, true, false));
  const auto sec = match_unit_word_at(make_char_list("sec"), 0, false, true);
  ASSERT_TRUE(sec);
  EXPECT_EQ(sec->end, 3u);
  EXPECT_FALSE(match_unit_word_at(make_char_list("seconds"), 0, false, true));
}

TEST(MagnitudeSuffix, LettersAndWords) {
  struct Case {
    std::string text;
    std::optional<std::pair<int, std::size_t>> want;
  };
  const Case cases[] = {
      {"M", std::pair{6, 1}},       {"bn", std::pair{9, 2}},       {"BN", std::pair{9, 2}},
      {"k,", std::pair{3, 1}},      {" million", std::pair{6, 8}}, {"Million", std::pair{6, 7}},
      {" thousands", std::nullopt}, {"Mx", std::nullopt},          {" M", std::nullopt},
      {"", std::nullopt},           {"bnx", std::nullopt},         {"Billion", std::pair{9, 7}},
  };
  for (const auto& c : cases) {
    const auto m = parse_magnitude_suffix(make_char_list(c.text), 0);
    ASSERT_EQ(m.has_value(), c.want.has_value()) << c.text;
    if (m) {
      EXPECT_EQ(m->exponent, c.want->first) << c.text;
      EXPECT_EQ(m->end, c.want->second) << c.text;
    }
  }
}

TEST(RangeSeparator, DotsDashesAndTo) {
  auto sep = [](std::string_view t, bool space) {
    const auto r = match_range_separator(make_char_list(t), 0, space);
    return r.matched ? static_cast<int>(r.end) : -1;
  };
  EXPECT_EQ(sep("..5", false), 2);
  EXPECT_EQ(sep("...5", false), 3);
  EXPECT_EQ(sep(".5", false), -1);
  EXPECT_EQ(sep("-", false), 1);
  EXPECT_EQ(sep("\u2013", false), 1);
  EXPECT_EQ(sep("to 5", true), 2);
  EXPECT_EQ(sep("to 5", false), -1);
  EXPECT_EQ(sep("to", true), -1);
  EXPECT_EQ(sep("tom", true), -1);
  EXPECT_EQ(sep("x", true), -1);
}

TEST(NumberRun, NeedsWhitespaceBetweenNumbersAndOneSharedUnit) {
  const CharList chars = make_char_list("1 2 3 mA");
  const auto run = parse_number_run_with_unit(chars, 0, 3);
  ASSERT_TRUE(run);
  EXPECT_DOUBLE_EQ(run->quantity.low, 0.001);
  EXPECT_DOUBLE_EQ(run->quantity.high, 0.003);
  EXPECT_EQ(run->end, 8u);
  EXPECT_FALSE(parse_number_run_with_unit(chars, 0, 2));  // "3" is no unit
  EXPECT_FALSE(parse_number_run_with_unit(make_char_list("1,2 V"), 0, 2));
  EXPECT_FALSE(parse_number_run_with_unit(chars, 0, 4));
}

TEST(UnitTagWords, KindsOfQuantitiesAndBracketedUnits) {
  EXPECT_THAT(collect_unit_tag_words("Voltage (V) vs Current [mA]"),
              ElementsAre("voltage", "current"));
  EXPECT_THAT(collect_unit_tag_words("Time (s)"), IsEmpty());
  EXPECT_THAT(collect_unit_tag_words("Size (MB)"), ElementsAre("memory", "size", "storage"));
  EXPECT_THAT(collect_unit_tag_words("Value (Volt units)"), IsEmpty());  // more than 8 chars
  EXPECT_THAT(collect_unit_tag_words("5 W and 3 dBm (W)"), ElementsAre("power", "signal"));
  EXPECT_THAT(collect_unit_tag_words("Gain (dB) at 25 °C"),
              ElementsAre("temperature", "gain", "attenuation", "noise"));
  EXPECT_THAT(collect_unit_tag_words("open ( V"), IsEmpty());
  EXPECT_THAT(collect_unit_tag_words("(µs) [ kΩ ]"),
              ElementsAre("time", "resistance", "impedance"));
}

}  // namespace
}  // namespace vorn::units

namespace vorn::units {
namespace {

// Random mixes of digits, signs, separators, prefixes and unit letters: every span must lie
// inside the text, in order, on character boundaries.
TEST(QuantityScan, SpansStayInsideRandomTexts) {
  const std::vector<std::string> pieces = {
      "1",    "2", "0", "9", ".", ",",   " ",  "-",   "+", "\u2212", "\u2013",  "$",
      "€",    "£", "¥", "±", "k", "m",   "M",  "µ",   "μ", "B",      "bn",      "V",
      "A",    "Ω", "s", "°", "C", "F",   "to", "..",  "%", "Hz",     "million", "中",
      "\xFF", "(", "[", ")", "]", "deg", "Pa", "bps", "\n"};
  std::uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int len = 1 + static_cast<int>(next() % 24);
    for (int k = 0; k < len; ++k) text += pieces[next() % pieces.size()];
    const CharList chars = make_char_list(text);
    auto on_boundary = [&chars](std::size_t b) {
      return std::binary_search(chars.offsets.begin(), chars.offsets.end(), b);
    };
    std::size_t previous_start = 0;
    for (const auto& q : find_quantities_in_text(text)) {
      ASSERT_LE(q.start, q.end) << text;
      ASSERT_LE(q.end, text.size()) << text;
      ASSERT_GE(q.start, previous_start) << text;
      ASSERT_TRUE(on_boundary(q.start) && on_boundary(q.end)) << text;
      ASSERT_LE(q.low, q.high) << text;
      for (const auto& [a, b] : q.spans) {
        ASSERT_LE(q.start, a) << text;
        ASSERT_LE(a, b) << text;
        ASSERT_LE(b, q.end) << text;
      }
      previous_start = q.start;
    }
    collect_unit_tag_words(text);
  }
}

}  // namespace
}  // namespace vorn::units
