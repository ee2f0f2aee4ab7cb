#include "core/config/candidate_folders.h"

#include <system_error>

#include "core/platform/folders.h"
#include "core/platform/path_key.h"

namespace vorn::config {
namespace fs = std::filesystem;

namespace {

void add_user_folders(std::vector<FolderSuggestion>& out) {
  const auto home = platform::home_dir();
  if (!home) return;
  static constexpr std::pair<platform::UserDir, const char*> kUserFolders[] = {
      {platform::UserDir::Documents, "Documents"},
      {platform::UserDir::Downloads, "Downloads"},
      {platform::UserDir::Desktop, "Desktop"}};
  for (const auto& [which, label] : kUserFolders) {
    auto folder = platform::user_dir(which);
    std::error_code ec;
    if (!folder || !fs::exists(fs::status(*folder, ec))) continue;
    out.push_back(FolderSuggestion{*folder, label, true});
  }

  // Cloud folders synced into the home folder, such as "OneDrive" and
  // "OneDrive - Example Org", in the order the listing gives them.
  std::error_code ec;
  fs::directory_iterator it(*home, ec);
  for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!name.starts_with("OneDrive")) continue;
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;  // follows a link to its target
    out.push_back(FolderSuggestion{*home / name, name, true});
  }
}

// A folder inside another ticked folder starts unticked. Every key is taken before anything
// changes, so a folder inside an unticked folder is unticked too; equal keys leave each other
// alone.
void untick_nested(std::vector<FolderSuggestion>& suggestions) {
  std::vector<std::string> keys;
  std::vector<std::size_t> ticked;
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    if (!suggestions[i].selected) continue;
    ticked.push_back(i);
    keys.push_back(platform::make_path_key(suggestions[i].path).key);
  }
  for (std::size_t a = 0; a < ticked.size(); ++a) {
    for (std::size_t b = 0; b < ticked.size(); ++b) {
      if (keys[a] == keys[b]) continue;
      if (platform::check_path_key_within(keys[a], keys[b]))
        suggestions[ticked[a]].selected = false;
    }
  }
}

}  // namespace

std::vector<FolderSuggestion> list_candidate_folders() {
  std::vector<FolderSuggestion> suggestions;
  add_user_folders(suggestions);
  untick_nested(suggestions);
  for (const fs::path& mount : platform::list_local_disk_mounts()) {
    std::string name = mount.filename().string();
    suggestions.push_back(FolderSuggestion{mount, "Drive (" + name + ")", false});
  }
  return suggestions;
}

}  // namespace vorn::config
