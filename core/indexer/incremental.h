#pragma once
// The incremental update: settled watch events turned into index changes without a full scan.
// The same rules as the full scan apply to the handful of paths: the unchanged test, move
// recognition, and no deletion under a root that looks empty (an unplugged drive).
#include <optional>
#include <vector>

#include "core/indexer/handle.h"
#include "core/indexer/walk.h"
#include "core/indexer/watch.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {

inline constexpr std::size_t kRemovalSlice = 500;

struct WatchChanges {
  std::vector<ScannedFile> files;           // PDFs to (re)index, each path once
  std::vector<platform::PathKey> removals;  // sorted, each verified missing
  std::vector<platform::PathKey> empty_roots;
  bool gone_under_empty_root = false;  // a removal held back there: the file is gone, its row kept
};

// What the settled events mean for the index; nothing when there are none or the indexer is
// being cancelled.
Result<std::optional<WatchChanges>> collect_watch_changes(IndexerHandle& handle,
                                                          const SettledWatchEvents& settled);
void apply_watch_changes(IndexerHandle& handle, WatchChanges changes);

}  // namespace vorn::indexer
