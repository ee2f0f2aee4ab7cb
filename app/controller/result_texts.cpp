#include "app/controller/result_texts.h"

#include <unordered_set>

#include "app/controller/search.h"
#include "core/query/parse.h"

namespace vorn::app {

std::string join_words(std::span<const std::string> words) {
  std::string out;
  for (const auto& word : words) {
    if (!out.empty()) out += ", ";
    out += word;
  }
  return out;
}

std::string format_results_summary(std::span<const query::SearchHit> hits, const SearchScope& scope,
                                   bool filtered, bool newest_first, bool close_spellings,
                                   bool capped) {
  std::unordered_set<std::int64_t> files;
  for (const auto& hit : hits) files.insert(hit.file_id);
  const std::size_t n = hits.size();
  std::string out =
      (capped ? "First " : "") + std::to_string(n) + (n == 1 ? " match" : " matches") + " in ";
  if (scope.kind == SearchScope::Kind::Pdf) {
    out += scope.name;
  } else {
    out += std::to_string(files.size()) + (files.size() == 1 ? " PDF" : " PDFs");
    if (scope.kind == SearchScope::Kind::Folder) out += " \u00B7 " + scope.name;
  }
  if (filtered) out += " \u00B7 filtered";
  if (newest_first) out += " \u00B7 newest first";
  if (close_spellings) out += " \u00B7 close spellings";
  return out;
}

std::string format_search_time(std::chrono::steady_clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return std::to_string(ms < 0 ? 0 : ms) + " ms";
}

std::vector<std::string> refine_filter_names(const query::SearchFilters& f) {
  std::vector<std::string> names;
  if (f.modified_since) names.emplace_back("Modified");
  if (f.created_since) names.emplace_back("Created");
  if (f.min_pages || f.max_pages) names.emplace_back("Pages");
  if (f.min_size_bytes || f.max_size_bytes) names.emplace_back("Size");
  if (f.author) names.emplace_back("Author");
  return names;
}

namespace {

// "Pages", "Pages and Size", "Modified, Pages and Size".
std::string join_names(std::span<const std::string> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

std::string choose_no_results_hint(std::string_view query, const SearchScope& scope,
                                   const IndexActivity& activity, const EmptyCauses& causes) {
  const auto parsed = query::parse_query(query);
  const bool looks_for_something = !parsed.terms.empty() || !parsed.phrases.empty() ||
                                   !parsed.ranges.empty() || !parsed.file_filters.empty() ||
                                   !parsed.author_filters.empty();
  if (!looks_for_something &&
      (!parsed.excluded_words.empty() || !parsed.excluded_phrases.empty())) {
    return "A minus sign only leaves pages out. Add a word to look for.";
  }
  if (activity.busy && activity.indexed_files > 0) {
    return "Still indexing your PDFs \u2014 matching pages may not have been read yet. Results "
           "refresh automatically.";
  }
  if (activity.busy) {
    return "Still scanning your folders \u2014 no PDFs are indexed yet. Results will appear "
           "automatically as files finish.";
  }
  // A filter that matches PDFs of its own is not why nothing was found: the words are, or the
  // refine panel's filters.
  if ((!parsed.file_filters.empty() || !parsed.author_filters.empty()) &&
      causes.file_filter_matches_nothing) {
    return "No matching PDFs found for that file or author filter. Check the spelling or remove "
           "the filter pill.";
  }
  if (const auto& names = causes.hiding_refine_filters; !names.empty()) {
    const bool one = names.size() == 1;
    return "The refine panel's " + join_names(names) + (one ? " filter leaves" : " filters leave") +
           " out every matching page. Widen " + (one ? "it" : "them") + " or press Clear filters.";
  }
  if (scope.kind != SearchScope::Kind::None) {
    return "Nothing in " + scope.name + ". Search everywhere to look in all your PDFs.";
  }
  if (!parsed.ranges.empty()) {
    return "No page lists a value in that range. Widen it, add a word to narrow the search, or "
           "remove the range.";
  }
  if (!activity.ocr_enabled && activity.ocr_waiting_pages > 0) {
    return "Try fewer or different words, or turn on OCR \u2014 " +
           std::to_string(activity.ocr_waiting_pages) + " scanned " +
           (activity.ocr_waiting_pages == 1 ? "page is" : "pages are") + " not read yet.";
  }
  return "Try fewer or different words, or include file names.";
}

}  // namespace vorn::app
