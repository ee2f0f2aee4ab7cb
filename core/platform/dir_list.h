#pragma once
// Folder listings for the folder walk: entries come from readdir with their d_type, and only the
// entries a caller asks about get an lstat. Symbolic links are reported as links and never
// followed; a folder on another file system than the one being listed is reported as a mount
// point, so a walk stays on the device it started on.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::platform {

enum class DirEntryType { File, Folder, Link, Other };

struct DirEntry {
  std::string name;  // the raw bytes of the name
  DirEntryType type = DirEntryType::Other;
};

// What lstat says about one entry or path.
struct EntryFacts {
  DirEntryType type = DirEntryType::Other;
  std::int64_t mtime_secs = 0;  // whole seconds since 1970, 0 for earlier times
  std::uint64_t size_bytes = 0;
  std::uint64_t device = 0;
  // Enough with the above to tell two versions of a file apart: a rewrite within the same second
  // still moves the nanoseconds, a replacement brings another inode.
  std::int64_t mtime_nsecs = 0;
  std::uint64_t inode = 0;
};

struct FsFailure {
  bool not_found = false;  // the path or a folder on it does not exist
  std::string message;
};

// An open folder kept to open the folders in it by name. A path is looked up one folder at a
// time, so a walk that opened each folder by its path would pay for the depth of every folder
// again; opened from the folder above, each costs the same at any depth.
class FolderHandle {
 public:
  explicit FolderHandle(int fd) : fd_(fd) {}
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  ~FolderHandle();
  int fd() const { return fd_; }

 private:
  int fd_;
};

// An open folder. Moves only; closes on destruction.
class DirListing {
 public:
  // A folder that is a symbolic link is refused unless `follow_link` is set (the folders the
  // user chose are followed; folders met during a walk never are).
  static std::expected<DirListing, FsFailure> open(const std::filesystem::path& folder,
                                                   bool follow_link = false);
  // The folder `name` inside `parent`; a link is refused.
  static std::expected<DirListing, FsFailure> open_in(const FolderHandle& parent,
                                                      std::string_view name);
  DirListing(DirListing&& other) noexcept;
  DirListing& operator=(DirListing&& other) noexcept;
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;
  ~DirListing();

  // The next entry without "." and "..": nothing at the end, a failure for an entry that
  // cannot be read (the listing may go on after it).
  std::optional<std::expected<DirEntry, FsFailure>> next();
  // lstat of one entry of this folder.
  std::expected<EntryFacts, FsFailure> facts(std::string_view name) const;
  // stat of a path relative to this folder (links followed).
  std::expected<EntryFacts, FsFailure> target_facts(std::string_view relative) const;
  // The folder kept open beyond this listing; none when no descriptor is to be had.
  std::unique_ptr<FolderHandle> keep_handle() const;
  // The device of the folder itself.
  std::uint64_t device() const { return device_; }

 private:
  DirListing() = default;
  static std::expected<DirListing, FsFailure> from_descriptor(int fd);
  void* dir_ = nullptr;  // DIR*
  std::uint64_t device_ = 0;
  bool ended_ = false;
};

// open(2) of a path of any length. A path the system takes in one piece is opened as it is;
// a longer one (past PATH_MAX) is opened a folder at a time below the longest prefix that fits,
// each of those folders with O_NOFOLLOW, so a link swapped in on the way is never followed.
// `flags` apply to the last component (O_CLOEXEC is always added). -1 and errno on failure.
int open_any_length(const std::filesystem::path& path, int flags);

// lstat of a path (links not followed).
std::expected<EntryFacts, FsFailure> read_entry_facts(const std::filesystem::path& path);
// stat of a path (links followed).
std::expected<EntryFacts, FsFailure> read_target_facts(const std::filesystem::path& path);

// The number of processors the system reports online; 0 when it cannot tell.
unsigned count_processors();

}  // namespace vorn::platform
