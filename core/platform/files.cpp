#include "core/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

#include "core/platform/dir_list.h"
#include "core/platform/process.h"

namespace vorn::platform {
namespace fs = std::filesystem;

namespace {

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// A temporary file that removes itself unless it was moved into place.
class TemporaryFile {
 public:
  TemporaryFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!moved_) ::unlink(path_.c_str());  // a failure to remove it is of no further use
  }
  int fd() const { return fd_.get(); }
  const fs::path& path() const { return path_; }
  void mark_moved() { moved_ = true; }

 private:
  FileHandle fd_;
  fs::path path_;
  bool moved_ = false;
};

std::string random_suffix(std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string out(length, ' ');
  for (char& c : out) c = kAlphabet[pick(generator)];
  return out;
}

std::expected<TemporaryFile, Error> create_temporary_file(const fs::path& folder) {
  // Fresh random names until one is free; a hundred collisions in a row means something
  // other than bad luck is going on.
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = folder / (".tmp" + random_suffix(6));
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return std::expected<TemporaryFile, Error>(std::in_place, fd, std::move(candidate));
    }
    if (errno != EEXIST) {
      return make_error("failed to create a temporary file in " + folder.string() + ": " +
                        os_error_text(errno));
    }
  }
  return make_error("failed to create a temporary file in " + folder.string() +
                    ": every generated name was taken");
}

// Reads `fd` to its end into `out`, but never more than `limit` bytes. The read goes straight
// into the string's reserved room, so a caller that reserved the expected size plus one byte
// gets no copy. The errno of a failed read, 0 otherwise.
int read_to_end(int fd, std::string& out, std::size_t limit) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::size_t got = 0;
  for (;;) {
    if (got == out.size()) {
      if (got == limit) break;
      out.resize(std::min(limit, std::max(out.capacity(), got + kChunk)));
    }
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      out.resize(got);
      return error;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return 0;
}

bool write_all(int fd, std::string_view bytes, int& error) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Makes a rename in `folder` durable. File systems that cannot flush a folder say so with
// EINVAL; the file itself is already in place, so this is best effort.
void flush_folder(const fs::path& folder) {
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

std::expected<std::string, ReadFailure> read_whole_file(const fs::path& path) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    const int error = errno;
    return std::unexpected(ReadFailure{error == ENOENT || error == ENOTDIR, os_error_text(error)});
  }
  std::string contents;
  struct stat st {};
  if (::fstat(file.get(), &st) == 0 && st.st_size > 0) {
    contents.reserve(static_cast<std::size_t>(st.st_size) + 1);
  }
  if (const int error = read_to_end(file.get(), contents, contents.max_size()); error != 0) {
    return std::unexpected(ReadFailure{false, os_error_text(error)});
  }
  return contents;
}

Result<std::optional<std::string>> read_regular_file_up_to(const fs::path& path,
                                                           std::uintmax_t limit) {
  const auto failed = [](int error) {
    return make_error(error != 0 ? std::generic_category().message(error) : "read error");
  };
  // Through a descriptor, so a file deeper than the system's path limit is read like any other.
  // O_NONBLOCK: a FIFO must not block the open; it is no regular file anyway.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!ec && !fs::is_regular_file(status)) return std::nullopt;  // never opens a device
  if (ec && ec != std::errc::filename_too_long) return make_error(ec.message());
  errno = 0;
  FileHandle file(open_any_length(path, O_RDONLY | O_NONBLOCK));
  if (!file.valid()) return failed(errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return failed(errno);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  const auto size = static_cast<std::uintmax_t>(st.st_size < 0 ? 0 : st.st_size);
  if (size > limit) return std::nullopt;
  // One byte past the size tells a file that grew since its size was read.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size) + 1);
  if (const int error = read_to_end(file.get(), bytes, static_cast<std::size_t>(size) + 1);
      error != 0) {
    return failed(error);
  }
  if (bytes.size() > size) return std::nullopt;
  return bytes;
}

Result<void> write_file_atomically(const fs::path& path, std::string_view bytes) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    // A link to a folder that is gone reads as "File exists" from the system; say what it is.
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
      std::error_code probe;
      if (fs::is_symlink(fs::symlink_status(at, probe)) && !fs::exists(at, probe)) {
        return make_error("failed to create " + folder.string() + ": " + at.string() +
                          " is a link to " + fs::read_symlink(at, probe).string() +
                          ", which does not exist");
      }
      if (at == at.parent_path()) break;
    }
    return make_error("failed to create " + folder.string() + ": " + ec.message());
  }

  auto temp = create_temporary_file(folder);
  if (!temp) return std::unexpected(temp.error());

  int error = 0;
  if (!write_all(temp->fd(), bytes, error)) {
    return make_error("failed to write " + temp->path().string() + ": " + os_error_text(error));
  }
  if (::fsync(temp->fd()) != 0) {
    return make_error("failed to flush " + temp->path().string() + ": " + os_error_text(errno));
  }

  // A refused move is tried again twice after a short pause, in case whatever holds the
  // target lets go of it; any other failure is final.
  for (int retry = 0;; ++retry) {
    if (::rename(temp->path().c_str(), path.c_str()) == 0) break;
    const int move_error = errno;
    if (move_error != EACCES || retry >= 2) {
      return make_error("failed to move " + temp->path().string() + " to " + path.string() + ": " +
                        os_error_text(move_error));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25 * (retry + 1)));
  }
  temp->mark_moved();
  flush_folder(folder);
  return {};
}

std::expected<void, MoveFailure> move_without_replacing(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // The file system cannot refuse to replace in one step; a hard link can, and the original
    // name is dropped once the link stands. Folders cannot be linked: check, then rename.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return {};
    }
    error = errno;
    if (error != EEXIST) {
      struct stat st {};
      if (::lstat(to.c_str(), &st) == 0) {
        error = EEXIST;
      } else if (::rename(from.c_str(), to.c_str()) == 0) {
        return {};
      } else {
        error = errno;
      }
    }
  }
  return std::unexpected(MoveFailure{error == EEXIST, os_error_text(error)});
}

bool can_create_files_in(const fs::path& folder) {
  auto probe = create_temporary_file(folder);
  return probe.has_value();  // the probe removes itself
}

Result<void> make_folder(const fs::path& path, unsigned permissions) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(permissions)) != 0) {
    return make_error(std::generic_category().message(errno));
  }
  return {};
}

bool file_is_gone(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found;
}

}  // namespace vorn::platform
