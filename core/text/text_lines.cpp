#include "core/text/text_lines.h"

#include "core/unicode/unicode.h"

namespace vorn::text {

std::vector<std::string_view> split_text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    if (!unicode::is_white_space(unicode::decode_utf8(s, next))) break;
    i = next;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  const std::string_view t = unicode::trim(s);
  if (t.empty()) return {};
  // trim() keeps the first non-space character in place, so the end follows from it.
  const std::size_t begin = static_cast<std::size_t>(t.data() - s.data());
  return s.substr(0, begin + t.size());
}

std::vector<std::string_view> split_white_space(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t next = i;
    if (unicode::is_white_space(unicode::decode_utf8(s, next))) {
      i = next;
      continue;
    }
    const std::size_t start = i;
    std::size_t end = next;
    while (end < s.size()) {
      std::size_t after = end;
      if (unicode::is_white_space(unicode::decode_utf8(s, after))) break;
      end = after;
    }
    out.push_back(s.substr(start, end - start));
    i = end;
  }
  return out;
}

}  // namespace vorn::text
