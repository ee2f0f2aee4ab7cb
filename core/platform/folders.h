#pragma once
// Where the user's folders are on this system: the XDG base folders for configuration and
// data, the XDG user folders (Documents, Downloads, Desktop) and the mounted local disks.
// Everything is read from the environment and the file system on each call; nothing is cached.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::platform {

// $HOME when set and not empty.
std::optional<std::filesystem::path> home_dir();

// $XDG_CONFIG_HOME when it holds an absolute path, else $HOME/.config; nothing without both.
std::optional<std::filesystem::path> user_config_base();

// $XDG_DATA_HOME when it holds an absolute path, else $HOME/.local/share; nothing without both.
std::optional<std::filesystem::path> user_data_base();

enum class UserDir { Documents, Downloads, Desktop };

// The user folder named in user-dirs.dirs of the configuration base, else $HOME/<English
// name>. Nothing when $HOME is unknown, or when user-dirs.dirs points the folder at the home
// folder itself, which is how that file switches a folder off. The folder need not exist.
std::optional<std::filesystem::path> user_dir(UserDir which);

// The folder that the contents of a user-dirs.dirs file give for `which` ("XDG_DOCUMENTS_DIR",
// ...), with "$HOME" expanded; nothing when the file does not name it or names the home itself.
std::optional<std::filesystem::path> parse_user_dirs(std::string_view contents, UserDir which,
                                                     const std::filesystem::path& home);

// One line of the mount table.
struct MountEntry {
  std::string device;
  std::filesystem::path mount_point;
  std::string fs_type;
};

// The entries of a mount table in /proc/self/mounts form, octal escapes decoded, in file order.
std::vector<MountEntry> parse_mount_table(std::string_view contents);

// Whether a mount table entry is a local disk that users keep files on, by its device and
// file-system type: network, optical, memory and pseudo file systems are not.
bool is_local_disk_mount(const MountEntry& entry);

// Local disks mounted at or below /media, /mnt or /run/media, sorted by mount point. Removable
// devices (as the kernel flags them) are left out, as are mount points that cannot be read.
std::vector<std::filesystem::path> list_local_disk_mounts();
// The same for a mount table given in /proc/self/mounts form.
std::vector<std::filesystem::path> list_local_disk_mounts(std::string_view mount_table);

}  // namespace vorn::platform
