#pragma once
// Search by meaning: the query's embedding against every chunk vector of its model, the best
// chunk of each page, the best pages as search hits, and for each hit the sentence of its chunk
// that holds most of the query's words.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/files.h"
#include "core/query/search_hit.h"
#include "core/query/vector_store.h"

namespace vorn::query {

// A page found by meaning, before its hit row is read.
struct SemanticPage {
  std::int64_t page_rowid = 0;
  float score = 0.0f;
  std::string snippet;
};

// The best `limit` pages for the query vector (kStoreDimension floats from the model `model_id`),
// best first, within the request's filters and the file: and author: words of `parsed`, the
// search's reading of `query_text`. Refreshes `store`, which the caller holds locked. A vector of
// another length or a limit of 0 gives no hits and touches nothing.
db::DbResult<std::vector<SearchHit>> search_by_meaning(
    db::Connection& conn, VectorStore& store, std::string_view model_id,
    std::span<const float> query_vector, std::string_view query_text, const ParsedQuery& parsed,
    const SearchFilters& filters, std::size_t limit);

// One hit per page that still exists, in the given order.
db::DbResult<std::vector<SearchHit>> load_semantic_hit_rows(db::Connection& conn,
                                                            std::span<const SemanticPage> pages);

// The folded query tokens that mark words in a meaning hit's snippet: tokens of more than two
// characters, or made of CJK characters only. Repeats stay.
std::vector<std::string> build_meaning_highlight_terms(std::string_view query_text);

// A sentence with every word that begins with a term between the highlight markers, and the
// number of term entries found in it.
struct MarkedSentence {
  std::string text;
  std::size_t terms_found = 0;
};
MarkedSentence mark_meaning_terms(std::string_view sentence, std::span<const std::string> terms);

// The snippet of a meaning hit: the sentence of the (cleaned) chunk with the most terms, then the
// highest share of letters, marked and trimmed around its first mark; empty when no sentence has
// any text.
std::string pick_meaning_snippet(std::string_view chunk, std::span<const std::string> terms);

}  // namespace vorn::query
