#pragma once
// Unpacking a downloaded release archive into the staging folder. Only plain files and folders
// are written: link and device entries, absolute names and names that climb with ".." refuse the
// whole archive, nothing is written outside the base folder, and the Unix mode bits of files
// are restored so the new executable can run.
#include <filesystem>
#include <optional>

#include "core/error.h"

namespace vorn::update {

// Extracts every entry of the archive at `archive` under `base` (created with its parents). A
// name ending in ".zip" is read as a zip archive, anything else as a gzip-compressed tar
// archive. What was extracted before a failure stays for the caller to remove.
Result<void> extract_update_archive(const std::filesystem::path& archive,
                                    const std::filesystem::path& base);

// The release root: the single entry of `unpacked`, a folder holding `executable_name` as an
// executable regular file. Nothing when the layout differs.
std::optional<std::filesystem::path> find_unpacked_release_root(
    const std::filesystem::path& unpacked, const std::filesystem::path& executable_name);

}  // namespace vorn::update
