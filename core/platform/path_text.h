#pragma once
// Paths on Linux are byte strings; the index and the worker protocol carry them as UTF-16.
// Bytes that are not part of valid UTF-8 travel as the lone surrogates U+DC80..U+DCFF
// (U+DC00 + byte), so every file name survives the round trip and no two names share a text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

std::u16string path_to_utf16(const std::filesystem::path& path);
std::filesystem::path path_from_utf16(std::u16string_view text);

// The same mapping between raw bytes and UTF-16 for callers that hold bytes.
std::u16string bytes_to_utf16(std::string_view bytes);
std::string utf16_to_bytes(std::u16string_view text);

// The path as text that names its bytes exactly: valid UTF-8 stands as it is, and "%" and every
// byte that is not part of valid UTF-8 are written "%XX" (two upper-case hex digits). For files
// that hold text only, where a name that is not valid UTF-8 could not be written otherwise.
std::string escape_path_bytes(const std::filesystem::path& path);
// The path such a text names; none when a "%" stands without two hex digits after it.
std::optional<std::filesystem::path> unescape_path_bytes(std::string_view text);

}  // namespace vorn::platform
