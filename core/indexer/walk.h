#pragma once
// The parallel folder walk: lists every folder the skip rules let it enter, on several threads
// at once, and hands back the PDFs that are new or changed against the index, the key of every
// PDF it saw and the folders it could not read. Reads the file system only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/db/paths.h"
#include "core/error.h"
#include "core/indexer/events.h"
#include "core/indexer/handle.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {

struct ScannedFile {
  platform::PathKey path;
  std::int64_t mtime_secs = 0;
  std::uint64_t size_bytes = 0;
  std::int32_t priority = 0;
};

// Every `files` row by its path key.
using KnownFiles = std::unordered_map<std::string, db::FileRow>;

struct WalkResult {
  std::vector<platform::PathKey> unreadable;
  std::vector<ScannedFile> files;
  std::unordered_set<std::string> seen;  // path keys
};

// Shared by all threads of one walk.
struct WalkProgress {
  WalkProgress(EventSender s, const Clock& c) : sender(std::move(s)), clock(&c) {
    last_report = clock->now();
  }
  EventSender sender;
  const Clock* clock;
  std::atomic<std::uint64_t> folders{0};
  std::atomic<std::uint64_t> pdfs{0};
  std::mutex mutex;
  SteadyClock::time_point last_report;  // guarded by `mutex`
};

// Sends the counts as they stand, whatever the time since the last report.
void send_final_progress(WalkProgress& progress);

// Walks the roots in order; fails only when a walk thread cannot start or fails.
Result<WalkResult> walk_folder_roots(const std::vector<std::filesystem::path>& roots,
                                     const KnownFiles& known,
                                     const std::vector<platform::PathKey>& excluded_keys,
                                     const std::atomic<bool>& cancel, WalkProgress& progress);

// One folder and everything below it (a watched folder that changed), inside the given roots.
Result<WalkResult> walk_single_folder(const std::filesystem::path& folder, const KnownFiles& known,
                                      const std::vector<std::filesystem::path>& roots,
                                      const std::vector<platform::PathKey>& excluded_keys,
                                      const std::atomic<bool>& cancel, WalkProgress& progress);

// Walk threads for a processor count as the system reports it: at most 16, 4 when unknown.
unsigned walk_thread_count(unsigned processors);

}  // namespace vorn::indexer
