#pragma once
// The indexer task: turn after turn it decides what the indexer does next — an index upgrade at
// start, full scans when asked or due, one unit of background work when idle, a fresh
// background worker and database upkeep after a short idle spell — and sleeps on the handle's
// wake-up signal when nothing is due.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/db/schema.h"
#include "core/indexer/handle.h"
#include "core/indexer/watch.h"

namespace vorn::indexer {

// The background steps that the file-information, OCR, layout and embedding passes provide.
// Each returns true when it did a unit of work; an empty step never has work.
struct LoopSteps {
  std::function<bool(IndexerHandle&)> read_pending_file_info;
  std::function<bool(IndexerHandle&)> run_background_pass;
  // Starts the watcher of a new list of roots; it runs on a thread of its own and must return
  // soon after `stop` is requested. Empty means `start_folder_watcher`.
  std::function<FolderWatcher(const std::vector<std::filesystem::path>&,
                              std::shared_ptr<WatchEventQueue>, std::stop_token)>
      start_folder_watcher;
  // The free bytes of the disk that holds the index, or none when it cannot be told. While
  // storing is stopped the loop looks at it now and then and tries again once room came back.
  // Empty: storing is tried again only after its delay.
  std::function<std::optional<std::uintmax_t>()> storage_room;
};

// Fixed times of the loop.
inline constexpr auto kPeriodicRescan = std::chrono::seconds(900);
inline constexpr auto kIdleDelay = std::chrono::seconds(2);
// How long a full scan waits for a starting watcher's report before it runs anyway.
inline constexpr auto kWatcherReportWait = std::chrono::seconds(5);
inline constexpr auto kUpkeepInterval = std::chrono::seconds(300);
// How long after a pass whose storing stopped the files are tried again (doubling while it
// keeps stopping).
inline constexpr auto kStoringRetryDelay = std::chrono::seconds(60);
// How often a root whose folder is missing or may not be read is looked at again: once it can
// be read, it is watched and scanned.
inline constexpr auto kRootRecheckInterval = std::chrono::seconds(1);
// While storing is stopped: how often the disk's room is looked at, and how much more than at
// the stop means room came back (a full disk keeps a little for the system).
inline constexpr auto kStoringRoomCheck = std::chrono::seconds(5);
inline constexpr std::uintmax_t kStoringRoomRegained = 16ull * 1024 * 1024;
inline constexpr std::uint64_t kUpkeepFreeBytes = 64ull * 1024 * 1024;
inline constexpr std::int64_t kCurrentSchemaVersion = db::kSchemaVersion;

// Runs until `stop` is raised on the handle (or a stop is requested on the token).
void run_indexer_loop(std::shared_ptr<IndexerHandle> handle, LoopSteps steps,
                      std::stop_token token = {});

// The loop on a thread of its own. Requesting a stop on the thread (or destroying it) raises
// the handle's cancel and stop flags and wakes the loop.
std::jthread spawn_indexer_loop(std::shared_ptr<IndexerHandle> handle, LoopSteps steps = {});

// What is left at `now` of a wait of `full` that began at `since`: none once it has passed, all
// of it when `since` lies after `now`.
SteadyClock::duration time_left(SteadyClock::duration full, SteadyClock::time_point now,
                                SteadyClock::time_point since);

// How long until the idle step or a periodic rescan is due; nothing when neither is. The loop's
// whole sleep, which also waits for file events to settle, is `next_wakeup_delay` (watch.h).
std::optional<SteadyClock::duration> idle_or_rescan_delay(
    SteadyClock::time_point now, std::optional<SteadyClock::time_point> idle_since, bool busy,
    bool periodic_rescan, SteadyClock::time_point last_scan);

}  // namespace vorn::indexer
