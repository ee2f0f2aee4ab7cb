#include "core/platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vorn::platform {

namespace {
std::unexpected<Error> system_error() { return make_error(std::system_category().message(errno)); }
}  // namespace

Result<OutputFile> OutputFile::open(const std::filesystem::path& path, Mode mode) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  mode_t permissions = 0644;
  switch (mode) {
    case Mode::Truncate:
      flags |= O_TRUNC;
      break;
    case Mode::Append:
      flags |= O_APPEND;
      break;
    case Mode::CreateNew:
      flags |= O_EXCL | O_NOFOLLOW;
      permissions = 0600;
      break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return system_error();
  return OutputFile(fd);
}

Result<void> OutputFile::write(const void* data, std::size_t size) {
  if (!is_open()) return make_error("the file is not open");
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_.get(), p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error();
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> OutputFile::seek(std::uint64_t offset) {
  if (!is_open()) return make_error("the file is not open");
  if (::lseek(fd_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return system_error();
  return {};
}

Result<void> OutputFile::set_permissions(unsigned permissions) {
  if (!is_open()) return make_error("the file is not open");
  if (::fchmod(fd_.get(), static_cast<mode_t>(permissions)) != 0) return system_error();
  return {};
}

Result<void> OutputFile::sync() {
  if (!is_open()) return make_error("the file is not open");
  if (::fsync(fd_.get()) != 0) return system_error();
  return {};
}

Result<void> OutputFile::close() {
  if (!is_open()) return {};
  // The descriptor is gone whatever close says; retrying could close another file's.
  const int rc = ::close(fd_.release());
  if (rc != 0) return system_error();
  return {};
}

}  // namespace vorn::platform
