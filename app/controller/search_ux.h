#pragma once
// The texts a search publication shows around its rows: the summary line, the time it took, the
// words found nowhere and the hint of an empty result.
#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/search_hit.h"

namespace vorn::app {

struct SearchScope;
struct IndexActivity;

std::string join_words(std::span<const std::string> words);

// "12 matches in 3 PDFs", "1 match in report.pdf", with the scope's folder and the suffixes
// " · filtered", " · newest first" and " · close spellings" in that order.
std::string format_results_summary(std::span<const query::SearchHit> hits, const SearchScope& scope,
                                   bool filtered, bool newest_first, bool close_spellings);

// Whole milliseconds followed by " ms".
std::string format_search_time(std::chrono::steady_clock::duration elapsed);

// The first hint that fits an empty result of `query`.
std::string choose_no_results_hint(std::string_view query, const SearchScope& scope,
                                   const IndexActivity& activity);

}  // namespace vorn::app
