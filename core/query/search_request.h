#pragma once
// The parts of a search request that the query planner reads. Smart search owns the request and
// fills its term groups with expansions of query words (acronyms and their long forms).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/query/files.h"

namespace vorn::query {

// One alternative text that may stand for a run of query words.
struct TermForm {
  std::string text;
  std::string key;  // "also:<text>" for acronym readings, "stem:<text>" for spelling variants
};

// A run of consecutive plain words of ParsedQuery::terms with the forms that may replace it.
struct TermGroup {
  std::vector<TermForm> forms;
  std::size_t first_term = 0;
  std::size_t term_count = 0;
};

// One search as the application hands it to the core.
struct SearchRequest {
  SearchFilters filters;
  std::string query;
  std::vector<TermGroup> term_groups;
  std::vector<std::string> hints;  // "near", "facet:<intent>", ...
  std::uint64_t limit = 1;
  bool match_file_names = false;  // the file_name column is searched too
  bool match_case = false;        // words must match with their letter case as typed
  // 0 smart search, 1 keyword only, 2 and 3 smart search's partial and close-spelling
  // sub-searches. Also the prefix policy of highlights and match expressions.
  std::uint8_t mode = 0;
};

// A request of one of smart search's sub-searches: the same query, filters, hints and flags with
// its own expansions, limit and mode.
inline SearchRequest derive_search_request(const SearchRequest& request,
                                           std::vector<TermGroup> term_groups, std::uint64_t limit,
                                           std::uint8_t mode) {
  SearchRequest out = request;
  out.term_groups = std::move(term_groups);
  out.limit = limit;
  out.mode = mode;
  return out;
}

}  // namespace vorn::query
