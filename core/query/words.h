#pragma once
// Small word-level helpers of the search side that the text analysis code shares.
#include <string>
#include <string_view>

namespace vorn::query {

// The words of the text (pieces between runs of Unicode whitespace) joined by single spaces.
std::string collapse_whitespace(std::string_view text);

// True when some character is neither an ASCII digit nor "."; false for the empty text.
bool has_non_numeric_char(std::string_view text);

}  // namespace vorn::query
