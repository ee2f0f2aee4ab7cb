#include "core/embed/english_detect.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::embed {
namespace {

TEST(EnglishDetect, CountsListedWordsMarkersAndScripts) {
  struct Case {
    std::string text;
    EnglishCounts expected;
  };
  const std::string seventeen = "aaaaaaaaaaaaaaa\u00DF";  // 15 + 2 bytes, holds ß
  const Case cases[] = {
      {"", {0, 0}},
      {"The results of the test are shown in the table", {5, 0}},
      {"Der Versuch und die Ergebnisse", {0, 2}},
      {"Straße", {0, 1}},
      {"\u0130stanbul", {0, 1}},
      {"\u043F\u0440\u0438\u0432\u0435\u0442\u0441\u0442\u0432\u0443\u044E\u0449\u0438\u0439"
       "\u043C\u0438\u0440",
       {0, 1}},
      {"\u4E00\u4E01\u4E02\u4E03\u4E04\u4E05\u4E06\u4E07\u4E08\u4E09\u4E0A\u4E0B", {0, 12}},
      {seventeen, {0, 0}},
      {"Y", {0, 1}},
      {"a", {0, 0}},
      {"won't", {0, 0}},
      {"2nd of", {1, 0}},
      {"T\u00C4MÄ on hyvä", {0, 1}},  // tämä, lower-cased before the lookup
      {"tarafından ve", {0, 1}},      // the longest list word
      {"Vi\u1EC7t the", {1, 1}},      // a marker letter of Vietnamese
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect_english_text(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace vorn::embed
