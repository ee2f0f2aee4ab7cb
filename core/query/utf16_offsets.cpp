#include "core/query/utf16_offsets.h"

#include "core/unicode/unicode.h"

namespace vorn::query {

std::size_t utf8_to_utf16_offset(std::string_view text, std::size_t byte_offset) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    if (i > byte_offset) break;
    units += c >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::size_t utf16_to_utf8_offset(std::string_view text, std::size_t utf16_offset) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    const char32_t c = unicode::decode_utf8(text, next);
    units += c >= 0x10000 ? 2 : 1;
    if (units > utf16_offset) break;
    i = next;
  }
  return i;
}

}  // namespace vorn::query
