#include "core/platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vorn::platform {

Result<std::optional<InstanceLock>> InstanceLock::acquire(const std::filesystem::path& path,
                                                          bool wait, bool follow_link) {
  FileHandle fd(
      ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW), 0644));
  if (!fd.valid()) {
    return make_error("could not open " + path.string() + ": " + std::strerror(errno));
  }
  int rc = 0;
  do {
    rc = ::flock(fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return std::optional<InstanceLock>(InstanceLock(std::move(fd)));
  const int error = errno;
  if (error == EWOULDBLOCK) return std::optional<InstanceLock>();
  return make_error("could not lock " + path.string() + ": " + std::strerror(error));
}

}  // namespace vorn::platform
