#pragma once
// Query spans are UTF-8 byte offsets; the UI's text fields count UTF-16 code units. These
// conversions let the chip row and completion map between the two without splitting "µF" or
// "kΩ" or a character outside the Basic Multilingual Plane.
#include <cstddef>
#include <string_view>

namespace vorn::query {

// The UTF-16 position of byte offset `byte_offset` in `text`. An offset inside a character
// maps to that character's start; an offset past the end maps to the end. A malformed byte
// counts as one unit, as it becomes one U+FFFD.
std::size_t utf8_to_utf16_offset(std::string_view text, std::size_t byte_offset);

// The byte offset of UTF-16 position `utf16_offset` in `text`. A position between the two
// halves of a surrogate pair maps to the character's start; past the end maps to the end.
std::size_t utf16_to_utf8_offset(std::string_view text, std::size_t utf16_offset);

}  // namespace vorn::query
