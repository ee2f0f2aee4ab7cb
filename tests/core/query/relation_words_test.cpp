#include "core/query/relation_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::query {
namespace {

using Words = std::vector<std::string>;

TEST(RelationFinders, MoveTheCursorPastTheHit) {
  const Words tokens = {"resistor", "near", "capacitor"};
  TokenCursor c{tokens};
  EXPECT_TRUE(find_near_operator(c));
  EXPECT_EQ(c.pos, 2u);
  EXPECT_FALSE(find_near_operator(c));
  EXPECT_EQ(c.pos, 3u);

  const Words nearby = {"nearby", "Near"};
  TokenCursor n{nearby};
  EXPECT_FALSE(find_near_operator(n));

  const Words rel = {"effect", "of", "x", "on", "y", "and", "z"};
  TokenCursor r{rel, 2};
  EXPECT_EQ(find_on_word(r), 1u);
  EXPECT_EQ(r.pos, 4u);
  EXPECT_EQ(find_and_operator(r), 1u);
  EXPECT_EQ(find_and_operator(r), std::nullopt);
  EXPECT_EQ(r.pos, rel.size());
}

TEST(FindVersusToken, SkipsTheVoltSymbol) {
  const Words tokens = {"v", "vs"};
  TokenCursor c{tokens};
  EXPECT_EQ(find_versus_token(c, Words{"V", "vs"}, 0), 1u);
  TokenCursor d{tokens};
  EXPECT_EQ(find_versus_token(d, Words{"v", "vs"}, 0), 0u);

  const Words q = {"5", "v", "vs", "12", "v"};
  TokenCursor e{q};
  EXPECT_EQ(find_versus_token(e, Words{"5", "V", "vs", "12", "V"}, 0), 2u);
  EXPECT_FALSE(count_until_versus_token(e, Words{"5", "V", "vs", "12", "V"}, 2));

  for (const char* yes : {"vs.", "v.", "versus...", "versus"}) {
    const Words t = {yes};
    TokenCursor y{t};
    EXPECT_EQ(find_versus_token(y, t, 0), 0u) << yes;
  }
  for (const char* no : {"vs2", "versa", "...", ""}) {
    const Words t = {no};
    TokenCursor y{t};
    EXPECT_EQ(find_versus_token(y, t, 0), std::nullopt) << no;
  }
  const Words three = {"a", "vs", "b", "vs", "c"};
  TokenCursor t{three};
  EXPECT_EQ(find_versus_token(t, three, 0), 1u);
  EXPECT_TRUE(count_until_versus_token(t, three, 1));
}

TEST(StripArticles, OneToFourWordsRemain) {
  EXPECT_EQ(strip_articles(Words{"the", "a", "an"}), std::nullopt);
  EXPECT_EQ(strip_articles(Words{"b", "c", "d", "e", "f"}), std::nullopt);
  EXPECT_EQ(strip_articles(Words{"an", "ideal", "op", "amp"}), (Words{"ideal", "op", "amp"}));
  EXPECT_EQ(strip_articles(Words{"the", "gain", "of", "an", "amplifier"}),
            (Words{"gain", "of", "amplifier"}));
}

TEST(MakeTermPrefixKey, FiveFoldedLettersOrDigits) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab", "ab"},
      {"\u00D6lwanne", "olwan"},
      {"---", ""},
      {"Transistors", "trans"},
      {"transistor", "trans"},
      {"e-mail", "email"},
      {"\u03AC\u03B2\u03B3\u03B4\u03B5\u03B6", "\u03AC\u03B2\u03B3\u03B4\u03B5"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(make_term_prefix_key(in), out) << in;
}

TEST(ShouldSearchByMeaning, PlainMultiWordQueriesOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"low noise amplifier", true},
      {"amplifier", false},
      {"amp -noise", false},
      {"\"low noise\"", false},
      {"a OR b", false},
      {"\u6771\u4EAC", true},
      {"\u6771", false},
      {"\u6771\u4EACabc", false},
      {"", false},
      {"gain < 5V", false},
      {"file:x gain", false},
      {"-- !!", false},
  };
  for (const auto& [q, yes] : cases) EXPECT_EQ(should_search_by_meaning(q), yes) << q;
}

}  // namespace
}  // namespace vorn::query
