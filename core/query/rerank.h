#pragma once
// The core side of reranking: the passages the cross-encoder scores for the best hits, folding
// its scores back into the hit order, and the candidate sentences from which a meaning hit
// without a marked word gets a snippet closer to the query.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/search_hit.h"

namespace vorn::query {

// Chosen hits (ascending indices into the hit list) and one passage per chosen hit.
struct RerankPassages {
  std::vector<std::size_t> indices;
  std::vector<std::string> passages;
};

// Chooses up to `max_hits` hits that are not weaker, from at most `max_files` files, and builds
// for each its file name, caption and heading lines, and the page window with most query words.
// Fewer than two chosen hits give nothing to rerank (two empty lists).
db::DbResult<RerankPassages> load_rerank_passages(db::Connection& conn, std::string_view query_text,
                                                  std::span<const SearchHit> hits,
                                                  std::size_t max_files, std::size_t max_hits);

// Adds score × weight to each chosen hit's score and reorders the chosen hits among the places
// they hold. Mismatched lengths, fewer than two scores, or indices that are not ascending
// positions of `hits` leave the list as it is.
void apply_rerank_order(std::vector<SearchHit>& hits, std::span<const std::size_t> indices,
                        std::span<const float> scores, float weight, bool short_query);

// Sentences of the matched chunk of up to five meaning hits whose snippet has no marked word.
struct SnippetCandidates {
  std::size_t hit_index = 0;
  std::vector<std::string> sentences;  // 1 to 12
};
db::DbResult<std::vector<SnippetCandidates>> load_rerank_page_texts(
    db::Connection& conn, std::span<const SearchHit> hits);

// The distinct lower-cased query words of at least two characters, with CJK runs as bigrams.
std::vector<std::string> build_rerank_terms(std::string_view query_text);

// (terms present, occurrences in all, window count − window index) of one page window.
using WindowScore = std::tuple<std::size_t, std::size_t, std::size_t>;
WindowScore score_passage_window(std::string_view text, std::span<const std::string> terms,
                                 std::size_t window_count, std::size_t window_index,
                                 std::pair<std::size_t, std::size_t> window);

// Up to eight distinct caption and heading lines of a page text, in page order.
std::vector<std::string> collect_heading_lines(std::string_view text);

}  // namespace vorn::query
