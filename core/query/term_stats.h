#pragma once
// Term weights from the index vocabulary: a term weighs as much as its rarest word, an inverse
// document frequency over the pages of the index.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "core/db/sqlite.h"
#include "core/query/highlight.h"
#include "core/query/search_request.h"

namespace vorn::query {

// Owned by one search and shared by its keyword passes, so each count is read at most once.
struct TermFrequencyCache {
  std::optional<std::int64_t> page_count;                     // largest pages_meta rowid
  std::map<std::pair<std::string, bool>, std::int64_t> docs;  // (word, prefix) -> pages
};

// Sets every term's weight to max(ln((N + 1) / (df + 0.5)), 0.1).
db::DbResult<void> load_term_doc_frequencies(db::Connection& conn, std::span<HighlightTerm> terms,
                                             TermFrequencyCache& cache);

// The label of the request's most specific term: the highlight term of the greatest weight, the
// later one among equals; none when the query has no term.
db::DbResult<std::optional<std::string>> collect_term_stats(db::Connection& conn,
                                                            const SearchRequest& request,
                                                            TermFrequencyCache& cache);

}  // namespace vorn::query
