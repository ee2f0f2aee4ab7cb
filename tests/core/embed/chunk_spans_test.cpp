#include "core/embed/chunk_spans.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::embed {
namespace {

std::vector<std::string> chunk_texts(const std::string& text) {
  std::vector<std::string> out;
  for (const ChunkSpan& s : split_chunk_spans(text))
    out.push_back(text.substr(s.start, s.end - s.start));
  return out;
}

// "w0 w1 ... w{n-1}" with the byte span of each word.
std::string numbered_words(std::size_t n, std::vector<ChunkSpan>& spans) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) text += ' ';
    const std::size_t start = text.size();
    text += "w" + std::to_string(i);
    spans.push_back({start, text.size()});
  }
  return text;
}

TEST(ChunkSpans, FewerThanThreeWordsGiveNoChunks) {
  for (const char* text : {"", "   \t\n", "one", " one two ", "a\u200Bb"}) {
    EXPECT_TRUE(split_chunk_spans(text).empty()) << text;
  }
}

TEST(ChunkSpans, ChunkRunsFromFirstWordToLastWithoutOuterSeparators) {
  EXPECT_EQ(chunk_texts("  alpha beta gamma \n"), std::vector<std::string>{"alpha beta gamma"});
  // Punctuation stays with its word; U+200B and U+3000 separate; CJK characters stand alone.
  EXPECT_EQ(chunk_texts("end. Next"), std::vector<std::string>{});
  EXPECT_EQ(chunk_texts("end. Next x"), std::vector<std::string>{"end. Next x"});
  EXPECT_EQ(chunk_texts("a\u200Bb\u3000c"), std::vector<std::string>{"a\u200Bb\u3000c"});
  EXPECT_EQ(chunk_texts("abc\u4E2D"), std::vector<std::string>{});
  EXPECT_EQ(chunk_texts(" abc\u4E2D\u6587 "), std::vector<std::string>{"abc\u4E2D\u6587"});
}

TEST(ChunkSpans, WindowsOf160WordsAdvanceBy128) {
  struct Case {
    std::size_t words;
    std::vector<std::pair<std::size_t, std::size_t>> chunks;  // first and last word
  };
  const Case cases[] = {
      {3, {{0, 2}}},
      {160, {{0, 159}}},
      {161, {{0, 159}, {128, 160}}},
      {288, {{0, 159}, {128, 287}}},
      {289, {{0, 159}, {128, 287}, {256, 288}}},
  };
  for (const Case& c : cases) {
    std::vector<ChunkSpan> words;
    const std::string text = numbered_words(c.words, words);
    std::vector<ChunkSpan> expected;
    for (auto [first, last] : c.chunks) expected.push_back({words[first].start, words[last].end});
    EXPECT_EQ(split_chunk_spans(text), expected) << c.words << " words";
  }
}

TEST(ChunkSpans, EveryIdeographIsAWord) {
  std::string text;
  for (int i = 0; i < 500; ++i) text += "\u4E00";  // three bytes each
  const std::vector<ChunkSpan> chunks = split_chunk_spans(text);
  const std::vector<ChunkSpan> expected{
      {0, 160 * 3}, {128 * 3, 288 * 3}, {256 * 3, 416 * 3}, {384 * 3, 500 * 3}};
  EXPECT_EQ(chunks, expected);
}

}  // namespace
}  // namespace vorn::embed
