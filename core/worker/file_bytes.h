#pragma once
// Reading PDF files for the worker: whole into memory only when they are small regular files.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/error.h"

namespace vorn::worker {

// Files up to this size are read whole and parsed from memory; larger ones are streamed.
inline constexpr std::uintmax_t kMaxInMemoryPdfBytes = 33'554'432;

// The whole file when it is a regular file of at most `limit` bytes; none when it is larger
// (also when it grew past the limit while being read) or not a regular file, so the caller
// streams it instead; an error when it cannot be read.
Result<std::optional<std::shared_ptr<const std::string>>> read_small_file(
    const std::filesystem::path& path, std::uintmax_t limit = kMaxInMemoryPdfBytes);

// The system's text for the last error of a standard stream operation on `path`.
std::string io_error_text(const std::filesystem::path& path);

}  // namespace vorn::worker
