#include "core/indexer/roots.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/config/app_folders.h"
#include "core/platform/folders.h"
#include "core/platform/path_key.h"
#include "core/unicode/unicode.h"

namespace vorn::indexer {
namespace {

constexpr std::array<std::string_view, 3> kAlwaysSkipped = {"venv", "__pycache__", "node_modules"};
// Directly below the root of the file system. The first names are those a Windows disk keeps at
// its top; the rest are Linux's own trees there.
constexpr std::array<std::string_view, 16> kSkippedAtDriveRoot = {
    "$recycle.bin",  "system volume information",
    "$winreagent",   "windows",
    "config.msi",    "recovery",
    "program files", "program files (x86)",
    "programdata",   "trash",
    "proc",          "sys",
    "dev",           "run",
    "tmp",           "snap"};
constexpr std::array<std::string_view, 4> kSkippedInHome = {"applications", "library", "appdata",
                                                            "snap"};
// System trees skipped wherever a walk meets them (also when a root lies above "/").
constexpr std::array<std::string_view, 7> kSystemTrees = {"/proc", "/sys",  "/dev",    "/run",
                                                          "/tmp",  "/snap", "/var/lib"};

bool ends_with_ascii_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  const std::string_view tail = s.substr(s.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// Folders of the user's own that no walk enters: the cache and trash folders of the home and
// the application's data folder (its index and models are no documents of the user's).
struct SpecialKeys {
  std::optional<std::string> home;
  std::vector<std::string> skipped;
};

const SpecialKeys& special_keys() {
  static const SpecialKeys keys = [] {
    SpecialKeys k;
    if (auto home = platform::home_dir()) {
      k.home = platform::make_path_key(*home).key;
      k.skipped.push_back(platform::make_path_key(*home / ".cache").key);
      k.skipped.push_back(platform::make_path_key(*home / ".local" / "share" / "Trash").key);
    }
    if (auto dirs = config::get_project_dirs()) {
      k.skipped.push_back(platform::make_path_key(dirs->local_data_dir).key);
    }
    for (auto tree : kSystemTrees) k.skipped.emplace_back(tree);
    return k;
  }();
  return keys;
}

std::string path_text(const std::filesystem::path& p) { return db::path_display_text(p); }

// Components that are plain names (no root, ".", "..", or empty trailing part).
std::vector<std::filesystem::path> name_components(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  for (const auto& c : p.relative_path()) {
    if (c.empty() || c == "." || c == "..") continue;
    out.push_back(c);
  }
  return out;
}

// The path without trailing separators, so that its parent is the folder above it.
std::filesystem::path without_trailing_separator(const std::filesystem::path& p) {
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return std::filesystem::path(s);
}

// A key without trailing separators, so that "/Work/" and "/Work" name one folder.
std::string_view key_without_trailing_separator(std::string_view key) {
  while (key.size() > 1 && key.back() == '/') key.remove_suffix(1);
  return key;
}

bool has_dot_component(const std::filesystem::path& p) {
  for (const auto& c : p) {
    if (c == "." || c == "..") return true;
  }
  return false;
}

// A folder written with "." or ".." in it, as the folder those name. Walked as written, its
// files would be listed under paths that no other spelling shares, and a folder inside another
// chosen folder would be indexed twice. ".." is taken as the system takes it: after a link it
// leads to the link's target's parent, so the folder is then named by its path with links
// resolved. A path that leads nowhere stays as written (the walk finds it unreadable).
std::filesystem::path fold_dot_components(const std::filesystem::path& folder) {
  if (!has_dot_component(folder)) return folder;
  const std::filesystem::path plain = without_trailing_separator(folder.lexically_normal());
  auto written = platform::read_target_facts(folder);
  if (!written) return folder;
  auto lexical = platform::read_target_facts(plain);
  if (lexical && lexical->device == written->device && lexical->inode == written->inode) {
    return plain;
  }
  std::error_code ec;
  auto resolved = std::filesystem::canonical(folder, ec);
  return ec ? folder : resolved;
}

}  // namespace

const std::optional<std::string>& home_folder_key() { return special_keys().home; }

bool is_drive_root(const std::filesystem::path& path) {
  return name_components(path).empty() && path.has_root_directory();
}

bool is_skipped_folder_name(std::string_view name, bool at_drive_root) {
  if (!name.empty() && name.front() == '.') return true;
  const std::string lower = unicode::to_lower(name);
  for (auto n : kAlwaysSkipped) {
    if (lower == n) return true;
  }
  if (at_drive_root) {
    for (auto n : kSkippedAtDriveRoot) {
      if (lower == n) return true;
    }
  }
  return false;
}

bool path_key_equals(std::string_view key, const std::filesystem::path& path) {
  return platform::make_path_key(path).key == key;
}

bool is_skipped_folder_path(const std::filesystem::path& folder, bool at_drive_root,
                            const std::optional<std::string>& home_key) {
  return is_skipped_folder_text(folder.native(), at_drive_root, home_key, nullptr);
}

bool is_skipped_folder_text(std::string_view folder, bool at_drive_root,
                            const std::optional<std::string>& home_key,
                            const platform::DirListing* parent) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const std::string key = platform::path_key_of_text(folder);
  for (const auto& k : special_keys().skipped) {
    if (key == k) return true;
  }
  const std::size_t slash = folder.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
  if (name.empty() || !unicode::is_valid_utf8(name)) return false;
  if (is_skipped_folder_name(name, at_drive_root)) return true;
  const std::string lower = unicode::to_lower(name);
  if (home_key && slash != std::string_view::npos) {
    const std::string_view above = slash == 0 ? folder.substr(0, 1) : folder.substr(0, slash);
    for (auto n : kSkippedInHome) {
      if (lower == n && platform::path_key_of_text(above) == *home_key) return true;
    }
  }
  if (lower == "target") {
    const std::string tag_name = std::string(name) + "/CACHEDIR.TAG";
    auto tag = parent != nullptr
                   ? parent->target_facts(tag_name)
                   : platform::read_target_facts(std::filesystem::path(folder) / "CACHEDIR.TAG");
    if (tag && tag->type == platform::DirEntryType::File) return true;
  }
  return false;
}

std::vector<std::filesystem::path> normalize_folder_roots(
    const std::vector<std::filesystem::path>& folders,
    const std::vector<platform::PathKey>& excluded_keys) {
  std::vector<std::filesystem::path> kept;
  std::vector<std::string> keys;
  for (const auto& written : folders) {
    std::filesystem::path f = fold_dot_components(written);
    std::string key = platform::make_path_key(f).key;
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    kept.push_back(std::move(f));
    keys.push_back(std::move(key));
  }
  const auto covered_by = [&](std::size_t fi, std::size_t gi) {
    if (!platform::check_path_key_within(keys[fi], keys[gi])) return false;
    const std::string outer_key = platform::make_path_key(without_trailing_separator(kept[gi])).key;
    const std::string_view inner_key = key_without_trailing_separator(keys[fi]);
    // An excluded folder between the two stops the outer walk before it reaches the inner one.
    for (const auto& ex : excluded_keys) {
      const std::string_view ex_key = key_without_trailing_separator(ex.key);
      if (inner_key != ex_key && platform::check_path_key_within(inner_key, ex_key) &&
          platform::check_path_key_within(ex_key, outer_key)) {
        return false;
      }
    }
    std::filesystem::path p = without_trailing_separator(kept[fi]);
    while (p.has_relative_path()) {
      p = p.parent_path();
      if (path_key_equals(outer_key, p)) return true;
      if (is_skipped_folder_path(p, false, home_folder_key())) return false;
    }
    return true;
  };
  std::vector<std::filesystem::path> out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    bool covered = false;
    for (std::size_t j = 0; j < kept.size() && !covered; ++j) {
      if (i != j) covered = covered_by(i, j);
    }
    if (!covered) out.push_back(kept[i]);
  }
  return out;
}

std::vector<platform::PathKey> compute_folder_path_keys(const config::AppSettings& settings) {
  std::vector<platform::PathKey> out;
  out.reserve(settings.exclude_roots.size());
  for (const auto& p : settings.exclude_roots) {
    out.push_back(platform::make_path_key(fold_dot_components(p)));
  }
  return out;
}

std::optional<std::string> placeholder_file_name(std::string_view name) {
  if (name.size() <= 8 || name.front() != '.') return std::nullopt;
  if (!ends_with_ascii_ci(name, ".icloud")) return std::nullopt;
  std::string inner(name.substr(1, name.size() - 8));
  if (!unicode::is_valid_utf8(inner)) return std::nullopt;
  return inner;
}

std::filesystem::path resolve_placeholder_name(const std::filesystem::path& path) {
  if (!path.has_filename()) return path;
  const std::string name = path.filename().native();
  if (!unicode::is_valid_utf8(name)) return path;
  if (auto inner = placeholder_file_name(name)) return path.parent_path() / *inner;
  return path;
}

EntryKind classify_file_name(std::string_view name, const platform::EntryFacts& facts) {
  if (auto inner = placeholder_file_name(name)) {
    if (unicode::to_lower(*inner).ends_with(".pdf")) {
      return EntryKind{EntryKind::CloudOnly, facts.mtime_secs, facts.size_bytes};
    }
  }
  // Linux has no recall-on-access attribute: every local PDF has its content on the disk.
  if (ends_with_ascii_ci(name, ".pdf") || unicode::to_lower(name).ends_with(".pdf")) {
    return EntryKind{EntryKind::Pdf, facts.mtime_secs, facts.size_bytes};
  }
  return EntryKind{};
}

EntryKind classify_folder_entry(const platform::DirListing& listing,
                                const platform::DirEntry& entry, std::string_view full_path,
                                bool at_drive_root) {
  using platform::DirEntryType;
  switch (entry.type) {
    case DirEntryType::Folder: {
      if (unicode::is_valid_utf8(entry.name) && is_skipped_folder_name(entry.name, at_drive_root)) {
        return EntryKind{};
      }
      if (is_skipped_folder_text(full_path, at_drive_root, home_folder_key(), &listing)) {
        return EntryKind{};
      }
      // A folder on another device is a mount point: the walk stays on its own file system.
      if (auto facts = listing.facts(entry.name); facts && facts->device != listing.device()) {
        return EntryKind{};
      }
      return EntryKind{EntryKind::Folder};
    }
    case DirEntryType::File: {
      const std::string_view n = entry.name;
      const bool quick =
          (n.size() >= 4 && ends_with_ascii_ci(n, ".pdf")) ||
          (n.size() >= 12 && n.front() == '.' && ends_with_ascii_ci(n, ".pdf.icloud"));
      if (!quick) return EntryKind{};
      auto facts = listing.facts(entry.name);
      if (!facts || facts->type != DirEntryType::File) return EntryKind{};
      return classify_file_name(path_text(std::filesystem::path(entry.name)), *facts);
    }
    default:
      // Symbolic links (to files or folders) and special files are never followed or taken.
      return EntryKind{};
  }
}

std::expected<EntryKind, platform::FsFailure> classify_scan_path(
    const std::filesystem::path& path) {
  auto facts = platform::read_entry_facts(path);
  if (!facts) return std::unexpected(std::move(facts.error()));
  switch (facts->type) {
    case platform::DirEntryType::Folder:
      if (is_skipped_folder_path(path, false, home_folder_key())) return EntryKind{};
      return EntryKind{EntryKind::Folder};
    case platform::DirEntryType::File:
      return classify_file_name(db::path_file_name_text(path), *facts);
    default:
      return EntryKind{};
  }
}

std::int32_t default_folder_priority(const std::filesystem::path& folder) {
  return names_priority_folder(path_text(folder)) ? 10 : 0;
}

bool names_priority_folder(std::string_view text) {
  const std::string lower = unicode::to_lower(text);
  for (std::string_view word : {"download", "desktop", "document"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

bool is_path_excluded(std::string_view key, const std::vector<platform::PathKey>& root_keys,
                      const std::vector<platform::PathKey>& excluded_keys) {
  std::optional<std::string_view> innermost;
  for (const auto& root : root_keys) {
    const std::string_view root_key = key_without_trailing_separator(root.key);
    if (platform::check_path_key_within(key, root_key) &&
        (!innermost || root_key.size() > innermost->size())) {
      innermost = root_key;
    }
  }
  for (const auto& ex : excluded_keys) {
    const std::string_view ex_key = key_without_trailing_separator(ex.key);
    if (platform::check_path_key_within(key, ex_key) &&
        (!innermost || platform::check_path_key_within(ex_key, *innermost))) {
      return true;
    }
  }
  return false;
}

bool is_path_under_roots(const std::filesystem::path& path,
                         const std::vector<std::filesystem::path>& roots,
                         const std::vector<platform::PathKey>& excluded_keys) {
  // The walk never lists a path through "." or "..": a row stored under one (from a root
  // written so before such roots were folded) is a second copy of a file listed plainly.
  if (has_dot_component(path)) return false;
  const std::string key = platform::make_path_key(path).key;
  std::vector<platform::PathKey> root_keys;
  root_keys.reserve(roots.size());
  for (const auto& root : roots) root_keys.push_back(platform::make_path_key(root));
  if (is_path_excluded(key, root_keys, excluded_keys)) return false;
  const std::filesystem::path* best = nullptr;
  std::size_t best_len = 0;
  for (std::size_t i = 0; i < roots.size(); ++i) {
    const std::string& root_key = root_keys[i].key;
    if (platform::check_path_key_within(key, root_key) &&
        (best == nullptr || root_key.size() >= best_len)) {
      best = &roots[i];
      best_len = root_key.size();
    }
  }
  if (best == nullptr) return false;
  const bool drive_root = is_drive_root(*best);
  const auto root_names = name_components(*best);
  const auto path_names = name_components(path);
  const std::string target_key = platform::make_path_key(without_trailing_separator(path)).key;
  std::filesystem::path built = without_trailing_separator(*best);
  for (std::size_t i = root_names.size(); i < path_names.size(); ++i) {
    built /= path_names[i];
    if (platform::make_path_key(built).key == target_key) return true;
    const bool first_below_drive = drive_root && i == root_names.size();
    if (is_skipped_folder_path(built, first_below_drive, home_folder_key())) return false;
  }
  return true;
}

}  // namespace vorn::indexer
