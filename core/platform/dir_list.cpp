#include "core/platform/dir_list.h"

#include <dirent.h>
#include <fcntl.h>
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
  return f;
}

}  // namespace

std::expected<DirListing, FsFailure> DirListing::open(const std::filesystem::path& folder,
                                                      bool follow_link) {
  // O_NOFOLLOW: a folder that turned into a link since it was classified is not entered.
  const int fd =
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return std::unexpected(failure_from_errno(errno));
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
