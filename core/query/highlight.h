#pragma once
// Highlight terms: the planned terms of a query in the form in which page text is matched
// against them (folded words, the last one possibly a prefix), shared by snippets, previews and
// term statistics; the word tokeniser of every snippet, and the word-sequence checks of the
// ranked page query.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/protocol/records.h"
#include "core/query/plan.h"
#include "core/query/search_request.h"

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

// Runs of letters, numbers and combining marks; no CJK spacing is applied first.
std::vector<WordSpan> snippet_word_spans(std::string_view text);
// The same words in order until `found` returns true for one; whether it did.
bool find_snippet_word(std::string_view text, const std::function<bool(WordSpan)>& found);
std::vector<std::string_view> tokenize_snippet_text(std::string_view text);

// NFC with a U+200B wherever a CJK character touches another letter or digit; case kept.
std::string normalize_text_for_match(std::string_view text);

// The prefix policy is the star rule of build_fts_term_clause, so that highlights and match
// expressions agree on which last words are prefixes.
std::vector<HighlightTerm> collect_highlight_terms(std::span<const PlannedTerm> planned,
                                                   std::uint8_t prefix_policy);

// The strings a page preview highlights for a query.
std::vector<std::string> highlight_terms_for_query(std::string_view query);

bool contains_word_sequence(std::span<const std::string_view> words, const WordSequence& sequence);

// Whether one of the sequences occurs in one of the three texts, or, when the request searches
// file names, in the file name (already passed through normalize_text_for_match).
bool check_hit_fields_for_terms(const std::array<std::string_view, 3>& fields,
                                const SearchRequest& request, std::string_view file_name,
                                std::span<const WordSequence> sequences);

// A term of this many characters or fewer ("a", "di") is marked only where it stands as a word
// of its own: the pieces of longer words it spells ("di" in "comandi", "diversa", "diploma")
// would bury the places it was asked for.
inline constexpr std::size_t kShortTermChars = 2;

// How a page's text is searched for a term to mark it: as a whole word (exact words, and short
// terms), or also inside longer words (a longer term, so that a German compound shows the word it
// holds, and every term of CJK, Thai, Lao, Khmer or Myanmar, whose words stand unspaced).
bool marks_whole_words_only(std::string_view term, bool exact);

// Whether one word's text matches a term: whole word for exact or short terms, prefix otherwise
// (CJK and Thai terms always by prefix).
bool match_term_at_word_boundary(std::string_view text, std::string_view term, bool match_case,
                                 bool exact);

// The text without white space and without surrounding quotes, brackets and punctuation.
std::string compact_for_match(std::string_view text, bool match_case);

// The boxes taking part in a match of any term, in list order, each once; a term of several
// words matches a run of consecutive boxes.
std::vector<const protocol::OcrWordBox*> find_highlight_ranges(
    const std::vector<protocol::OcrWordBox>& words, const std::vector<std::string>& terms,
    bool match_case, bool exact);

}  // namespace vorn::query
