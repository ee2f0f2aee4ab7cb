#pragma once
// The road of a new or changed PDF into the index: extraction through the background worker,
// a check that the file still belongs to the configured folders, then the stored result or the
// recorded failure on the file's row.
#include <string>
#include <vector>

#include "core/indexer/handle.h"
#include "core/indexer/walk.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {

// Works through the files one at a time (higher priority first, then newer first). True when
// any file's row changed. Stops at a raised `cancel` and when the worker pool shuts down.
bool index_pdf_files(IndexerHandle& handle, std::vector<ScannedFile> files);

// The last component of a path as display text, "" when it has none.
std::string indexing_file_name(const std::filesystem::path& path);

// Whether a file still lies in the configured folders (the snapshot's read lock held).
bool is_file_still_wanted(const config::AppSettings& settings, const platform::PathKey& file);

}  // namespace vorn::indexer
