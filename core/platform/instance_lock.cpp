#include "core/platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vorn::platform {

namespace {

// The open and locked file; nothing while another process holds a lock that keeps this one out.
Result<std::optional<FileHandle>> lock_file(const std::filesystem::path& path, int operation,
                                            bool follow_link) {
  FileHandle fd(
      ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW), 0644));
  if (!fd.valid()) {
    return make_error("could not open " + path.string() + ": " + std::strerror(errno));
  }
  int rc = 0;
  do {
    rc = ::flock(fd.get(), operation);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return std::optional<FileHandle>(std::move(fd));
  const int error = errno;
  if (error == EWOULDBLOCK) return std::optional<FileHandle>();
  return make_error("could not lock " + path.string() + ": " + std::strerror(error));
}

}  // namespace

Result<std::optional<InstanceLock>> InstanceLock::acquire(const std::filesystem::path& path,
                                                          bool wait, bool follow_link) {
  auto fd = lock_file(path, LOCK_EX | (wait ? 0 : LOCK_NB), follow_link);
  if (!fd) return std::unexpected(fd.error());
  if (!*fd) return std::optional<InstanceLock>();
  return std::optional<InstanceLock>(InstanceLock(std::move(**fd)));
}

Result<std::optional<InstanceLock>> InstanceLock::acquire_shared(const std::filesystem::path& path,
                                                                 bool follow_link) {
  auto fd = lock_file(path, LOCK_SH | LOCK_NB, follow_link);
  if (!fd) return std::unexpected(fd.error());
  if (!*fd) return std::optional<InstanceLock>();
  return std::optional<InstanceLock>(InstanceLock(std::move(**fd)));
}

}  // namespace vorn::platform
