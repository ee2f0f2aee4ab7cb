#pragma once
// Paths on Linux are byte strings; the index and the worker protocol carry them as UTF-16.
// Bytes that are not part of valid UTF-8 travel as the lone surrogates U+DC80..U+DCFF
// (U+DC00 + byte), so every file name survives the round trip and no two names share a text.
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::platform {

std::u16string path_to_utf16(const std::filesystem::path& path);
std::filesystem::path path_from_utf16(std::u16string_view text);

// The same mapping between raw bytes and UTF-16 for callers that hold bytes.
std::u16string bytes_to_utf16(std::string_view bytes);
std::string utf16_to_bytes(std::u16string_view text);

}  // namespace vorn::platform
