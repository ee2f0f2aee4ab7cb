#pragma once
// Which words of a text belong to a query: the word tokeniser of every snippet and highlight,
// the highlight terms made from planned query terms, and the matchers that the result list, the
// page preview and the worker's find-in-page share so that they agree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/query/plan.h"
#include "core/query/search_request.h"
#include "core/worker/records.h"

namespace vorn::query {

struct HighlightWord {
  std::string text;  // folded with fold_case_and_diacritics
  bool prefix = false;
};

// One alternative of a planned term as snippets and highlights match it.
struct HighlightTerm {
  std::vector<std::vector<HighlightWord>> words;  // slots; a word matches any entry of its slot
  std::string label;
  std::uint64_t group = 0;
  float weight = 1.0f;
  bool in_sequence = true;
  bool join_span = false;  // a matched run gets one pair of markers
};

struct WordSequence {
  std::vector<std::string> words;
  bool last_is_prefix = false;
};

struct PhraseGroup {
  std::vector<WordSequence> sequences;
  bool join_span = false;
  std::uint64_t group = 0;
};

using WordSpan = std::pair<std::size_t, std::size_t>;  // byte offsets, end exclusive

std::vector<WordSpan> snippet_word_spans(std::string_view text);
std::vector<std::string_view> tokenize_snippet_text(std::string_view text);

// NFC with a U+200B wherever a CJK character touches another letter or digit; case kept.
std::string normalize_text_for_match(std::string_view text);

// The prefix policy is the star rule of the match expressions, so highlights and matches agree.
std::vector<HighlightTerm> collect_highlight_terms(std::span<const PlannedTerm> planned,
                                                   std::uint8_t prefix_policy);

// The strings a page preview highlights for a query.
std::vector<std::string> highlight_terms_for_query(std::string_view query);

bool match_term_at_word_boundary(std::string_view text, std::string_view term, bool match_case,
                                 bool exact);
std::string compact_for_match(std::string_view text, bool match_case);

// The boxes to highlight, in input order, each at most once.
std::vector<const worker::OcrWordBox*> find_highlight_ranges(
    std::span<const worker::OcrWordBox> boxes, const std::vector<std::string>& terms,
    bool match_case, bool exact);

bool contains_word_sequence(std::span<const std::string_view> words, const WordSequence& sequence);

// Whether one of the sequences occurs in one of the three texts, or, when the request searches
// file names, in the file name (already passed through normalize_text_for_match).
bool check_hit_fields_for_terms(const std::array<std::string_view, 3>& fields,
                                const SearchRequest& request, std::string_view file_name,
                                std::span<const WordSequence> sequences);

}  // namespace vorn::query
