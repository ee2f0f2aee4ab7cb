#pragma once
// Moved and renamed PDFs: a vanished row and a new file of the same size and modification time
// are one file at a new place, so the row is re-pointed instead of deleted and re-extracted.
#include <utility>
#include <vector>

#include "core/indexer/handle.h"
#include "core/indexer/walk.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {

struct MovePair {
  platform::PathKey from;
  platform::PathKey to;
};

// One pair per identity (size, time) held by exactly one vanished row and exactly one file.
std::vector<MovePair> pair_moved_files(const std::vector<db::FileRow>& vanished_rows,
                                       const std::vector<ScannedFile>& files);

// Re-points the rows of moved files. Returns the files without the moved ones and whether any
// row moved; the moved rows' old keys leave `deletion_list`.
std::pair<std::vector<ScannedFile>, bool> keep_moved_file_row(
    IndexerHandle& handle, std::vector<ScannedFile> files,
    const std::vector<db::FileRow>& vanished_rows, std::vector<platform::PathKey>& deletion_list,
    const std::vector<platform::PathKey>& excluded_keys);

}  // namespace vorn::indexer
