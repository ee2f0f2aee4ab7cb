#include "core/platform/event_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace vorn::platform {

Result<EventFd> EventFd::create() {
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return make_error(std::string("eventfd failed: ") + std::strerror(errno));
  return EventFd(FileHandle(fd));
}

void EventFd::signal() const {
  if (!fd_.valid()) return;
  const std::uint64_t one = 1;
  // A full counter (EAGAIN) is still readable, which is all a signal has to achieve.
  while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool EventFd::drain() const {
  if (!fd_.valid()) return false;
  std::uint64_t count = 0;
  for (;;) {
    const auto n = ::read(fd_.get(), &count, sizeof count);
    if (n == static_cast<ssize_t>(sizeof count)) return count > 0;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace vorn::platform
