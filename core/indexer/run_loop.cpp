#include "core/indexer/run_loop.h"

#include <vector>

#include "core/db/migrate.h"
#include "core/db/upkeep.h"
#include "core/embed/model_catalogue.h"
#include "core/indexer/roots.h"
#include "core/indexer/scan.h"
#include "core/log/log.h"

namespace vorn::indexer {
namespace {

using Duration = SteadyClock::duration;

// Whole seconds since `since`; nothing when `since` lies after `now`.
std::optional<std::chrono::seconds> whole_seconds_since(SteadyClock::time_point now,
                                                        SteadyClock::time_point since) {
  if (since > now) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(now - since);
}

Duration remaining(Duration full, SteadyClock::time_point now, SteadyClock::time_point since) {
  if (since > now) return full;
  const Duration passed = now - since;
  return passed >= full ? Duration::zero() : full - passed;
}

struct LoopState {
  std::vector<std::filesystem::path> watched_roots;
  std::vector<std::filesystem::path> unwatched_roots;
  std::uint64_t watcher_generation = 0;
  bool scan_needed = true;
  SteadyClock::time_point last_scan;
  std::optional<SteadyClock::time_point> idle_since;
  bool idle_work_done = false;
  bool index_changed = false;
  std::optional<SteadyClock::time_point> last_upkeep;
  bool first_turn = true;
};

void upgrade_index_if_needed(IndexerHandle& handle, LoopState& state) {
  state.first_turn = false;
  auto logger = log::get("vornpdf::indexer");
  std::optional<std::int64_t> version;
  {
    std::lock_guard lock(handle.db->mutex);
    if (auto v = db::read_schema_version(handle.db->conn)) version = *v;
  }
  if (!version || *version >= kCurrentSchemaVersion) return;
  handle.events.send(event::IndexUpgrading{true});
  const auto started = handle.clock->now();
  db::DbResult<void> migrated;
  {
    std::lock_guard lock(handle.db->mutex);
    migrated = db::migrate_index_db(handle.db->conn);
  }
  handle.events.send(event::IndexUpgrading{false});
  if (migrated) {
    const auto now = handle.clock->now();
    const auto ms =
        now < started
            ? 0
            : std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
    logger->info("index upgraded in {} ms", ms);
    handle.events.send(event::IndexChanged{});
  } else {
    logger->warn("index upgrade failed; keeping the current index: {}", migrated.error().message);
  }
}

// Restarts the periodic schedule for a new list of roots. No file-system watcher is started
// here: until one reports, every root counts as unwatched and is rescanned periodically.
void follow_roots(const std::vector<std::filesystem::path>& roots, LoopState& state) {
  if (same_folder_list(roots, state.watched_roots)) return;
  state.watched_roots = roots;
  state.unwatched_roots = roots;
  ++state.watcher_generation;
  state.scan_needed = true;
  state.idle_work_done = false;
  state.idle_since.reset();
  if (!roots.empty()) {
    log::get("vornpdf::indexer")->warn("filesystem watcher unavailable; rescanning periodically");
  }
}

bool full_scan_due(IndexerHandle& handle, const LoopState& state, SteadyClock::time_point now) {
  if (handle.rescan.exchange(false)) return true;
  if (state.scan_needed) return true;
  if (state.unwatched_roots.empty()) return false;
  const auto since = whole_seconds_since(now, state.last_scan);
  return since && *since >= kPeriodicRescan;
}

void run_scan(IndexerHandle& handle, LoopState& state) {
  state.scan_needed = false;
  state.idle_since.reset();
  state.idle_work_done = false;
  state.last_scan = handle.clock->now();
  auto candidates = gather_scan_candidates(handle);
  if (!candidates) {
    handle.events.send(event::ScanFinished{});
    log::get("vornpdf::indexer")->warn("rescan failed: {}", candidates.error().message);
    return;
  }
  if (*candidates) {
    state.index_changed = true;
    scan_indexed_folders(handle, std::move(**candidates));
  }
  handle.events.send(event::ScanFinished{});
}

void note_work(LoopState& state) {
  state.idle_since.reset();
  state.idle_work_done = false;
  state.index_changed = true;
}

void run_idle_step(IndexerHandle& handle, LoopState& state, SteadyClock::time_point now) {
  if (state.idle_work_done) return;
  if (!state.idle_since) state.idle_since = now;
  const auto idle = whole_seconds_since(now, *state.idle_since);
  if (!idle || *idle < kIdleDelay) return;
  handle.recycle_background();
  state.idle_work_done = true;
  if (!state.index_changed) return;
  if (state.last_upkeep) {
    const auto since = whole_seconds_since(now, *state.last_upkeep);
    if (!since || *since < kUpkeepInterval) return;
  }
  auto logger = log::get("vornpdf::indexer");
  db::DbResult<db::MaintenanceReport> report;
  {
    std::lock_guard lock(handle.db->mutex);
    report = db::optimize_index_db(handle.db->conn, kUpkeepFreeBytes);
  }
  if (report) {
    logger->debug(
        "idle database maintenance complete report=MaintenanceReport {{ checkpoint_busy: {}, "
        "checkpoint_log: {}, checkpoint_done: {}, vacuumed: {} }}",
        report->checkpoint_busy, report->checkpoint_log, report->checkpoint_done, report->vacuumed);
    state.index_changed = false;
    state.last_upkeep = handle.clock->now();
  } else {
    logger->warn("idle database maintenance failed: {}", report.error().message);
  }
}

}  // namespace

std::optional<SteadyClock::duration> next_wakeup_delay(
    SteadyClock::time_point now, std::optional<SteadyClock::time_point> idle_since, bool busy,
    bool periodic_rescan, SteadyClock::time_point last_scan) {
  std::optional<Duration> delay;
  const auto consider = [&](Duration d) {
    if (!delay || d < *delay) delay = d;
  };
  if (!busy && idle_since) consider(remaining(kIdleDelay, now, *idle_since));
  if (periodic_rescan) consider(remaining(kPeriodicRescan, now, last_scan));
  return delay;
}

void run_indexer_loop(std::shared_ptr<IndexerHandle> handle_ptr, LoopSteps steps,
                      std::stop_token token) {
  IndexerHandle& handle = *handle_ptr;
  handle.cancel.exchange(false);
  handle.stop.exchange(false);
  // Clearing away model files of older releases may take a while; nothing waits for it.
  std::jthread cleanup([dir = handle.models_dir] {
    if (!dir.empty()) embed::remove_obsolete_model_files(dir);
  });

  LoopState state;
  state.last_scan = handle.clock->now();
  for (;;) {
    if (handle.stop.load() || token.stop_requested()) return;

    std::vector<std::filesystem::path> roots;
    {
      std::shared_lock lock(handle.config->mutex);
      roots = normalize_folder_roots(handle.config->settings.roots);
    }
    follow_roots(roots, state);

    if (state.first_turn) upgrade_index_if_needed(handle, state);

    if (full_scan_due(handle, state, handle.clock->now())) {
      run_scan(handle, state);
      continue;
    }

    if (steps.read_pending_file_info && steps.read_pending_file_info(handle)) {
      note_work(state);
      continue;
    }
    if (steps.run_background_pass && steps.run_background_pass(handle)) {
      note_work(state);
      continue;
    }

    const auto now = handle.clock->now();
    run_idle_step(handle, state, now);

    if (handle.stop.load() || handle.rescan.load()) continue;
    const auto delay = next_wakeup_delay(now, state.idle_since, state.idle_work_done,
                                         !state.unwatched_roots.empty(), state.last_scan);
    handle.wake.wait(delay, token);
  }
}

std::jthread spawn_indexer_loop(std::shared_ptr<IndexerHandle> handle, LoopSteps steps) {
  // The flags are lowered by the loop itself when it starts; a stop requested before that is
  // still seen through the token.
  return std::jthread([handle, steps = std::move(steps)](std::stop_token token) mutable {
    std::stop_callback on_stop(token, [handle] { signal_indexer_shutdown(*handle); });
    run_indexer_loop(handle, std::move(steps), token);
  });
}

}  // namespace vorn::indexer
