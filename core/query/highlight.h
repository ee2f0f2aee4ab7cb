#pragma once
// Which words of a page to highlight for a search term.
#include <string>
#include <string_view>
#include <vector>

#include "core/worker/records.h"

namespace vorn::query {

// Lower-cases and drops diacritics ("É" -> "e") so that searches ignore both.
std::string fold_case_and_diacritics(std::string_view text);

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
