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

}  // namespace vorn::platform
