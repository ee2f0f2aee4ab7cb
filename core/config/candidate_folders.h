#pragma once
// The folders offered for indexing on first run.
#include <filesystem>
#include <string>
#include <vector>

namespace vorn::config {

struct FolderSuggestion {
  std::filesystem::path path;
  std::string label;
  bool selected = false;
  friend bool operator==(const FolderSuggestion&, const FolderSuggestion&) = default;
};

// Documents, Downloads and Desktop (ticked), the OneDrive folders of the home folder (ticked),
// then the local disks mounted under /media, /mnt and /run/media (unticked). A user folder
// that lies inside another ticked one starts unticked. Places that cannot be found or read
// are left out; never fails.
std::vector<FolderSuggestion> list_candidate_folders();

}  // namespace vorn::config
