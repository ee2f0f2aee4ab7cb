#pragma once
// Running headers and footers ("chrome"): lines at the top or bottom of a page that recur on
// many pages of a document, with page numbers masked so that "Page 3" and "Page 4" match.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::cards {

struct NormalizedChromeLine {
  std::string key;
  std::vector<std::uint32_t> numbers;  // the page-number candidates read from the line
};

NormalizedChromeLine normalize_chrome_line(std::string_view line);
// Whether a key seen on these pages (one number list per page, in page order) is chrome.
bool qualifies_as_chrome_key(const std::vector<std::vector<std::uint32_t>>& entries,
                             std::size_t threshold);
bool starts_with_unit(std::string_view text);

// The sorted keys of the document's running lines; empty for three pages or fewer.
std::vector<std::string> collect_chrome_keys(const std::vector<std::string>& pages);
// The page's body (lines that are not chrome, trimmed) and its chrome lines. With no keys the
// body is the text unchanged.
std::pair<std::string, std::string> split_page_chrome(std::string_view text,
                                                      const std::vector<std::string>& keys);

}  // namespace vorn::cards
