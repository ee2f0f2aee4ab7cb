#pragma once
// Running headers and footers ("chrome"): lines that recur at the top or bottom of a document's
// pages with only their page number changing. They are found once per document as normalised
// keys, then cut out of every page so that the page body holds only the page's own text.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::text {

struct NormalizedChromeLine {
  std::string key;                      // lower-cased, spaces dropped, running numbers as "#"
  std::vector<std::uint32_t> recorded;  // the page-number candidates, in line order
  friend bool operator==(const NormalizedChromeLine&, const NormalizedChromeLine&) = default;
};

struct PageChromeSplit {
  std::string body;
  std::string chrome;  // the chrome lines, trimmed, joined by line feeds
};

struct PageTotal {
  bool is_total = false;
  std::uint32_t total = 0;  // the number read, when one was read
};

// The keys of the edge lines that recur on enough pages of the document, in ascending byte
// order without repeats; empty for documents of three pages or fewer.
std::vector<std::string> collect_chrome_keys(std::span<const std::string_view> pages);

// The page body without its chrome lines (trimmed) and those lines. `keys` must be sorted.
PageChromeSplit split_page_chrome(std::string_view text, std::span<const std::string> keys);

NormalizedChromeLine normalize_chrome_line(std::string_view line);

// Whether a key seen on these pages (one list of recorded numbers per page, in page order) is a
// running header: on enough pages, with no number, a constant one, or page numbers that rise.
bool qualifies_as_chrome_key(std::span<const std::vector<std::uint32_t>> entries,
                             std::size_t threshold);

// True when the text (after leading white space) starts with "%", "°", "Ω" or a unit word.
bool starts_with_unit(std::string_view text);

// Whether `text` (following a number `n`, after "/" in slash mode or after "of") names the page
// total, as in "3 / 12" or "3 of 12".
PageTotal check_page_total(std::string_view text, std::uint32_t n, bool slash);

}  // namespace vorn::text
