#include "core/query/intent_columns.h"

#include <algorithm>

#include "core/query/plan.h"

namespace vorn::query {

std::vector<std::string> first_three_intents(std::span<const SpannedText> words) {
  std::vector<std::string> intents;
  for (const auto& w : words) {
    if (intents.size() == 3) break;
    const auto intent = classify_intent_word(w.text);
    if (!intent) continue;
    if (std::find(intents.begin(), intents.end(), *intent) == intents.end()) {
      intents.emplace_back(*intent);
    }
  }
  return intents;
}

db::DbResult<IntentPlan> plan_intent_columns(db::Connection& conn,
                                             std::span<const SpannedText> words,
                                             std::span<const std::string> dismissed_keys) {
  IntentPlan plan;
  auto scope = probe_column_scope(conn);
  if (!scope) return db::fail(scope.error());
  plan.column_scope = *scope;
  for (auto& intent : first_three_intents(words)) {
    const std::string key = "facet:" + intent;
    if (std::find(dismissed_keys.begin(), dismissed_keys.end(), key) != dismissed_keys.end()) {
      continue;
    }
    plan.intents.push_back(std::move(intent));
  }
  return plan;
}

}  // namespace vorn::query
