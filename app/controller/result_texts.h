#pragma once
// The texts a search publication shows around its rows: the summary line, the time it took, the
// words found nowhere and the hint of an empty result.
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/files.h"
#include "core/query/search_hit.h"

namespace vorn::app {

struct SearchScope;
struct IndexActivity;

std::string join_words(std::span<const std::string> words);

// "12 matches in 3 PDFs", "1 match in report.pdf", with the scope's folder and the suffixes
// " · filtered", " · newest first" and " · close spellings" in that order. A list the result limit
// cut (`capped`) says so: "First 500 matches in 170 PDFs".
std::string format_results_summary(std::span<const query::SearchHit> hits, const SearchScope& scope,
                                   bool filtered, bool newest_first, bool close_spellings,
                                   bool capped = false);

// Whole milliseconds followed by " ms".
std::string format_search_time(std::chrono::steady_clock::duration elapsed);

// What a narrower request learned about an empty result: it names a cause only where that cause
// holds.
struct EmptyCauses {
  // The query's file: and author: words alone match no PDF (within the scope).
  bool file_filter_matches_nothing = false;
  // The refine panel's filters that were set while the words, without them, do match pages.
  std::vector<std::string> hiding_refine_filters;
};

// The refine panel's names of the file filters set in `filters` ("Modified", "Created", "Pages",
// "Size", "Author"), in the panel's order.
std::vector<std::string> refine_filter_names(const query::SearchFilters& filters);

// The first hint that fits an empty result of `query`.
std::string choose_no_results_hint(std::string_view query, const SearchScope& scope,
                                   const IndexActivity& activity, const EmptyCauses& causes = {});

}  // namespace vorn::app
