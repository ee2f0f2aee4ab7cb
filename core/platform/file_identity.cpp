#include "core/platform/file_identity.h"

#include <sys/stat.h>

namespace vorn::platform {

namespace {
FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
}  // namespace

std::optional<FileIdentity> read_file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

std::optional<FileIdentity> read_target_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identity_of(st);
}

// The kernel's link to the running program leads to its file even when no name shows it any more.
std::optional<FileIdentity> current_executable_identity() {
  return read_target_identity("/proc/self/exe");
}

}  // namespace vorn::platform
