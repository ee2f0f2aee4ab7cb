#include "core/platform/raw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vorn::platform {

Result<RawFile> RawFile::open(const std::filesystem::path& path, Mode mode) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  flags |= mode == Mode::kAppend ? O_APPEND : O_TRUNC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return make_error("cannot open " + path.string() + ": " + std::strerror(errno));
  }
  return RawFile(fd);
}

Result<std::size_t> RawFile::write_some(std::string_view bytes) {
  ssize_t n;
  do {
    n = ::write(fd_.get(), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return make_error(std::string("write failed: ") + std::strerror(errno));
  return static_cast<std::size_t>(n);
}

std::optional<std::uint64_t> RawFile::size() const {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace vorn::platform
