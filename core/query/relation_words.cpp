#include "core/query/relation_words.h"

#include "core/query/parse.h"
#include "core/query/words.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

std::optional<std::size_t> find_word(TokenCursor& cursor, std::string_view word) {
  const std::size_t from = cursor.pos;
  while (cursor.pos < cursor.tokens.size()) {
    const bool hit = cursor.tokens[cursor.pos] == word;
    ++cursor.pos;
    if (hit) return cursor.pos - 1 - from;
  }
  return std::nullopt;
}

bool is_versus_token(std::string_view token) {
  while (!token.empty() && token.back() == '.') token.remove_suffix(1);
  return token == "v" || token == "vs" || token == "versus";
}

std::optional<std::size_t> next_versus(TokenCursor& cursor,
                                       std::span<const std::string> typed_words,
                                       std::size_t position) {
  const std::size_t from = cursor.pos;
  while (cursor.pos < cursor.tokens.size()) {
    const std::size_t at = position + (cursor.pos - from);
    const std::string& token = cursor.tokens[cursor.pos];
    ++cursor.pos;
    // In "5 V vs 12 V" the V after a number is the volt.
    if (at < typed_words.size() && typed_words[at] == "V") continue;
    if (is_versus_token(token)) return at;
  }
  return std::nullopt;
}

bool is_article(std::string_view w) { return w == "a" || w == "an" || w == "the"; }

}  // namespace

bool find_near_operator(TokenCursor& cursor) { return find_word(cursor, "near").has_value(); }

std::optional<std::size_t> find_and_operator(TokenCursor& cursor) {
  return find_word(cursor, "and");
}

std::optional<std::size_t> find_on_word(TokenCursor& cursor) { return find_word(cursor, "on"); }

std::optional<std::size_t> find_versus_token(TokenCursor& cursor,
                                             std::span<const std::string> typed_words,
                                             std::size_t position) {
  return next_versus(cursor, typed_words, position);
}

bool count_until_versus_token(TokenCursor& cursor, std::span<const std::string> typed_words,
                              std::size_t position) {
  return next_versus(cursor, typed_words, position + 1).has_value();
}

std::optional<std::vector<std::string>> strip_articles(std::span<const std::string> words) {
  std::vector<std::string> kept;
  for (const auto& w : words) {
    if (!is_article(w)) kept.push_back(w);
  }
  if (kept.empty() || kept.size() > 4) return std::nullopt;
  return kept;
}

std::string make_term_prefix_key(std::string_view text) {
  const std::string folded = fold_case_and_diacritics(text);
  std::string key;
  int kept = 0;
  for (std::size_t i = 0; i < folded.size() && kept < 5;) {
    const std::size_t start = i;
    const char32_t c = unicode::decode_utf8(folded, i);
    const bool ascii_alnum =
        (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    const bool combining_mark = c >= 0x0300 && c <= 0x036F;
    if (ascii_alnum || (c >= 0x80 && !combining_mark && unicode::is_alphanumeric(c))) {
      key.append(folded, start, i - start);
      ++kept;
    }
  }
  return key;
}

bool should_search_by_meaning(std::string_view query) {
  const ParsedQuery parsed = parse_query(query);
  if (!parsed.phrases.empty() || !parsed.excluded_words.empty() ||
      !parsed.excluded_phrases.empty() || !parsed.ranges.empty() || !parsed.notices.empty() ||
      !parsed.file_filters.empty() || !parsed.author_filters.empty() || !parsed.or_spans.empty()) {
    return false;
  }
  const auto groups = split_on_whitespace(query);
  if (groups.empty()) return false;
  if (groups.size() >= 2) return true;
  const auto& tokens = groups.front();
  if (tokens.size() < 2) return false;
  for (const auto& t : tokens) {
    if (!is_all_cjk(t)) return false;
  }
  return true;
}

}  // namespace vorn::query
