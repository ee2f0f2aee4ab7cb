#pragma once
// Term planning: a parsed query becomes an ordered list of search terms, each with every form
// under which it may occur in the index, and the terms render as FTS5 MATCH clauses. Every term
// is written as a quoted FTS5 phrase, so no user text can act as FTS5 syntax.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/parse.h"
#include "core/query/search_request.h"

namespace vorn::query {

struct PlannedTerm {
  // Each form as its index tokens; the form as typed comes first.
  std::vector<std::vector<std::string>> alternatives;
  // The display texts of the same forms.
  std::vector<std::string> texts;
  bool is_phrase = false;
  bool open_phrase = false;  // a quoted phrase whose closing quote is missing
  bool exact_forms = false;  // only plain words are expanded from the index vocabulary
  bool facet_word = false;   // names an intent the request asks for with "facet:<intent>"
  bool or_with_previous = false;
  // The form that joins a hyphenated word ("selfcontained" for "self-contained"), as a page
  // whose line broke the word at its hyphen may hold it: a whole word, never a prefix. Its index
  // in `alternatives`, or none.
  std::optional<std::size_t> joined_form;
};

// The section or kind a word names ("tables" -> "table", "dimensions" -> "drawing"), or none.
std::optional<std::string_view> classify_intent_word(std::string_view word);

// The most terms a plan holds; longer queries keep their first distinct terms, whole OR runs.
inline constexpr std::size_t kMaxPlannedTerms = 32;
// A term joins at most five words: the distinct pieces a query is read to cover a full plan.
static_assert(kMaxDistinctQueryPieces > 5 * kMaxPlannedTerms);

// The most index tokens a form holds; a longer word or phrase ("a-a-a-…" pasted, a quoted page)
// is looked for by its first kMaxFormTokens tokens, which every page holding it holds too.
inline constexpr std::size_t kMaxFormTokens = 32;

// Terms that repeat an earlier term between ANDs are left out, at most kMaxPlannedTerms terms are
// planned, and each form holds at most kMaxFormTokens tokens.
std::vector<PlannedTerm> plan_query_terms(const ParsedQuery& query,
                                          std::span<const TermGroup> term_groups,
                                          std::span<const std::string> hints);

// Runs of terms joined by OR; together they cover the plan in order.
std::vector<std::span<const PlannedTerm>> group_term_runs(std::span<const PlannedTerm> plan);

// The star rule is the request's mode: 0 stars last tokens of 2+ characters, 2 of 3+, 1 and 3
// never.
bool star_rule_grants(std::uint8_t star_rule, std::size_t chars);
// Whether the last token of the term's form `form` matches as a prefix under the star rule:
// never in a closed phrase, in the joined form of a hyphenated word or for a token of CJK
// characters.
bool form_takes_prefix(const PlannedTerm& term, std::size_t form, std::uint8_t star_rule);
std::string build_fts_term_clause(const PlannedTerm& term, std::uint8_t star_rule);
// The clause as a ranked pass matches the term: each form read as a prefix also stands as the
// whole word. It matches the same pages, and the rank counts the word itself once more, so that
// the pages that write the word typed come before those that write only longer words beginning
// with it ("orient" before "orientation").
std::string build_ranked_term_clause(const PlannedTerm& term, std::uint8_t star_rule);

// The exclusions of the query as one expression for use after NOT, or none.
std::optional<std::string> build_fts_match(const ParsedQuery& query, std::uint8_t star_rule);

// The column set of a full-text expression: all searched columns, or (`text_only`) the text
// columns only.
std::string_view fts_column_set(std::uint8_t column_scope, bool file_names, bool text_only = false);
// The same sets less the section path and the running headers: the columns that hold the page's
// own words. Equal to fts_column_set in an index without those columns.
std::string_view fts_own_column_set(std::uint8_t column_scope, bool file_names,
                                    bool text_only = false);

// The full-text expression of a keyword search over `plan`: in the any-word mode (2) the terms
// joined with OR, less those marked in `left_out`; otherwise the terms of each OR run joined with
// OR (in brackets when the run stands beside other runs) and the runs with AND. The query's
// exclusions follow after NOT. A plan with a facet word scopes each term to its own columns
// (`text_columns` for the facet word); otherwise the whole expression is scoped to `columns`.
// With `every_term` the any-word mode joins its terms as the other modes do.
std::string build_keyword_match(const ParsedQuery& query, std::span<const PlannedTerm> plan,
                                std::uint8_t mode, std::string_view columns,
                                std::string_view text_columns, const std::vector<bool>& left_out,
                                bool every_term = false);

// Text as one FTS5 string: in double quotes, inner double quotes doubled.
std::string quote_fts_phrase(std::string_view text);

}  // namespace vorn::query
