#pragma once
// Relation and comparison queries ("effect of humidity on drift", "copper vs aluminium"): the
// two sides of the question, and the near search for pages where both occur close together.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/parse.h"
#include "core/query/ranked.h"
#include "core/query/search_hit.h"
#include "core/query/search_request.h"
#include "core/query/term_stats.h"

namespace vorn::query {

// Two lists of 1 to 4 lower-case words without articles.
using RelationSides = std::pair<std::vector<std::string>, std::vector<std::string>>;

std::optional<RelationSides> split_relation_query(const ParsedQuery& parsed);

// The text of the "Near" line: each side's words joined by spaces, " ↔ " between the sides.
std::string describe_near_sides(const RelationSides& sides);

// The full-text expression of the near search, or none when a side has no index tokens.
std::optional<std::string> build_near_expression(const RelationSides& sides,
                                                 std::uint8_t column_scope, bool file_names);

// Pages where both sides occur within 40 tokens of each other, ranked as keyword hits.
db::DbResult<std::vector<SearchHit>> expand_near_scopes(db::Connection& conn,
                                                        const SearchRequest& request,
                                                        const QueryReading& query,
                                                        const RelationSides& sides,
                                                        TermFrequencyCache& cache);

}  // namespace vorn::query
