#include "core/worker/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "core/platform/dir_list.h"

namespace vorn::worker {

namespace fs = std::filesystem;

std::string io_error_text(const fs::path&) {
  const int e = errno;
  return e ? std::generic_category().message(e) : std::string("read error");
}

Result<std::optional<std::shared_ptr<const std::string>>> read_small_file(const fs::path& path,
                                                                          std::uintmax_t limit) {
  // Through a descriptor, so a file deeper than the system's path limit is read like any other.
  // O_NONBLOCK: a FIFO named like a PDF must not block the open; it is no regular file anyway.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!ec && !fs::is_regular_file(status)) return std::nullopt;  // never opens a device
  if (ec && ec != std::errc::filename_too_long) return make_error(ec.message());
  errno = 0;
  const int fd = platform::open_any_length(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return make_error(io_error_text(path));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return make_error(io_error_text(path));
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uintmax_t>(st.st_size < 0 ? 0 : st.st_size);
  if (size > limit) return std::nullopt;
  auto bytes = std::make_shared<std::string>();
  // One byte past the size tells a file that grew since its size was read; it is streamed.
  bytes->resize(static_cast<std::size_t>(size) + 1);
  std::size_t got = 0;
  while (got < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(io_error_text(path));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > size) return std::nullopt;
  bytes->resize(got);
  return std::optional<std::shared_ptr<const std::string>>(std::move(bytes));
}

}  // namespace vorn::worker
