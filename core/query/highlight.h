#pragma once
// Highlight terms: the planned terms of a query in the form in which page text is matched
// against them (folded words, the last one possibly a prefix), shared by snippets, previews and
// term statistics.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/plan.h"
#include "core/worker/records.h"

namespace vorn::query {

struct HighlightWord {
  std::string text;  // folded with fold_case_and_diacritics
  bool prefix = false;
};

// One alternative of a planned term.
struct HighlightTerm {
  // The words in order; a text word matches a slot when it matches any word of the slot.
  std::vector<std::vector<HighlightWord>> words;
  std::string label;        // the planned term's first text, unfolded
  std::uint64_t group = 0;  // terms of one OR run share a number
  float weight = 1.0f;
  bool in_sequence = true;
  bool join_span = false;  // one pair of highlight markers around a matched run of words
};

// The prefix policy is the star rule of build_fts_term_clause, so that highlights and match
// expressions agree on which last words are prefixes.
std::vector<HighlightTerm> collect_highlight_terms(std::span<const PlannedTerm> planned,
                                                   std::uint8_t prefix_policy);

// Whether one word's text matches a term: whole word for exact or one-character terms,
// prefix otherwise (CJK terms always by prefix).
bool match_term_at_word_boundary(std::string_view text, std::string_view term, bool match_case,
                                 bool exact);

// The text without white space and without surrounding quotes, brackets and punctuation.
std::string compact_for_match(std::string_view text, bool match_case);

// The boxes taking part in a match of any term, in list order, each once; a term of several
// words matches a run of consecutive boxes.
std::vector<const worker::OcrWordBox*> find_highlight_ranges(
    const std::vector<worker::OcrWordBox>& words, const std::vector<std::string>& terms,
    bool match_case, bool exact);

}  // namespace vorn::query
