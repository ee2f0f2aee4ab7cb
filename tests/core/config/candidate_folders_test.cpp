#include "core/config/candidate_folders.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vorn::config {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_text_file;

// The entries before the first drive, and checks on the drives after them.
std::vector<FolderSuggestion> user_entries(const std::vector<FolderSuggestion>& all) {
  std::vector<FolderSuggestion> users;
  bool drives = false;
  for (const FolderSuggestion& s : all) {
    if (s.label.starts_with("Drive (")) {
      drives = true;
      EXPECT_FALSE(s.selected) << s.path;
      continue;
    }
    EXPECT_FALSE(drives) << "user folder after a drive: " << s.path;
    users.push_back(s);
  }
  return users;
}

TEST(CandidateFolders, DocumentsInsideOneDriveStartsUnticked) {
  TempHome home;
  const fs::path h = home.path();
  write_text_file(h / ".config/user-dirs.dirs",
                  "XDG_DOCUMENTS_DIR=\"$HOME/OneDrive/Documents\"\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  fs::create_directories(h / "OneDrive/Documents");
  fs::create_directories(h / "Downloads");
  fs::create_directories(h / "Desktop");

  const auto users = user_entries(list_candidate_folders());
  EXPECT_EQ(users, (std::vector<FolderSuggestion>{
                       {h / "OneDrive/Documents", "Documents", false},
                       {h / "Downloads", "Downloads", true},
                       {h / "Desktop", "Desktop", true},
                       {h / "OneDrive", "OneDrive", true},
                   }));
}

TEST(CandidateFolders, OneDriveFoldersAreFoldersWhoseNameBeginsWithOneDrive) {
  TempHome home;
  const fs::path h = home.path();
  fs::create_directories(h / "OneDrive");
  fs::create_directories(h / "OneDrive - Example Org");
  fs::create_directories(h / "onedrive");
  fs::create_directories(h / "elsewhere/cloud");
  fs::create_directory_symlink(h / "elsewhere/cloud", h / "OneDrive-linked");
  write_text_file(h / "OneDrive notes.txt", "a file, not a folder");

  auto users = user_entries(list_candidate_folders());
  std::sort(users.begin(), users.end(),
            [](const auto& a, const auto& b) { return a.label < b.label; });
  EXPECT_EQ(users, (std::vector<FolderSuggestion>{
                       {h / "OneDrive", "OneDrive", true},
                       {h / "OneDrive - Example Org", "OneDrive - Example Org", true},
                       {h / "OneDrive-linked", "OneDrive-linked", true},
                   }));
}

TEST(CandidateFolders, EqualFoldersStayTickedAndMissingFoldersAreLeftOut) {
  TempHome home;
  const fs::path h = home.path();
  write_text_file(h / ".config/user-dirs.dirs",
                  "XDG_DOCUMENTS_DIR=\"$HOME/Stuff\"\nXDG_DESKTOP_DIR=\"$HOME/Stuff\"\n"
                  "XDG_DOWNLOAD_DIR=\"$HOME/NotThere\"\n");
  fs::create_directories(h / "Stuff");
  EXPECT_EQ(user_entries(list_candidate_folders()),
            (std::vector<FolderSuggestion>{{h / "Stuff", "Documents", true},
                                           {h / "Stuff", "Desktop", true}}));
}

TEST(CandidateFolders, WithoutAHomeOnlyDrivesAreOffered) {
  TempHome home;
  fs::create_directories(home.path() / "Documents");
  home.env().set("HOME", std::nullopt);
  EXPECT_TRUE(user_entries(list_candidate_folders()).empty());
}

}  // namespace
}  // namespace vorn::config
