#pragma once
// File operations whose guarantees depend on the operating system: whole-file reads that
// tell "not there" apart from other failures, atomic replacement that survives a crash, and
// a move that never replaces an existing file.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn::platform {

struct ReadFailure {
  // The file or a folder on its path does not exist.
  bool not_found = false;
  std::string message;
};

std::expected<std::string, ReadFailure> read_whole_file(const std::filesystem::path& path);

// Makes `path` hold exactly `bytes`. The bytes go to a fresh temporary file in the same folder
// (created with its missing ancestors), are flushed to the disk, and the temporary file is
// renamed over `path`; the folder is flushed afterwards so the rename itself survives a crash.
// Readers see the old file or the new one, never a mix. On failure the old file is unchanged
// and the temporary file is removed.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

struct MoveFailure {
  // Something already has the target name; nothing was moved.
  bool target_exists = false;
  std::string message;
};

// Renames `from` to `to` in one step unless `to` exists.
std::expected<void, MoveFailure> move_without_replacing(const std::filesystem::path& from,
                                                        const std::filesystem::path& to);

}  // namespace vorn::platform
