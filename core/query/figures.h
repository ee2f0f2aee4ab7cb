#pragma once
// Figure lookup: the figure or table of a result page that best matches the query, attached to
// its hit with the caption as the page's heading.
#include <cstddef>
#include <span>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/highlight.h"
#include "core/query/ranked.h"
#include "core/query/search_hit.h"

namespace vorn::query {

// Looks at the first `count` hits only; one statement per hit.
db::DbResult<void> find_figure_hits(db::Connection& conn, std::vector<SearchHit>& hits,
                                    std::size_t count, std::span<const HighlightTerm> terms,
                                    const IntentPlan& plan);

}  // namespace vorn::query
