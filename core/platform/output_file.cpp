#include "core/platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vorn::platform {

namespace {
std::unexpected<Error> system_error() { return make_error(std::system_category().message(errno)); }
}  // namespace

Result<OutputFile> OutputFile::open(const std::filesystem::path& path, Mode mode) {
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Truncate ? O_TRUNC : O_APPEND);
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return system_error();
  return OutputFile(fd);
}

OutputFile::~OutputFile() { close(); }

OutputFile::OutputFile(OutputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Result<void> OutputFile::write(const void* data, std::size_t size) {
  if (fd_ < 0) return make_error("the file is not open");
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> OutputFile::sync() {
  if (fd_ < 0) return make_error("the file is not open");
  if (::fsync(fd_) != 0) return system_error();
  return {};
}

void OutputFile::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace vorn::platform
