#pragma once
// Steps over lists that search and the OCR page writer apply element by element.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/protocol/records.h"
#include "core/unicode/unicode.h"

namespace vorn::text {

// Each group of words as one quoted full-text phrase. A double quote inside a word is doubled,
// the full-text engine's escape, so a word can never end the phrase early or add operators.
std::vector<std::string> join_word_groups(std::span<const std::vector<std::string>> groups);

// The full lower-case form of each token's `text`, in order.
template <typename Token>
std::vector<std::string> lowercase_token_texts(std::span<const Token> tokens) {
  std::vector<std::string> out;
  out.reserve(tokens.size());
  for (const Token& t : tokens) out.push_back(unicode::to_lower(t.text));
  return out;
}

// Walks the sentences of a page for the passages the reranker scores.
struct RerankSentenceCursor {
  std::span<const std::string_view> sentences;
  std::size_t position = 0;
  std::size_t remaining = 12;  // passages still allowed from this page
};

// The next sentence long enough to be a passage (four or more words, or more than five CJK
// characters), cleaned of zero-width spaces and runs of white space; none at the end.
std::optional<std::string> next_rerank_sentence(RerankSentenceCursor& cursor);

// Lower-cased words of at least two letters or digits that a page's stored text already holds.
using KnownWords = std::unordered_set<std::string>;

// Adds the words of `text` (runs of letters or digits, at least two long, lower-cased).
void add_known_words(std::string_view text, KnownWords& known);

struct WordBoxCursor {
  std::span<const protocol::OcrWordBox> boxes;
  std::size_t position = 0;
};

// The next recognised box that adds words the page does not hold yet: at least three letters
// or digits, and fewer than 80 % of its words known. None at the end of the list.
std::optional<protocol::OcrWordBox> next_new_word_box(WordBoxCursor& cursor,
                                                      const KnownWords& known);

}  // namespace vorn::text
