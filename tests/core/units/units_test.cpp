#include "core/units/units.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vorn::units {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::optional<NumberMatch> number_at(std::string_view text, std::size_t i) {
  return parse_number_prefix(make_char_list(text), i);
}

TEST(CharList, PositionsMapBackToByteOffsets) {
  const CharList chars = make_char_list("aµ中\xFF");
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[1], U'µ');
  EXPECT_EQ(chars.byte_offset(2), 3u);
  EXPECT_EQ(chars.byte_offset(3), 6u);
  EXPECT_EQ(chars.byte_offset(4), 7u);  // the text's length
}

struct NumberCase {
  std::string text;
  std::size_t at;
  double value;
  std::size_t start;
  std::size_t end;
};

TEST(NumberPrefix, ReadsGroupsDecimalsAndSigns) {
  const NumberCase cases[] = {
      {"1,234", 0, 1234, 0, 5},
      {"1,5", 0, 1.5, 0, 3},
      {"1,2345", 0, 1.2345, 0, 6},
      {"1,234,567.89", 0, 1234567.89, 0, 12},
      {"1.234", 0, 1.234, 0, 5},
      {"12345,678", 0, 12345678, 0, 9},
      {"5,", 0, 5, 0, 1},
      {"5.", 0, 5, 0, 1},
      {"1,234.5", 0, 1234.5, 0, 7},
      {"1,23,456", 0, 1.23, 0, 4},
      {"(\u22125", 1, -5, 1, 3},
      {"a-5", 2, 5, 2, 3},
      {"+5", 0, 5, 0, 2},
      {"x = -2.5", 4, -2.5, 4, 8},
      {"range:\u20133", 6, -3, 6, 8},
      {".5", 1, 5, 1, 2},
      {" .5", 2, 5, 2, 3},
      {"µ 42 ", 2, 42, 2, 4},
      {"007", 0, 7, 0, 3},
  };
  for (const auto& c : cases) {
    const auto n = number_at(c.text, c.at);
    ASSERT_TRUE(n) << c.text;
    EXPECT_DOUBLE_EQ(n->value, c.value) << c.text;
    EXPECT_EQ(n->start, c.start) << c.text;
    EXPECT_EQ(n->end, c.end) << c.text;
  }
}

TEST(NumberPrefix, DigitsInsideWordsOrNumbersAndLoneSignsStartNothing) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"A4", 1}, {"x10", 1}, {"a.5", 2}, {"1,5", 2}, {"a-5", 1}, {"-x", 0}, {"- 5", 0},
      {"5", 1},  {"", 0},    {"x", 0},   {"µ5", 1},  {"中5", 1}, {"²5", 1}, {"a+5", 1},
  };
  for (const auto& [text, at] : cases) EXPECT_FALSE(number_at(text, at)) << text << " @" << at;
}

TEST(NumberPrefix, HugeNumbersBecomeInfinite) {
  const auto n = number_at(std::string(400, '9'), 0);
  ASSERT_TRUE(n);
  EXPECT_TRUE(std::isinf(n->value));
  const auto tiny = number_at("0." + std::string(400, '0') + "1", 0);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(tiny->value, 0.0);
}

struct PrefixCase {
  std::string token;
  UnitKind kind;
  int exponent;
  std::size_t prefix_len;
};

TEST(SiPrefix, SplitsPrefixesAndFallsBackToWholeWords) {
  const PrefixCase cases[] = {
      {"kΩ", UnitKind::Ohm, 3, 1},
      {"kohm", UnitKind::Ohm, 3, 1},
      {"k\u2126", UnitKind::Ohm, 3, 1},
      {"mΩ", UnitKind::Ohm, -3, 1},
      {"uF", UnitKind::Farad, -6, 1},
      {"µF", UnitKind::Farad, -6, 2},
      {"μF", UnitKind::Farad, -6, 2},
      {"ghz", UnitKind::Hertz, 9, 1},
      {"mhz", UnitKind::Hertz, 6, 1},
      {"mHz", UnitKind::Hertz, 6, 1},
      {"kPa", UnitKind::Pascal, 3, 1},
      {"mpa", UnitKind::Pascal, -3, 1},
      {"hPa", UnitKind::Pascal, 2, 0},
      {"pa", UnitKind::Ampere, -12, 1},
      {"Pa", UnitKind::Pascal, 0, 0},
      {"mA", UnitKind::Ampere, -3, 1},
      {"min", UnitKind::Day, 0, 0},
      {"C", UnitKind::Celsius, 0, 0},
      {"mo", UnitKind::Day, 0, 0},
      {"meter", UnitKind::Metre, 0, 0},
      {"mbar", UnitKind::Pascal, 2, 0},
      {"mbps", UnitKind::BitPerSecond, 6, 0},
      {"GB", UnitKind::Byte, 9, 0},
      {"kB", UnitKind::Byte, 3, 0},
      {"Kbps", UnitKind::BitPerSecond, 3, 0},
      {"k$", UnitKind::Usd, 3, 1},
      {"m$", UnitKind::Usd, 6, 1},
      {"M$", UnitKind::Usd, 6, 1},
      {"B$", UnitKind::Usd, 9, 1},
      {"b$", UnitKind::Usd, 9, 1},
      {"g€", UnitKind::Eur, 9, 1},
      {"ms", UnitKind::Second, -3, 1},
      {"mm", UnitKind::Metre, -3, 1},
      {"kg", UnitKind::Gram, 3, 1},
      {"bps", UnitKind::Percent, -2, 0},
      {"°C", UnitKind::Celsius, 0, 0},
      {"MW", UnitKind::Watt, 6, 1},
      {"Ohms", UnitKind::Ohm, 0, 0},
      {"gram", UnitKind::Gram, 0, 0},
      {"Gbit/s", UnitKind::BitPerSecond, 9, 0},
  };
  for (const auto& c : cases) {
    const auto u = split_si_prefix(c.token);
    ASSERT_TRUE(u) << c.token;
    EXPECT_EQ(u->kind, c.kind) << c.token;
    EXPECT_EQ(u->exponent, c.exponent) << c.token;
    EXPECT_EQ(u->prefix_len, c.prefix_len) << c.token;
  }
  for (const char* token : {"K", "u$", "n€", "", "bV", "kdB", "kbar", "in", "x", "kmin"}) {
    EXPECT_FALSE(split_si_prefix(token)) << token;
  }
}

TEST(UnitSymbol, LooksUpWholeWordsIgnoringCase) {
  for (const char* word : {"Ω", "\u2126", "ω", "OHMS", "°F", "DegF", "KELVIN", "Kib"}) {
    EXPECT_TRUE(lookup_unit_symbol(word)) << word;
  }
  for (const char* word : {"in", "mh", "seconds2", "kilometre", ""}) {
    EXPECT_FALSE(lookup_unit_symbol(word)) << word;
  }
  const auto f = lookup_unit_symbol("°f");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->canonical, "°F");
  EXPECT_DOUBLE_EQ(f->offset, -160.0 / 9.0);
}

struct ScaleCase {
  std::string token;
  double scale;
  UnitKind kind;
  std::string label;
};

TEST(UnitToken, GivesScaleKindAndLabel) {
  const ScaleCase cases[] = {
      {"degF", 5.0 / 9.0, UnitKind::Celsius, "°F"},
      {"kelvin", 1.0, UnitKind::Celsius, "K"},
      {"kohm", 1000, UnitKind::Ohm, "kΩ"},
      {"mbar", 100, UnitKind::Pascal, "mbar"},
      {"Gbps", 1e9, UnitKind::BitPerSecond, "Gbps"},
      {"uF", 1e-6, UnitKind::Farad, "µF"},
      {"mhz", 1e6, UnitKind::Hertz, "MHz"},
      {"lbs", 453.59237, UnitKind::Gram, "lb"},
      {"MiB", 1048576, UnitKind::Byte, "MiB"},
      {"hours", 1.0 / 24.0, UnitKind::Day, "hours"},
      {"kcm", 1.0, UnitKind::Metre, "cm"},  // exponent 1 has neither scale nor prefix text
      {"V", 1.0, UnitKind::Volt, "V"},
  };
  for (const auto& c : cases) {
    const auto u = parse_unit_token(c.token);
    ASSERT_TRUE(u) << c.token;
    EXPECT_DOUBLE_EQ(u->scale, c.scale) << c.token;
    EXPECT_EQ(u->kind, c.kind) << c.token;
    EXPECT_EQ(u->label, c.label) << c.token;
  }
  EXPECT_FALSE(parse_unit_token("K"));
}

TEST(UnitLabel, PrefixTextOnlyWithAPrefix) {
  EXPECT_EQ(format_unit_label(true, -6, "F"), "µF");
  EXPECT_EQ(format_unit_label(true, 2, "Pa"), "Pa");
  EXPECT_EQ(format_unit_label(false, 3, "KB"), "KB");
  EXPECT_EQ(format_unit_label(true, -12, "A"), "pA");
}

struct ValueCase {
  std::string token;
  double value;
  UnitKind kind;
  std::string label;
};

TEST(ValueWithUnit, ReadsNumbersWithUnitsAndCurrencyAmounts) {
  const ValueCase cases[] = {
      {"$5m", 5e6, UnitKind::Usd, "5 M$"},
      {"$5k", 5e3, UnitKind::Usd, "5 k$"},
      {"$12.5", 12.5, UnitKind::Usd, "12.5 $"},
      {"$2B", 2e9, UnitKind::Usd, "2 G$"},
      {"€1,500", 1500, UnitKind::Eur, "1,500 €"},
      {"£3g", 3e9, UnitKind::Gbp, "3 G£"},
      {"4.7kohm", 4700, UnitKind::Ohm, "4.7 kΩ"},
      {"4.7kΩ", 4700, UnitKind::Ohm, "4.7 kΩ"},
      {"77degF", 25, UnitKind::Celsius, "77 °F"},
      {"-40°F", -40, UnitKind::Celsius, "-40 °F"},
      {"300kelvin", 26.85, UnitKind::Celsius, "300 K"},
      {"2.5h", 2.5, UnitKind::Henry, "2.5 H"},
      {"3d", 3, UnitKind::Day, "3 days"},
      {"10uF", 1e-5, UnitKind::Farad, "10 µF"},
      {"3.3V", 3.3, UnitKind::Volt, "3.3 V"},
      {"100mhz", 1e8, UnitKind::Hertz, "100 MHz"},
      {"5cm", 0.05, UnitKind::Metre, "5 cm"},
      {"2wk", 14, UnitKind::Day, "2 weeks"},
      {"1,000mA", 1, UnitKind::Ampere, "1,000 mA"},
      {"5W", 5, UnitKind::Watt, "5 W"},
      {"10ns", 1e-8, UnitKind::Second, "10 ns"},
      {"50%", 50, UnitKind::Percent, "50 %"},
      {"25bps", 0.25, UnitKind::Percent, "25 bps"},
      {"5kg", 5000, UnitKind::Gram, "5 kg"},
      {"1GB", 1e9, UnitKind::Byte, "1 GB"},
      {"2KiB", 2048, UnitKind::Byte, "2 KiB"},
      {"100mbps", 1e8, UnitKind::BitPerSecond, "100 Mbps"},
      {"3dB", 3, UnitKind::Decibel, "3 dB"},
      {"10dBm", 10, UnitKind::DecibelMilliwatt, "10 dBm"},
      {"2bar", 2e5, UnitKind::Pascal, "2 bar"},
      {"¥100", 100, UnitKind::Jpy, "100 ¥"},
      {"6ft", 1.8288, UnitKind::Metre, "6 ft"},
  };
  for (const auto& c : cases) {
    const auto v = parse_value_with_unit(c.token);
    ASSERT_TRUE(v) << c.token;
    EXPECT_NEAR(v->value, c.value, std::abs(c.value) * 1e-12) << c.token;
    EXPECT_EQ(v->kind, c.kind) << c.token;
    EXPECT_EQ(v->label, c.label) << c.token;
  }
  for (const char* token :
       {"$5mm", "$5x", "$", "5", "5 V", "300K", "$ 5", "5xyz", "V", "", "u$5", "5u$"}) {
    EXPECT_FALSE(parse_value_with_unit(token)) << token;
  }
}

TEST(QuantityTokenForms, SpellsNumbersWithAndWithoutSpaceAndBothMicrosAndOhms) {
  using Forms = std::vector<std::string>;
  const std::pair<std::string, Forms> cases[] = {
      {"5V", {"5V", "5 V"}},
      {"10uF", {"10uF", "10 uF", "10μF", "10 μF"}},
      {"4.7kΩ", {"4.7kΩ", "4.7 kΩ", "4.7kohm", "4.7 kohm"}},
      {"Ω", {"Ω", "ohm"}},
      {"\u2126", {"\u2126", "ohm"}},
      {"kohm", {"kohm", "kΩ"}},
      {"µA", {"µA", "uA"}},
      {"μA", {"μA", "uA"}},
      {"uA", {"uA", "μA"}},
      {"10µΩ", {"10µΩ", "10 µΩ", "10µohm", "10 µohm", "10uΩ", "10 uΩ", "10uohm", "10 uohm"}},
  };
  for (const auto& [token, forms] : cases) {
    const auto got = list_quantity_token_forms(token);
    ASSERT_TRUE(got) << token;
    EXPECT_THAT(*got, ElementsAreArray(forms)) << token;
  }
  for (const char* token : {"V", "mA", "5", "", "5xyz", "hello"}) {
    EXPECT_FALSE(list_quantity_token_forms(token)) << token;
  }
}

TEST(UnitSpellingVariants, AddsMicroSignAndOhmSignForms) {
  EXPECT_THAT(list_unit_spelling_variants("10μF"), ElementsAre("10μF", "10µF"));
  EXPECT_THAT(list_unit_spelling_variants("plain"), ElementsAre("plain"));
  EXPECT_THAT(list_unit_spelling_variants("4.7kΩ"), ElementsAre("4.7kΩ", "4.7k\u2126"));
  EXPECT_THAT(list_unit_spelling_variants("μΩ"), ElementsAre("μΩ", "µΩ", "μ\u2126", "µ\u2126"));
}

}  // namespace
}  // namespace vorn::units
