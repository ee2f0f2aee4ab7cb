#pragma once
// What searches read from the index vocabulary (page counts of terms and prefixes, the terms
// under a start character), kept with the connection from one search to the next. Reading the
// vocabulary table counts the pages of every term it passes, which costs far more than the
// lookup itself; the kept values are dropped as soon as the database may have changed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"

namespace vorn::query {

struct VocabularyCache {
  // A term's page count, or none when the vocabulary does not hold the term.
  std::unordered_map<std::string, std::optional<std::int64_t>> terms;
  // The largest page count among the terms that start with a prefix, 0 when there are none.
  std::unordered_map<std::string, std::int64_t> prefixes;
  std::optional<std::int64_t> page_count;
  // Every term that starts with a character, with its page count, in the vocabulary's order.
  std::unordered_map<char32_t, std::vector<std::pair<std::string, std::int64_t>>> by_start;
};

// The connection's kept vocabulary, emptied first when anything was committed to the database,
// by this connection or another, or the schema changed since it was last checked.
db::DbResult<VocabularyCache*> get_vocabulary_cache(db::Connection& conn);

// The terms starting with `c` (a valid character below U+10FFFF and not U+D7FF) whose length,
// counted as SQLite's length() counts it, lies in [low, high], read once per kept vocabulary.
// Calls `take(term, pages)` for every row of a bound statement that selects a vocabulary term and
// its page count.
db::DbResult<void> read_term_rows(db::Statement& stmt,
                                  const std::function<void(std::string, std::int64_t)>& take);

db::DbResult<std::vector<std::pair<std::string, std::int64_t>>> list_terms_starting_with(
    db::Connection& conn, VocabularyCache& cache, char32_t c, std::int64_t low, std::int64_t high);

}  // namespace vorn::query
