#include "core/platform/dir_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vorn::platform {
namespace {

FsFailure failure_from_errno(int err) {
  return FsFailure{err == ENOENT || err == ENOTDIR, std::strerror(err)};
}

DirEntryType type_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return DirEntryType::File;
  if (S_ISDIR(mode)) return DirEntryType::Folder;
  if (S_ISLNK(mode)) return DirEntryType::Link;
  return DirEntryType::Other;
}

EntryFacts facts_of(const struct stat& st) {
  EntryFacts f;
  f.type = type_of_mode(st.st_mode);
  f.mtime_secs = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
  f.size_bytes = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  f.device = static_cast<std::uint64_t>(st.st_dev);
  f.mtime_nsecs = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  f.inode = static_cast<std::uint64_t>(st.st_ino);
  return f;
}

}  // namespace

int open_any_length(const std::filesystem::path& path, int flags) {
  flags |= O_CLOEXEC;
  const std::string& text = path.native();
  int fd = -1;
  do {
    fd = ::open(text.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 || errno != ENAMETOOLONG || text.empty()) return fd;

  // The longest prefix ending at a separator that the system still takes in one piece.
  std::size_t cut = text.rfind('/', PATH_MAX - 2);
  while (cut != std::string::npos && cut > 0 && text[cut - 1] == '/') --cut;
  if (cut == std::string::npos) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const std::string prefix = cut == 0 ? std::string("/") : text.substr(0, cut);
  int folder = ::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  std::size_t start = cut + 1;
  for (;;) {
    while (start < text.size() && text[start] == '/') ++start;
    const std::size_t end = text.find('/', start);
    const bool last =
        end == std::string::npos || text.find_first_not_of('/', end) == std::string::npos;
    const std::string name = text.substr(start, end == std::string::npos ? end : end - start);
    int next = -1;
    do {
      next = last ? ::openat(folder, name.c_str(), flags)
                  : ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (next < 0 && errno == EINTR);
    const int err = errno;
    ::close(folder);
    if (next < 0) {
      errno = err;
      return -1;
    }
    if (last) return next;
    folder = next;
    start = end + 1;
  }
}

FolderHandle::~FolderHandle() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<DirListing, FsFailure> DirListing::open(const std::filesystem::path& folder,
                                                      bool follow_link) {
  // O_NOFOLLOW: a folder that turned into a link since it was classified is not entered.
  const int fd = open_any_length(folder, O_RDONLY | O_DIRECTORY | (follow_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::unexpected(failure_from_errno(errno));
  return from_descriptor(fd);
}

std::expected<DirListing, FsFailure> DirListing::open_in(const FolderHandle& parent,
                                                         std::string_view name) {
  const std::string n(name);
  int fd = -1;
  do {
    fd = ::openat(parent.fd(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(failure_from_errno(errno));
  return from_descriptor(fd);
}

std::expected<DirListing, FsFailure> DirListing::from_descriptor(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(failure_from_errno(err));
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(failure_from_errno(err));
  }
  DirListing listing;
  listing.dir_ = dir;
  listing.device_ = static_cast<std::uint64_t>(st.st_dev);
  return listing;
}

DirListing::DirListing(DirListing&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)), device_(other.device_), ended_(other.ended_) {}

DirListing& DirListing::operator=(DirListing&& other) noexcept {
  if (this != &other) {
    if (dir_ != nullptr) ::closedir(static_cast<DIR*>(dir_));
    dir_ = std::exchange(other.dir_, nullptr);
    device_ = other.device_;
    ended_ = other.ended_;
  }
  return *this;
}

DirListing::~DirListing() {
  if (dir_ != nullptr) ::closedir(static_cast<DIR*>(dir_));
}

std::optional<std::expected<DirEntry, FsFailure>> DirListing::next() {
  if (dir_ == nullptr || ended_) return std::nullopt;
  for (;;) {
    errno = 0;
    const dirent* d = ::readdir(static_cast<DIR*>(dir_));
    if (d == nullptr) {
      ended_ = true;
      if (errno != 0) return std::unexpected(failure_from_errno(errno));
      return std::nullopt;
    }
    const std::string_view name(d->d_name);
    if (name == "." || name == "..") continue;
    DirEntry entry;
    entry.name = std::string(name);
    switch (d->d_type) {
      case DT_REG:
        entry.type = DirEntryType::File;
        break;
      case DT_DIR:
        entry.type = DirEntryType::Folder;
        break;
      case DT_LNK:
        entry.type = DirEntryType::Link;
        break;
      case DT_UNKNOWN: {
        // Some file systems leave the type to a stat call.
        auto f = facts(entry.name);
        if (!f) return std::unexpected(std::move(f.error()));
        entry.type = f->type;
        break;
      }
      default:
        entry.type = DirEntryType::Other;
    }
    return entry;
  }
}

std::expected<EntryFacts, FsFailure> DirListing::facts(std::string_view name) const {
  struct stat st {};
  const std::string n(name);
  if (::fstatat(::dirfd(static_cast<DIR*>(dir_)), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(failure_from_errno(errno));
  }
  return facts_of(st);
}

std::expected<EntryFacts, FsFailure> DirListing::target_facts(std::string_view relative) const {
  struct stat st {};
  const std::string r(relative);
  if (::fstatat(::dirfd(static_cast<DIR*>(dir_)), r.c_str(), &st, 0) != 0) {
    return std::unexpected(failure_from_errno(errno));
  }
  return facts_of(st);
}

std::unique_ptr<FolderHandle> DirListing::keep_handle() const {
  if (dir_ == nullptr) return nullptr;
  const int fd = ::fcntl(::dirfd(static_cast<DIR*>(dir_)), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return std::make_unique<FolderHandle>(fd);
}

std::expected<EntryFacts, FsFailure> read_entry_facts(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(failure_from_errno(errno));
  return facts_of(st);
}

std::expected<EntryFacts, FsFailure> read_target_facts(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(failure_from_errno(errno));
  return facts_of(st);
}

unsigned count_processors() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

}  // namespace vorn::platform
