#pragma once
// File operations whose guarantees depend on the operating system: whole-file reads that
// tell "not there" apart from other failures, atomic replacement that survives a crash, a move
// that never replaces an existing file, and the probes and folders the updater needs.
#include <cstdint>
#include <filesystem>
#include <optional>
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

// The whole file when it is a regular file of at most `limit` bytes; none when it is larger
// (also when it grew past the limit while being read) or not a regular file; an error with the
// system's text when it cannot be read. Paths longer than the system's limit are read too, and
// neither a device nor a FIFO is ever opened in a way that blocks.
Result<std::optional<std::string>> read_regular_file_up_to(const std::filesystem::path& path,
                                                           std::uintmax_t limit);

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

// Whether `path` is certainly missing: it, or a folder on it, does not exist. An unreadable
// folder says nothing, so such a path is not missing.
bool file_is_gone(const std::filesystem::path& path);

// Whether this process may create files in `folder`: a uniquely named file is created there and
// removed at once.
bool can_create_files_in(const std::filesystem::path& folder);

// Creates the folder `path` (its parent must exist) with `permissions`, as far as the umask
// lets them through. Fails when anything already has the name.
Result<void> make_folder(const std::filesystem::path& path, unsigned permissions);

}  // namespace vorn::platform
