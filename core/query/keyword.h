#pragma once
// Keyword search: a planned query carried to the ranked page query, in batches, and the
// spelling-tolerant pass that widens every plain word to the forms the index vocabulary holds.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/highlight.h"
#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/query/ranked.h"
#include "core/query/search_hit.h"
#include "core/query/search_request.h"
#include "core/query/term_stats.h"

namespace vorn::query {

// Every plain word replaced by its singular and plural forms and its near spellings found in
// the index vocabulary; no hits for value ranges, negative quantities or a run left empty.
db::DbResult<std::vector<SearchHit>> expand_keyword_terms(db::Connection& conn,
                                                          const SearchRequest& request,
                                                          const QueryReading& query,
                                                          const IntentPlan& plan,
                                                          TermFrequencyCache& cache);

// `planned` is the request's plan of the query (its term groups and hints).
db::DbResult<std::vector<SearchHit>> run_keyword_pass(
    db::Connection& conn, const SearchRequest& request, const QueryReading& query,
    const IntentPlan& plan, std::string match_expression, std::span<const PlannedTerm> planned,
    std::span<const std::int64_t> file_ids, TermFrequencyCache& cache);

// Reads ranked batches until `request.limit` hits, the last batch or 20 batches.
db::DbResult<std::vector<SearchHit>> run_ranked_query(
    db::Connection& conn, const SearchRequest& request, const QueryReading& query,
    std::span<const PlannedTerm> planned, const IntentPlan& plan, std::string_view match_expression,
    std::span<const HighlightTerm> terms, std::span<const std::int64_t> file_ids);

// True when the text holds one of the terms as a word with a minus sign (hyphen-minus, U+2212
// or an en dash) right before it, the sign not glued to a preceding letter or digit.
bool find_term_in_text(std::string_view text, std::span<const std::string> terms, bool match_case);

// The optimal string alignment distance over characters.
std::size_t osa_distance(std::u32string_view a, std::u32string_view b);

}  // namespace vorn::query
