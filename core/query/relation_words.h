#pragma once
// Building blocks with which smart search reads a query as a question: the words "near", "and"
// and "on", comparisons ("a vs b"), articles, a short stem key for comparing words, and the test
// whether a query is worth a search by meaning.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::query {

// A position in a list of lower-cased query words. A finder starts at `pos` and leaves it just
// after the word it finds, or at the end of the list when it finds none.
struct TokenCursor {
  std::span<const std::string> tokens;
  std::size_t pos = 0;
};

bool find_near_operator(TokenCursor& cursor);

// Positions counted from where the cursor stood.
std::optional<std::size_t> find_and_operator(TokenCursor& cursor);
std::optional<std::size_t> find_on_word(TokenCursor& cursor);

// The list position of the first versus word ("v", "vs", "versus", trailing full stops
// ignored) at or after the cursor. `position` is the list position of the cursor's first token;
// `typed_words` are the same words as typed, so that the unit "V" is never taken for "versus".
std::optional<std::size_t> find_versus_token(TokenCursor& cursor,
                                             std::span<const std::string> typed_words,
                                             std::size_t position);

// True when another versus word follows; the cursor stands after a versus word at `position`.
bool count_until_versus_token(TokenCursor& cursor, std::span<const std::string> typed_words,
                              std::size_t position);

// The words without "a", "an" and "the"; none when no word or more than four words remain.
std::optional<std::vector<std::string>> strip_articles(std::span<const std::string> words);

// The first five letters and digits of the folded text: words with one key share a stem.
std::string make_term_prefix_key(std::string_view text);

// True for queries of plain words worth an embedding: two or more words, or one run of two or
// more CJK characters.
bool should_search_by_meaning(std::string_view query);

}  // namespace vorn::query
