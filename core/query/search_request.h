#pragma once
// The parts of a search request that the query planner reads. Smart search owns the request and
// fills its term groups with expansions of query words (acronyms and their long forms).
#include <cstddef>
#include <string>
#include <vector>

namespace vorn::query {

// One alternative text that may stand for a run of query words.
struct TermForm {
  std::string text;
};

// A run of consecutive plain words of ParsedQuery::terms with the forms that may replace it.
struct TermGroup {
  std::vector<TermForm> forms;
  std::size_t first_term = 0;
  std::size_t term_count = 0;
};

}  // namespace vorn::query
