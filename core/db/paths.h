#pragma once
// File status texts and the stored form of paths in the `files` table.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/db/sqlite.h"
#include "core/platform/path_key.h"

namespace vorn::db {

enum class FileStatus { Indexed, PartialOcr, CloudOnly, Encrypted, Error };

FileStatus parse_file_status(std::string_view text);  // unknown texts give Error
std::string_view file_status_text(FileStatus status);

// The path as UTF-16 code units, two bytes each, low byte first. Bytes of a name that are not
// valid UTF-8 travel as U+DC80..U+DCFF, so every path comes back exactly.
Bytes encode_path_raw(const std::filesystem::path& path);

// The path as UTF-8 text for display and for `file_name` (invalid bytes become U+FFFD).
std::string path_display_text(const std::filesystem::path& path);
// The last component as display text; "" when the path has none.
std::string path_file_name_text(const std::filesystem::path& path);

// Reads a path from a row holding the raw column and the display path column: the raw bytes
// when they are present and of even length, else the display text.
DbResult<std::filesystem::path> read_path_raw(const Statement& row, int display_column,
                                              int raw_column);

// One `files` row as the indexer sees it. The key is computed anew from the stored path.
struct FileRow {
  platform::PathKey path;
  std::int64_t id = 0;
  std::int64_t mtime_secs = 0;
  std::int64_t size_bytes = 0;
  std::int64_t extract_version = 0;
  FileStatus status = FileStatus::Error;
};

// Maps a row of (id, display_path, mtime_secs, size_bytes, status, path_raw, extract_version).
DbResult<FileRow> read_file_row(const Statement& row);

}  // namespace vorn::db
