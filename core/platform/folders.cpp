#include "core/platform/folders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vorn::platform {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The XDG rule: a variable that is unset, empty or relative is ignored in favour of the
// fallback below the home folder.
std::optional<fs::path> xdg_base(const char* variable, const char* fallback_below_home) {
  if (auto value = env_text(variable); value && fs::path(*value).is_absolute()) {
    return fs::path(*value);
  }
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / fallback_below_home;
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

std::string_view user_dir_key(UserDir which) {
  switch (which) {
    case UserDir::Documents:
      return "XDG_DOCUMENTS_DIR";
    case UserDir::Downloads:
      return "XDG_DOWNLOAD_DIR";
    case UserDir::Desktop:
      return "XDG_DESKTOP_DIR";
  }
  return {};
}

std::string_view user_dir_fallback(UserDir which) {
  switch (which) {
    case UserDir::Documents:
      return "Documents";
    case UserDir::Downloads:
      return "Downloads";
    case UserDir::Desktop:
      return "Desktop";
  }
  return {};
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The value of a shell assignment as user-dirs.dirs writes it: double-quoted, with a backslash
// escaping the next character. Unquoted values are taken as they stand.
std::string unquote_shell_value(std::string_view value) {
  if (value.size() < 2 || value.front() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i < value.size(); ++i) {
    char c = value[i];
    if (c == '"') break;
    if (c == '\\' && i + 1 < value.size()) c = value[++i];
    out.push_back(c);
  }
  return out;
}

bool same_folder_text(const fs::path& a, const fs::path& b) {
  return a.lexically_normal() == b.lexically_normal() ||
         (a / "").lexically_normal() == (b / "").lexically_normal();
}

// Mount points write blanks, tabs, line feeds and backslashes as three-digit octal escapes.
std::string decode_mount_field(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '7'; })) {
        out.push_back(
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool under_offered_root(const fs::path& mount_point) {
  static constexpr std::array<std::string_view, 3> kRoots = {"/media", "/mnt", "/run/media"};
  const std::string text = mount_point.lexically_normal().string();
  return std::any_of(kRoots.begin(), kRoots.end(), [&](std::string_view root) {
    return text == root ||
           (text.size() > root.size() && text.starts_with(root) && text[root.size()] == '/');
  });
}

// The kernel's removable flag of the block device behind a mount point. A partition carries
// the flag on its whole disk, one folder up in sysfs. Devices without sysfs entries (btrfs
// subvolumes, device mapper over a fixed disk) count as fixed.
bool is_removable_device(const fs::path& mount_point) {
  struct stat st {};
  if (::stat(mount_point.c_str(), &st) != 0) return false;
  const fs::path block = fs::path("/sys/dev/block") / (std::to_string(major(st.st_dev)) + ":" +
                                                       std::to_string(minor(st.st_dev)));
  std::error_code ec;
  fs::path device = fs::canonical(block, ec);
  if (ec) return false;
  if (fs::exists(device / "partition", ec)) device = device.parent_path();
  auto flag = read_small_file(device / "removable");
  return flag && !flag->empty() && flag->front() == '1';
}

}  // namespace

std::optional<fs::path> home_dir() {
  auto home = env_text("HOME");
  if (!home) return std::nullopt;
  return fs::path(*home);
}

std::optional<fs::path> user_config_base() { return xdg_base("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> user_data_base() { return xdg_base("XDG_DATA_HOME", ".local/share"); }

namespace {

// What user-dirs.dirs says about one folder: whether it names it at all, and the folder
// when it names one other than the home folder.
struct UserDirEntry {
  bool named = false;
  std::optional<fs::path> path;
};

UserDirEntry find_user_dir(std::string_view contents, UserDir which, const fs::path& home) {
  const std::string_view key = user_dir_key(which);
  UserDirEntry entry;
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = trim_blanks(contents.substr(0, end));
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim_blanks(line.substr(0, eq)) != key) continue;
    const std::string value = unquote_shell_value(trim_blanks(line.substr(eq + 1)));
    fs::path path;
    if (value == "$HOME") {
      path = home;
    } else if (value.starts_with("$HOME/")) {
      path = home / value.substr(6);
    } else if (!value.empty() && value.front() == '/') {
      path = value;
    } else {
      continue;  // neither form the file allows
    }
    // A later line overrides an earlier one, as when a shell sources the file.
    entry.named = true;
    entry.path = path;
  }
  if (entry.path && same_folder_text(*entry.path, home)) entry.path.reset();
  return entry;
}

}  // namespace

std::optional<fs::path> parse_user_dirs(std::string_view contents, UserDir which,
                                        const fs::path& home) {
  return find_user_dir(contents, which, home).path;
}

std::optional<fs::path> user_dir(UserDir which) {
  auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto config = user_config_base()) {
    if (auto contents = read_small_file(*config / "user-dirs.dirs")) {
      UserDirEntry entry = find_user_dir(*contents, which, *home);
      if (entry.named) return entry.path;
    }
  }
  return *home / user_dir_fallback(which);
}

std::vector<MountEntry> parse_mount_table(std::string_view contents) {
  std::vector<MountEntry> entries;
  while (!contents.empty()) {
    const std::size_t end = contents.find('\n');
    std::string_view line = contents.substr(0, end);
    contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
    std::array<std::string_view, 3> fields;
    std::size_t count = 0;
    while (count < fields.size()) {
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const std::size_t stop = std::min(line.find_first_of(" \t"), line.size());
      fields[count++] = line.substr(0, stop);
      line.remove_prefix(stop);
    }
    if (count < fields.size()) continue;
    entries.push_back(MountEntry{decode_mount_field(fields[0]), decode_mount_field(fields[1]),
                                 std::string(fields[2])});
  }
  return entries;
}

bool is_local_disk_mount(const MountEntry& entry) {
  // File systems that live on a local block device and hold user files. "fuseblk" is how
  // NTFS and exFAT drivers in user space show up.
  static constexpr std::array<std::string_view, 14> kDiskTypes = {
      "ext2", "ext3",  "ext4", "xfs",   "btrfs",   "f2fs",    "jfs",
      "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "hfsplus", "reiserfs"};
  if (!entry.device.starts_with("/dev/")) return false;
  return std::find(kDiskTypes.begin(), kDiskTypes.end(), entry.fs_type) != kDiskTypes.end();
}

std::vector<fs::path> list_local_disk_mounts() {
  auto table = read_small_file("/proc/self/mounts");
  if (!table) return {};
  return list_local_disk_mounts(*table);
}

std::vector<fs::path> list_local_disk_mounts(std::string_view mount_table) {
  std::vector<fs::path> mounts;
  for (const MountEntry& entry : parse_mount_table(mount_table)) {
    if (!is_local_disk_mount(entry) || !under_offered_root(entry.mount_point)) continue;
    std::error_code ec;
    if (!fs::is_directory(entry.mount_point, ec)) continue;
    if (is_removable_device(entry.mount_point)) continue;
    fs::path point = entry.mount_point.lexically_normal();
    if (point.has_relative_path() && !point.has_filename()) point = point.parent_path();
    if (std::find(mounts.begin(), mounts.end(), point) == mounts.end()) mounts.push_back(point);
  }
  std::sort(mounts.begin(), mounts.end());
  return mounts;
}

}  // namespace vorn::platform
