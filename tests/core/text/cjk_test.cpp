#include "core/unicode/cjk.h"

#include <gtest/gtest.h>

#include <string>

#include "core/unicode/unicode.h"

namespace vorn::unicode {
namespace {

const std::string Z = "\u200B";

struct SplitCase {
  std::string in;
  std::string out;
  // The letters of `out` without its separators, where they are not those of `in`.
  std::string letters = {};
};

TEST(CjkSpacing, SeparatesCjkLettersFromEachOtherAndFromLatinAndDigits) {
  const SplitCase cases[] = {
      {"abc def", "abc def"},
      {"", ""},
      {"中文abc", "中" + Z + "文" + Z + "abc"},
      {"第3章", "第" + Z + "3" + Z + "章"},
      {"東京 2020", "東" + Z + "京 2020"},
      {"中、文", "中、文"},  // U+3001 is punctuation: neither pair is two letters
      {"日本。", "日" + Z + "本。"},
      {"abc日本", "abc" + Z + "日" + Z + "本"},
      {"한국어", "한" + Z + "국" + Z + "어"},  // Hangul syllables
      {"カタカナ", "カ" + Z + "タ" + Z + "カ" + Z + "ナ"},
      {"\U00020000\U00020001", "\U00020000" + Z + "\U00020001"},  // extension B
      {"x々y", "x" + Z + "々" + Z + "y"},                         // U+3005 counts as CJK
      {"Ωµ中", "Ωµ" + Z + "中"},                                  // non-ASCII letters next to CJK
      {"²中", "²" + Z + "中"},  // No-category digits count as digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_cjk_for_fts(c.in), c.out) << c.in;
  }
}

// Thai, Lao, Khmer and Myanmar are written without spaces between words: the index finds each
// word with ICU's dictionaries and separates it as it separates a CJK letter.
TEST(CjkSpacing, CutsThaiLaoKhmerAndMyanmarRunsIntoWords) {
  const SplitCase cases[] = {
      {"ภาษาไทยเป็นภาษาราชการ", "ภาษา" + Z + "ไทย" + Z + "เป็น" + Z + "ภาษา" + Z + "ราช" + Z + "การ"},
      {"ใช้ภาษาไทย (Thai)", "ใช้" + Z + "ภาษา" + Z + "ไทย (Thai)"},  // no separator at a space
      {"TeXภาษาไทย", "TeX" + Z + "ภาษา" + Z + "ไทย"},              // nor glued to Latin letters
      {"ไทย", "ไทย"},
      {"ພາສາລາວ", "ພາສາ" + Z + "ລາວ"},
      {"ខ្ញុំស្រឡាញ់ប្រទេសកម្ពុជា", "ខ្ញុំ" + Z + "ស្រ" + Z + "ឡាញ់" + Z + "ប្រទេស" + Z + "កម្ពុជា"},
      {"မြန်မာစကားပြောတတ်", "မြန်မာ" + Z + "စကား" + Z + "ပြော" + Z + "တတ်"},
      // A compound the dictionary keeps whole is cut into the words it is made of, each of those
      // in turn: "ไทย" is found inside "ประเทศไทย", "ວຽງຈັນ" inside "ນະຄອນຫຼວງວຽງຈັນ" as it is
      // cut alone. Words of fewer than three chars ("ทำ") are no parts.
      {"ประเทศไทย", "ประ" + Z + "เทศ" + Z + "ไทย"},
      {"ភាសាខ្មែរ", "ភាសា" + Z + "ខ្មែរ"},
      {"ນະຄອນຫຼວງວຽງຈັນ", "ນະຄອນ" + Z + "ຫຼວງ" + Z + "ວຽງ" + Z + "ຈັນ"},
      {"ວຽງຈັນ", "ວຽງ" + Z + "ຈັນ"},
      {"กิน", "กิน"},
      {"日本ภาษา", "日" + Z + "本" + Z + "ภาษา"},
      // Sara am stands as one letter, also where the text held it as two.
      {"การท\u0E4D\u0E32งาน", "การ" + Z + "ทำงาน", "การท\u0E33งาน"},
      // Cut once, a text is not cut again.
      {"ภาษา" + Z + "ไทย", "ภาษา" + Z + "ไทย"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_cjk_for_fts(c.in), c.out) << c.in;
    // The cut adds separators and changes no letter (sara am aside).
    EXPECT_EQ(strip_zero_width_spaces(split_cjk_for_fts(c.in)),
              strip_zero_width_spaces(c.letters.empty() ? c.in : c.letters))
        << c.in;
  }
}

// A text as written keeps what search folds away and gets the same separators.
TEST(CjkSpacing, SeparatingWordsKeepsWhatSearchFolds) {
  EXPECT_EQ(separate_words_for_fts("日本語 ‌platex‌"),
            "日" + Z + "本" + Z + "語 ‌platex‌");
  EXPECT_EQ(split_cjk_for_fts("日本語 ‌platex‌"), "日" + Z + "本" + Z + "語 platex");
  EXPECT_EQ(separate_words_for_fts("ภาษาไทย"), "ภาษา" + Z + "ไทย");
  EXPECT_EQ(separate_words_for_fts("plain"), "plain");
}

TEST(CjkSpacing, MalformedBytesPassThroughUnchanged) {
  const std::string in = "中\xFF文";
  EXPECT_EQ(split_cjk_for_fts(in), in);
  const std::string glued = "\xC3中文";
  EXPECT_EQ(split_cjk_for_fts(glued), "\xC3中" + Z + "文");
}

TEST(CjkSpacing, StripUndoesSplitForTextWithoutSeparators) {
  const std::string samples[] = {"",
                                 "abc",
                                 "中文abc第3章",
                                 "東京 2020年 5月",
                                 "µF 한국 テスト x",
                                 "混合 text 与 数字 123",
                                 "ภาษา\xFFไทย",
                                 "เป็นภาษาราชการของประเทศไทย"};
  for (const auto& s : samples) {
    EXPECT_EQ(strip_zero_width_spaces(split_cjk_for_fts(s)), s) << s;
  }
}

TEST(CjkSpacing, StripRemovesEveryZeroWidthSpace) {
  EXPECT_EQ(strip_zero_width_spaces(Z + "a" + Z + Z + "b" + Z), "ab");
  EXPECT_EQ(strip_zero_width_spaces("no separators"), "no separators");
  EXPECT_EQ(strip_zero_width_spaces(""), "");
}

TEST(CjkSpacing, HasCjkCharFindsTheCjkRangesOnly) {
  EXPECT_TRUE(has_cjk_char("a〇"));   // U+3007
  EXPECT_FALSE(has_cjk_char("a、"));  // U+3001
  EXPECT_FALSE(has_cjk_char(""));
  EXPECT_FALSE(has_cjk_char("Ωµ°C"));
  EXPECT_TRUE(has_cjk_char("x\u1100"));
  EXPECT_FALSE(has_cjk_char("\u3004"));
  EXPECT_TRUE(has_cjk_char("\U000323AF"));
  EXPECT_FALSE(has_cjk_char("\U000323B0"));
  EXPECT_TRUE(has_cjk_char("ｦ"));    // U+FF66 half-width katakana
  EXPECT_FALSE(has_cjk_char("！"));  // U+FF01
}

}  // namespace
}  // namespace vorn::unicode
