#include "core/query/near.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/query/gather.h"
#include "core/query/intent_columns.h"
#include "core/query/keyword.h"
#include "core/query/plan.h"
#include "core/query/relation_words.h"
#include "core/query/words.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

using Words = std::vector<std::string>;

bool is_one_of(std::string_view w, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), w) != set.end();
}

std::optional<RelationSides> make_sides(std::span<const std::string> a,
                                        std::span<const std::string> b) {
  auto left = strip_articles(a);
  auto right = strip_articles(b);
  if (!left || !right) return std::nullopt;
  return RelationSides{std::move(*left), std::move(*right)};
}

// "effect of A on B" and "relationship between A and B": the keyword pair opens W and the
// separator splits the rest.
std::optional<RelationSides> split_after_lead(std::span<const std::string> w,
                                              std::initializer_list<std::string_view> lead,
                                              std::string_view joiner, std::string_view separator) {
  if (w.size() < 2 || !is_one_of(w[0], lead) || w[1] != joiner) return std::nullopt;
  for (std::size_t k = 2; k < w.size(); ++k) {
    if (w[k] == separator) return make_sides(w.subspan(2, k - 2), w.subspan(k + 1));
  }
  return std::nullopt;
}

bool is_versus_word(std::string_view token) {
  while (!token.empty() && token.back() == '.') token.remove_suffix(1);
  return token == "v" || token == "vs" || token == "versus";
}

}  // namespace

std::optional<RelationSides> split_relation_query(const ParsedQuery& parsed) {
  if (!parsed.phrases.empty() || !parsed.excluded_words.empty() ||
      !parsed.excluded_phrases.empty() || !parsed.ranges.empty() || !parsed.file_filters.empty() ||
      !parsed.author_filters.empty() || !parsed.or_spans.empty()) {
    return std::nullopt;
  }
  Words typed;
  Words lower;
  for (const auto& t : parsed.terms) {
    typed.push_back(t.text);
    lower.push_back(unicode::to_lower(t.text));
  }
  if (lower.size() < 3) return std::nullopt;
  std::span<const std::string> w(lower);
  if (w.front() == "the") w = w.subspan(1);
  if (w.size() > 3) {
    if (auto s = split_after_lead(w, {"effect", "effects", "impact", "influence"}, "of", "on")) {
      return s;
    }
    if (auto s = split_after_lead(w,
                                  {"relation", "relationship", "correlation", "correlations",
                                   "association", "associations"},
                                  "between", "and")) {
      return s;
    }
    if (is_one_of(w.back(), {"correlation", "correlations", "association", "associations"})) {
      const auto before = w.first(w.size() - 1);
      const auto and_at = std::find(before.begin(), before.end(), "and");
      if (and_at != before.end() && and_at != before.begin()) {
        const std::size_t k = static_cast<std::size_t>(and_at - before.begin());
        if (auto s = make_sides(before.first(k), before.subspan(k + 1))) return s;
      }
    }
  }
  for (std::size_t k = 0; k < lower.size(); ++k) {
    // In "5 V vs 12 V" the capital V is the volt.
    if (typed[k] == "V" || !is_versus_word(lower[k])) continue;
    if (k == 0 || k + 1 == lower.size()) return std::nullopt;
    for (std::size_t j = k + 1; j < lower.size(); ++j) {
      if (typed[j] != "V" && is_versus_word(lower[j])) return std::nullopt;
    }
    const std::span<const std::string> all(lower);
    return make_sides(all.first(k), all.subspan(k + 1));
  }
  return std::nullopt;
}

std::string describe_near_sides(const RelationSides& sides) {
  auto join = [](const Words& words) {
    std::string out;
    for (const auto& w : words) {
      if (!out.empty()) out += ' ';
      out += w;
    }
    return out;
  };
  return join(sides.first) + " \u2194 " + join(sides.second);
}

std::optional<std::string> build_near_expression(const RelationSides& sides,
                                                 std::uint8_t column_scope, bool file_names) {
  auto phrase = [](const Words& words) -> std::optional<std::string> {
    Words tokens;
    for (const auto& w : words) {
      for (auto& t : tokenize_for_fts(w)) tokens.push_back(std::move(t));
    }
    if (tokens.empty()) return std::nullopt;
    std::string joined;
    for (const auto& t : tokens) {
      if (!joined.empty()) joined += ' ';
      joined += t;
    }
    std::string out = quote_fts_phrase(joined);
    const std::string& last = tokens.back();
    if (!is_whole_index_word(last) && unicode::count_code_points(last) >= 2) out += '*';
    return out;
  };
  const auto a = phrase(sides.first);
  const auto b = phrase(sides.second);
  if (!a || !b) return std::nullopt;
  return std::string(fts_column_set(column_scope, file_names)) + " : NEAR(" + *a + " " + *b +
         ", 40)";
}

db::DbResult<std::vector<SearchHit>> expand_near_scopes(db::Connection& conn,
                                                        const SearchRequest& request,
                                                        const QueryReading& query,
                                                        const RelationSides& sides,
                                                        TermFrequencyCache& cache) {
  const ParsedQuery& parsed = query.parsed;
  auto plan = plan_intent_columns(conn, parsed.terms, request.hints);
  if (!plan) return db::fail(plan.error());
  auto expression = build_near_expression(sides, plan->column_scope, request.match_file_names);
  if (!expression) return std::vector<SearchHit>{};
  const auto planned = plan_query_terms(parsed, request.term_groups, request.hints);
  return run_keyword_pass(conn, request, query, *plan, std::move(*expression), planned, {}, cache);
}

}  // namespace vorn::query
