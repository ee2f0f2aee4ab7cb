#include "core/query/words.h"

#include <cstddef>

#include "core/text/unicode.h"

namespace vorn::query {

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = text::decode_utf8(text, i);
    if (text::is_white_space(c)) {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    out.append(text.substr(start, i - start));
  }
  return out;
}

bool has_non_numeric_char(std::string_view text) {
  for (const char c : text) {
    if (c != '.' && (c < '0' || c > '9')) return true;
  }
  return false;
}

}  // namespace vorn::query
