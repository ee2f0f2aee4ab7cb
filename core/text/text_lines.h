#pragma once
// Line and character helpers shared by the page-analysis modules.
#include <string>
#include <string_view>
#include <vector>

namespace vorn::text {

// The pieces of the text between line feeds, a carriage return before a line feed dropped. A
// line feed at the very end does not start a further, empty line; the empty text has no lines.
std::vector<std::string_view> split_text_lines(std::string_view text);

// `s` without Unicode white space at its start / at its end.
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// The pieces of `s` between runs of Unicode white space, none of them empty.
std::vector<std::string_view> split_white_space(std::string_view s);

}  // namespace vorn::text
