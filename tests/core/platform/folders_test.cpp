#include "core/platform/folders.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_text_file;

TEST(XdgBaseFolders, FollowTheVariablesAndFallBackBelowHome) {
  TempHome home;
  EXPECT_EQ(user_config_base(), home.path() / ".config");
  EXPECT_EQ(user_data_base(), home.path() / ".local/share");

  home.env().set("XDG_CONFIG_HOME", "/srv/cfg");
  home.env().set("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(user_config_base(), fs::path("/srv/cfg"));
  EXPECT_EQ(user_data_base(), fs::path("/srv/data"));

  // Relative and empty values are not trusted: they would depend on the working folder.
  home.env().set("XDG_CONFIG_HOME", "relative/cfg");
  home.env().set("XDG_DATA_HOME", "");
  EXPECT_EQ(user_config_base(), home.path() / ".config");
  EXPECT_EQ(user_data_base(), home.path() / ".local/share");

  home.env().set("HOME", std::nullopt);
  EXPECT_EQ(user_config_base(), std::nullopt);
  EXPECT_EQ(home_dir(), std::nullopt);
}

TEST(UserDirsFile, ReadsEachFolderInTheFormsTheFileAllows) {
  const fs::path home = "/home/ann";
  const std::string contents =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOWNLOAD_DIR=\"/data/dl \\\"x\\\"\"\n"
      "  XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"  \n"
      "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  EXPECT_EQ(parse_user_dirs(contents, UserDir::Desktop, home), home / "Schreibtisch");
  EXPECT_EQ(parse_user_dirs(contents, UserDir::Downloads, home), fs::path("/data/dl \"x\""));
  EXPECT_EQ(parse_user_dirs(contents, UserDir::Documents, home), home / "Dokumente");

  // Pointing a folder at the home folder switches it off; a later line wins.
  EXPECT_EQ(parse_user_dirs("XDG_DESKTOP_DIR=\"$HOME/\"\n", UserDir::Desktop, home), std::nullopt);
  EXPECT_EQ(parse_user_dirs("XDG_DESKTOP_DIR=\"$HOME\"", UserDir::Desktop, home), std::nullopt);
  EXPECT_EQ(parse_user_dirs("XDG_DESKTOP_DIR=\"$HOME/a\"\nXDG_DESKTOP_DIR=\"$HOME/b\"",
                            UserDir::Desktop, home),
            home / "b");
  // A relative value is neither form and is ignored.
  EXPECT_EQ(parse_user_dirs("XDG_DESKTOP_DIR=\"Desk\"", UserDir::Desktop, home), std::nullopt);
}

TEST(UserDirsFile, UserDirUsesTheFileOfTheConfigBaseElseEnglishNames) {
  TempHome home;
  EXPECT_EQ(user_dir(UserDir::Documents), home.path() / "Documents");

  write_text_file(home.path() / ".config/user-dirs.dirs",
                  "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n");
  EXPECT_EQ(user_dir(UserDir::Documents), home.path() / "Docs");
  EXPECT_EQ(user_dir(UserDir::Desktop), std::nullopt);
  EXPECT_EQ(user_dir(UserDir::Downloads), home.path() / "Downloads");

  home.env().set("HOME", std::nullopt);
  EXPECT_EQ(user_dir(UserDir::Documents), std::nullopt);
}

TEST(MountTable, DecodesEscapesAndKeepsOnlyLocalDisks) {
  const auto entries = parse_mount_table(
      "sysfs /sys sysfs rw,nosuid 0 0\n"
      "/dev/sdb1 /media/ann/My\\040Disk ext4 rw,relatime 0 0\n"
      "/dev/sdc1 /mnt/win fuseblk rw 0 0\n"
      "server:/export /mnt/nfs nfs4 rw 0 0\n"
      "tmpfs /run/media/ram tmpfs rw 0 0\n"
      "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
      "garbage\n");
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[1].mount_point, fs::path("/media/ann/My Disk"));
  EXPECT_EQ(entries[1].device, "/dev/sdb1");
  EXPECT_EQ(entries[1].fs_type, "ext4");

  std::vector<bool> local;
  for (const auto& entry : entries) local.push_back(is_local_disk_mount(entry));
  EXPECT_EQ(local, (std::vector<bool>{false, true, true, false, false, false}));
}

TEST(MountTable, ListedMountsLieUnderTheOfferedRoots) {
  // A table of its own, so that the rules are tried whatever this machine has mounted: /mnt is
  // a folder on every Debian system, the other mount points are not folders here.
  ASSERT_TRUE(fs::is_directory("/mnt"));
  const auto mounts = list_local_disk_mounts(
      "/dev/vda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /mnt ext4 rw 0 0\n"
      "/dev/sdb2 /mnt/../etc ext4 rw 0 0\n"
      "/dev/sdb3 /mnt/ ext4 rw 0 0\n"
      "server:/export /mnt nfs4 rw 0 0\n"
      "tmpfs /media tmpfs rw 0 0\n"
      "/dev/sdc1 /media/vorn-no-such-folder ext4 rw 0 0\n"
      "/dev/sdd1 /home ext4 rw 0 0\n");
  EXPECT_EQ(mounts, std::vector<fs::path>{"/mnt"});

  // And this machine's own table lists only what lies under the offered roots.
  for (const fs::path& mount : list_local_disk_mounts()) {
    const std::string text = mount.string();
    EXPECT_TRUE(text.starts_with("/media") || text.starts_with("/mnt") ||
                text.starts_with("/run/media"))
        << text;
  }
}

}  // namespace
}  // namespace vorn::platform
