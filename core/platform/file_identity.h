#pragma once
// Which file a path names, as the file system tells files apart: the device and the inode
// number. A rename keeps both; a copy or a new file with the same name gets another inode.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace vorn::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the path itself (links not followed); none when it cannot be read.
std::optional<FileIdentity> read_file_identity(const std::filesystem::path& path);

// The identity of the file the path leads to (links followed).
std::optional<FileIdentity> read_target_identity(const std::filesystem::path& path);

// The identity of the file the running program was started from, also after that file was
// renamed, replaced or deleted.
std::optional<FileIdentity> current_executable_identity();

}  // namespace vorn::platform
