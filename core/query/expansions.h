#pragma once
// Readings that smart search adds to a query: acronyms and their spelled-out forms (both ways),
// intents such as figures or methods sections, and singular or plural variants that the index
// holds. Each reading the user sees is one explanation line that can be dismissed.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/parse.h"
#include "core/query/search_request.h"

namespace vorn::query {

struct ExplanationLine {
  std::string key;  // what a dismissal puts into the request's dismissed keys
  std::string text;
  std::string_view heading;  // "Also", "Looks for" or "Near"
};

inline constexpr std::string_view kHeadingAlso = "Also";
inline constexpr std::string_view kHeadingLooksFor = "Looks for";
inline constexpr std::string_view kHeadingNear = "Near";

// True when a dismissed "also:" key lists `text` among its '|'-separated alternatives.
bool is_listed_in_also_line(std::span<const std::string> dismissed_keys, std::string_view text);

// Acronyms to spelled-out forms, then spelled-out runs to acronyms, sorted by first word; empty
// when the index has no acronym table.
db::DbResult<std::vector<TermGroup>> find_term_expansions(
    db::Connection& conn, const ParsedQuery& parsed, std::span<const std::string> dismissed_keys);

// One "Also" line per group of alternatives sharing a five-character stem; every alternative
// text joins `alternative_terms` once (ASCII case ignored).
void build_also_lines(std::span<const TermGroup> expansions, std::vector<ExplanationLine>& lines,
                      std::vector<std::string>& alternative_terms);

// Appends `term` unless an equal text (ASCII case ignored) is already listed.
void add_alternative_term(std::vector<std::string>& alternative_terms, std::string_view term);

std::vector<ExplanationLine> build_looks_for_lines(std::span<const SpannedText> words,
                                                   std::span<const std::string> dismissed_keys);

// The label of an intent word on its "Looks for" line.
std::string_view intent_label(std::string_view intent);

// Singular and plural variants that the index vocabulary holds, for the words outside the given
// expansions.
db::DbResult<std::vector<TermGroup>> check_terms_in_vocab(db::Connection& conn,
                                                          std::span<const SpannedText> words,
                                                          std::span<const TermGroup> expansions);

}  // namespace vorn::query
