#pragma once
// Term weights from the index vocabulary: a rarer term weighs more. Smart search uses them to
// rank its sub-searches and to name the most specific term of a query.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/db/sqlite.h"
#include "core/query/highlight.h"
#include "core/query/search_request.h"

namespace vorn::query {

// Document frequencies already read, kept by the caller across the queries of one search.
struct TermFrequencyCache {
  std::optional<std::int64_t> page_count;
  std::unordered_map<std::string, std::int64_t> whole_words;
  std::unordered_map<std::string, std::int64_t> prefixes;
};

// Sets each term's weight to max(ln((N + 1) / (df + 0.5)), 0.1), N the number of pages and df
// the smallest document frequency among the term's words.
db::DbResult<void> load_term_doc_frequencies(db::Connection& conn, std::span<HighlightTerm> terms,
                                             TermFrequencyCache& cache);

// The label of the planned query's term with the greatest weight (the later one among equals),
// or none for a query without terms.
db::DbResult<std::optional<std::string>> collect_term_stats(db::Connection& conn,
                                                            std::span<const PlannedTerm> planned,
                                                            TermFrequencyCache& cache);

}  // namespace vorn::query
