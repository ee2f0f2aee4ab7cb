#pragma once
// Which optional columns the index's full-text table has and which intents (figures, tables,
// methods sections...) the query expresses: the one record every keyword search, the near search
// and the figure lookup start from.
#include <span>
#include <string>

#include "core/db/sqlite.h"
#include "core/query/parse.h"
#include "core/query/ranked.h"

namespace vorn::query {

// Intents of the first three distinct intent words, less those whose "facet:" key the user
// dismissed.
db::DbResult<IntentPlan> plan_intent_columns(db::Connection& conn,
                                             std::span<const SpannedText> words,
                                             std::span<const std::string> dismissed_keys);

// The first three distinct intents of the words, in order of first appearance.
std::vector<std::string> first_three_intents(std::span<const SpannedText> words);

}  // namespace vorn::query
