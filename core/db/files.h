#pragma once
// Keeping `files` rows in step with the PDFs on disk: renames, removals, failed attempts and
// look-ups by path key.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/db/paths.h"
#include "core/db/sqlite.h"
#include "core/platform/path_key.h"

namespace vorn::db {

// The text stored for a PDF that is encrypted or password-protected.
inline constexpr char kEncryptedPdfMessage[] = "PDF is encrypted or password-protected";

// False when no row has the old key or a row already has the new key (nothing changes then).
DbResult<bool> rename_indexed_file(Connection& conn, const platform::PathKey& old_path,
                                   const platform::PathKey& new_path);

// Removes the files and everything that hangs off them; returns how many rows were removed.
DbResult<std::int64_t> remove_indexed_file(Connection& conn,
                                           const std::vector<platform::PathKey>& keys);

// Records a failed attempt. Transient failures are retried by the next scans until the third
// one in a row; other failures wait until the file changes.
DbResult<void> record_failed_file(Connection& conn, const platform::PathKey& file,
                                  std::int64_t mtime_secs, std::int64_t size_bytes,
                                  std::string_view message, bool encrypted, bool transient);

// The id of the row with this key; the NoRow error when there is none.
DbResult<std::int64_t> find_file_id_by_key(Connection& conn, std::string_view key);

// A row without its path, as the watcher's look-up needs it.
struct FileRowFacts {
  std::int64_t id = 0;
  std::int64_t mtime_secs = 0;
  std::int64_t size_bytes = 0;
  std::int64_t extract_version = 0;
  FileStatus status = FileStatus::Error;
};

DbResult<std::optional<FileRowFacts>> find_file_row_by_key(Connection& conn,
                                                           const platform::PathKey& file);

// Every row, whatever its status.
DbResult<std::vector<FileRow>> list_indexed_files(Connection& conn);

// The rows at or below a folder (or the one file, when the key names a file).
DbResult<std::vector<FileRow>> list_files_under_key(Connection& conn,
                                                    const platform::PathKey& folder);

}  // namespace vorn::db
