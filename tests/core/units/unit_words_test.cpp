#include "core/units/unit_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vorn::units {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

TEST(UnitWords, PrefixedKindsCombineEveryPrefixWithEveryBaseWord) {
  EXPECT_THAT(list_unit_words(UnitKind::Volt),
              ElementsAre("v", "pv", "nv", "uv", "μv", "mv", "kv", "gv"));
  EXPECT_THAT(list_unit_words(UnitKind::Ampere),
              ElementsAre("pa", "na", "ua", "μa", "ma", "ka", "ga"));
  const auto ohm = list_unit_words(UnitKind::Ohm);
  ASSERT_EQ(ohm.size(), 24u);
  EXPECT_THAT(std::vector(ohm.begin(), ohm.begin() + 4), ElementsAre("ω", "ohm", "ohms", "pω"));
  EXPECT_EQ(ohm.back(), "gohms");
  EXPECT_THAT(list_unit_words(UnitKind::Hertz), Contains("mhz"));
}

TEST(UnitWords, SecondsHavePrefixedFormsThenLongWordsButNoBareS) {
  const auto words = list_unit_words(UnitKind::Second);
  ASSERT_EQ(words.size(), 18u);
  EXPECT_EQ(words[0], "ps");
  EXPECT_EQ(words[1], "psec");
  EXPECT_THAT(std::vector(words.end() - 4, words.end()),
              ElementsAre("sec", "secs", "second", "seconds"));
  EXPECT_THAT(words, Not(Contains("s")));
}

TEST(UnitWords, FixedListsAndFallback) {
  EXPECT_THAT(list_unit_words(UnitKind::Celsius), Contains("f"));
  EXPECT_THAT(list_unit_words(UnitKind::Celsius), Contains("degf"));
  EXPECT_THAT(list_unit_words(UnitKind::Pascal), Contains("pa"));
  EXPECT_EQ(list_unit_words(UnitKind::Day).size(), 22u);
  EXPECT_EQ(list_unit_words(UnitKind::Metre).size(), 16u);
  EXPECT_EQ(list_unit_words(static_cast<UnitKind>(99)), list_unit_words(UnitKind::Volt));
  for (int k = 0; k < kUnitKindCount; ++k) {
    const auto words = list_unit_words(static_cast<UnitKind>(k));
    EXPECT_FALSE(words.empty()) << k;
    EXPECT_EQ(std::set(words.begin(), words.end()).size(), words.size()) << "repeats in " << k;
    for (const auto& w : words) {
      EXPECT_FALSE(std::any_of(w.begin(), w.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
          << w;
    }
  }
}

}  // namespace
}  // namespace vorn::units
