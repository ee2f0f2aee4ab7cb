#pragma once
// Which folders the indexer walks and which files it takes: the scan roots made from the chosen
// folders, the folders a walk never enters, the classes of directory entries and the test
// whether a path belongs to the indexed area. Pure functions of their arguments and of file
// metadata; nothing here writes.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/settings.h"
#include "core/db/paths.h"
#include "core/platform/dir_list.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {

struct EntryKind {
  enum Kind { Folder = 0, Pdf = 1, CloudOnly = 2, Skip = 3 };
  Kind kind = Skip;
  std::int64_t mtime_secs = 0;  // Pdf and CloudOnly only
  std::uint64_t size_bytes = 0;
  friend bool operator==(const EntryKind&, const EntryKind&) = default;
};

// The chosen folders without repeats and without folders that another chosen folder's walk
// reaches anyway (none does past a skipped or an excluded folder); each kept folder as written
// (with "." and ".." resolved), in input order.
std::vector<std::filesystem::path> normalize_folder_roots(
    const std::vector<std::filesystem::path>& folders,
    const std::vector<platform::PathKey>& excluded_keys);

// The keys of the excluded folders, in order.
std::vector<platform::PathKey> compute_folder_path_keys(const config::AppSettings& settings);

// Hidden names and build/cache folders; the system folders only directly below "/".
bool is_skipped_folder_name(std::string_view name, bool at_drive_root);
// The name rules on the last component, the folders kept by the user's home, cache folders
// marked with CACHEDIR.TAG, the system's own trees and the application's data folder.
bool is_skipped_folder_path(const std::filesystem::path& folder, bool at_drive_root,
                            const std::optional<std::string>& home_key);
// The same on the path's text, for a walk that lists deep trees: no path object is made, and
// with the listing of the folder above, the cache tag is looked up from there.
bool is_skipped_folder_text(std::string_view folder, bool at_drive_root,
                            const std::optional<std::string>& home_key,
                            const platform::DirListing* parent);

bool path_key_equals(std::string_view key, const std::filesystem::path& path);

// The key of the user's home folder, found once per process; none when $HOME is unknown.
const std::optional<std::string>& home_folder_key();

// One entry of an open folder listing. Links and other special files are skipped, and so is a
// folder on another file system than the listed one (a mount point).
EntryKind classify_folder_entry(const platform::DirListing& listing,
                                const platform::DirEntry& entry, std::string_view full_path,
                                bool at_drive_root);

// A path named by a change event; the error of reading its own metadata is handed back.
std::expected<EntryKind, platform::FsFailure> classify_scan_path(const std::filesystem::path& path);

// Pdf, CloudOnly (a cloud placeholder standing for a PDF) or Skip.
EntryKind classify_file_name(std::string_view name, const platform::EntryFacts& facts);

// "report.pdf" for ".report.pdf.icloud"; none for any other name.
std::optional<std::string> placeholder_file_name(std::string_view name);
std::filesystem::path resolve_placeholder_name(const std::filesystem::path& path);

// 10 for folders whose path names downloads, the desktop or documents, else 0.
std::int32_t default_folder_priority(const std::filesystem::path& folder);
// Whether a path, or one name in it, names downloads, the desktop or documents. None of the
// words holds a separator, so a folder's answer is its parent's or its own name's.
bool names_priority_folder(std::string_view text);

// Whether an excluded folder keeps the path out of the index. An excluded folder counts only
// inside the innermost root that holds the path, so that a folder chosen inside an excluded one
// brings back its own tree and nothing else; with no root holding the path every excluded folder
// counts.
bool is_path_excluded(std::string_view key, const std::vector<platform::PathKey>& root_keys,
                      const std::vector<platform::PathKey>& excluded_keys);

// Whether a changed path lies in the indexed area: below a root, not excluded, and with no
// skipped folder between the root and it.
bool is_path_under_roots(const std::filesystem::path& path,
                         const std::vector<std::filesystem::path>& roots,
                         const std::vector<platform::PathKey>& excluded_keys);

// A path without a parent ("/").
bool is_drive_root(const std::filesystem::path& path);

}  // namespace vorn::indexer
