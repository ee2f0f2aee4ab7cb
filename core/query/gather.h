#pragma once
// Keyword hit gathering: one keyword search of a request. It picks the kind of search the parsed
// query asks for (planned terms, vocabulary expansion, a value range alone, or a file listing),
// builds its full-text expression and runs it.
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/plan.h"
#include "core/query/ranked.h"
#include "core/query/search_hit.h"
#include "core/query/search_request.h"
#include "core/query/term_stats.h"

namespace vorn::query {

// Runs inside the caller's read transaction; `query` is the reading of `request.query` and
// `cache` are shared by the sub-searches of a search.
db::DbResult<std::vector<SearchHit>> gather_keyword_hits(db::Connection& conn,
                                                         const SearchRequest& request,
                                                         const QueryReading& query,
                                                         TermFrequencyCache& cache);

// Whether some page of the index holds a form of the term in `columns` (a column set of
// fts_column_set), read as a search of `mode` reads it.
db::DbResult<bool> index_holds_term(db::Connection& conn, const PlannedTerm& term,
                                    std::uint8_t mode, std::string_view columns);

// A single keyword search of the request's query with its own term statistics.
db::DbResult<std::vector<SearchHit>> search_keyword_hits(db::Connection& conn,
                                                         const SearchRequest& request);

}  // namespace vorn::query
