#include "core/text/list_steps.h"

#include <gtest/gtest.h>

namespace vorn::text {
namespace {

TEST(ListSteps, WordGroupsBecomeQuotedPhrases) {
  const std::vector<std::vector<std::string>> groups = {
      {"power", "supply"}, {"gain"}, {}, {"a\"b"}};
  EXPECT_EQ(join_word_groups(groups),
            (std::vector<std::string>{"\"power supply\"", "\"gain\"", "\"\"", "\"a\"\"b\""}));
}

TEST(ListSteps, LowercaseTokenTexts) {
  struct Token {
    std::string text;
  };
  const std::vector<Token> tokens = {{"Effect"}, {"\u00C4RZTE"}};
  EXPECT_EQ(lowercase_token_texts(std::span<const Token>(tokens)),
            (std::vector<std::string>{"effect", "\u00E4rzte"}));
}

std::vector<std::string> passages(const std::vector<std::string_view>& sentences) {
  RerankSentenceCursor cursor{sentences};
  std::vector<std::string> out;
  while (auto p = next_rerank_sentence(cursor)) out.push_back(*p);
  return out;
}

TEST(ListSteps, RerankPassages) {
  const std::string six_cjk = "\u4E2D\u6587\u6587\u672C\u68C0\u7D22";
  const std::string five_cjk = "\u4E2D\u6587\u6587\u672C\u68C0";
  const std::vector<std::string_view> sentences = {" Gain  falls\u200B with temperature ",
                                                   "Gain falls fast", six_cjk, five_cjk};
  EXPECT_EQ(passages(sentences),
            (std::vector<std::string>{"Gain falls with temperature", six_cjk}));

  std::vector<std::string> many(15, "one two three four");
  many[0] = "zero one two three";
  const std::vector<std::string_view> views(many.begin(), many.end());
  const auto kept = passages(views);
  EXPECT_EQ(kept.size(), 12u);
  EXPECT_EQ(kept.front(), "zero one two three");
}

TEST(ListSteps, NewWordBoxes) {
  KnownWords known;
  add_known_words("Gain, CURVE! a", known);
  EXPECT_EQ(known, (KnownWords{"gain", "curve"}));
  const std::vector<protocol::OcrWordBox> boxes = {{"Gain curve", {0, 0, 1, 1}},
                                                   {"Gain curve 25 kHz", {0.1f, 0, 1, 1}},
                                                   {"Gain", {}},
                                                   {"a b c", {}},
                                                   {"12", {}},
                                                   {"new words", {}}};
  WordBoxCursor cursor{boxes};
  std::vector<std::string> kept;
  while (auto box = next_new_word_box(cursor, known)) {
    kept.push_back(box->text);
    if (box->text == "Gain curve 25 kHz") {
      EXPECT_EQ(box->rect, boxes[1].rect);
    }
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"Gain curve 25 kHz", "new words"}));
}

}  // namespace
}  // namespace vorn::text
