#pragma once
// Completion of the word being typed from the words of the indexed pages. Reads the FTS5
// vocabulary of the page table and, when other words precede, prefers the candidate that occurs
// on the same pages as they do.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"

namespace vorn::query {

// One vocabulary row: a term and the number of pages and occurrences that hold it.
struct VocabCandidate {
  std::string term;
  std::int64_t doc = 0;
  std::int64_t cnt = 0;
};

// The characters to append to the last word of `text`, or none when nothing fits. Runs on the
// caller's read connection; database errors come back unchanged.
db::DbResult<std::optional<std::string>> suggest_vocab_terms(db::Connection& conn,
                                                             std::string_view text);

// Drops rows that would make poor completions: unused terms, terms with other characters than
// letters and numbers, CJK terms, stop words, and words already typed. The typed word itself
// (`folded_word`) always stays.
std::vector<VocabCandidate> filter_vocab_candidates(
    std::vector<VocabCandidate> rows, std::string_view folded_word,
    std::span<const std::vector<std::string>> preceding_groups);

// The index of the candidate with the highest doc * ln(cnt / doc); ties keep the earlier one.
std::optional<std::size_t> pick_best_suggestion(std::span<const VocabCandidate> candidates);

}  // namespace vorn::query
