#include "core/indexer/run_loop.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <system_error>
#include <vector>

#include "core/db/files.h"
#include "core/db/migrate.h"
#include "core/db/upkeep.h"
#include "core/embed/model_catalogue.h"
#include "core/indexer/incremental.h"
#include "core/indexer/roots.h"
#include "core/indexer/scan.h"
#include "core/indexer/watch.h"
#include "core/log/log.h"
#include "core/platform/dir_list.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {
namespace {

using Duration = SteadyClock::duration;

// Whole seconds since `since`; nothing when `since` lies after `now`.
std::optional<std::chrono::seconds> whole_seconds_since(SteadyClock::time_point now,
                                                        SteadyClock::time_point since) {
  if (since > now) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(now - since);
}

using WatcherStarter = decltype(LoopSteps::start_folder_watcher);

// What a watcher start hands back to the loop: the watcher and the generation of roots it was
// started for.
struct WatcherReport {
  FolderWatcher watcher;
  std::uint64_t generation = 0;
};

// The channel from the watcher starts to the loop. Sending wakes the loop; the loop holds the
// channel for its whole life, so a report never finds it gone.
class WatcherReportChannel {
 public:
  explicit WatcherReportChannel(std::shared_ptr<IndexerHandle> handle)
      : handle_(std::move(handle)) {}

  void send(WatcherReport report) {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(report));
    }
    handle_->wake().notify();
  }

  std::deque<WatcherReport> take_all() {
    std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
  }

 private:
  std::shared_ptr<IndexerHandle> handle_;
  std::mutex mutex_;
  std::deque<WatcherReport> reports_;
};

// A watcher start on a thread of its own. Destroying it asks the start to stop and joins it,
// which is quick: a stopped start returns after the folder at hand.
struct WatcherStart {
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread;
};

struct LoopState {
  ~LoopState() {
    // Every start is asked first, so that they wind down together rather than one by one.
    for (auto& start : starts) start.thread.request_stop();
  }

  std::vector<std::filesystem::path> watched_roots;
  std::vector<std::filesystem::path> unwatched_roots;
  std::uint64_t watcher_generation = 0;
  bool scan_needed = true;
  // While the watcher of the current roots is still adding its watches, a scan could pass a
  // folder before its watch exists, and a change there would be seen by neither. So the scan
  // waits for the report until this instant; a scan that could not wait is followed by another
  // once the watches are in place.
  std::optional<SteadyClock::time_point> report_wait_until;
  bool scanned_while_awaiting_report = false;
  SteadyClock::time_point last_scan;
  std::optional<SteadyClock::time_point> idle_since;
  bool idle_work_done = false;
  bool index_changed = false;
  std::optional<SteadyClock::time_point> last_upkeep;
  bool first_turn = true;
  // The file-system watcher of `watched_roots`, the channel it sends into, the roots' canonical
  // paths (for events reported under them) and the events waiting to settle.
  std::shared_ptr<WatchEventQueue> watch_events;
  FolderWatcher folder_watcher;
  std::vector<std::optional<std::filesystem::path>> root_alternatives;
  PendingWatchEvents pending;
  // Roots whose watches hit the watch limit before their watcher's report came in; the report
  // must not make them count as watched again.
  std::vector<std::filesystem::path> roots_past_watch_limit;
  // Roots left unwatched because their folder is missing or may not be read, or whose folder
  // went away (removed, renamed, replaced) while it was watched. Nothing would tell when such a
  // folder is back, so they are looked at every so often; once one can be read, the watcher
  // starts again and a scan follows.
  std::vector<std::filesystem::path> roots_to_recheck;
  std::optional<SteadyClock::time_point> last_recheck;
  std::shared_ptr<WatcherReportChannel> watcher_reports;
  // After a pass whose storing stopped (a full disk, a failing file), a full scan is due again
  // at this instant; each retry that stops again waits twice as long, up to the periodic rescan.
  std::optional<SteadyClock::time_point> storing_retry_at;
  Duration storing_retry_delay = Duration::zero();
  // The disk's room when storing stopped, and when it was last looked at since.
  std::optional<std::uintmax_t> room_at_storing_stop;
  SteadyClock::time_point room_looked_at{};
  // Last, so that the starts are joined before anything they send into goes.
  std::vector<WatcherStart> starts;
};

void add_unique(std::vector<std::filesystem::path>& list, const std::filesystem::path& path) {
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

bool can_list(const std::filesystem::path& root) {
  return platform::DirListing::open(root, true).has_value();
}

void upgrade_index_if_needed(IndexerHandle& handle, LoopState& state) {
  state.first_turn = false;
  auto logger = log::get("vornpdf::indexer");
  std::optional<std::int64_t> version;
  {
    auto writer = handle.db()->lock();
    if (auto v = db::read_schema_version(writer.conn())) version = *v;
  }
  if (!version || *version >= kCurrentSchemaVersion) return;
  handle.events().send(event::IndexUpgrading{true});
  const auto started = handle.clock().now();
  db::DbResult<void> migrated;
  {
    auto writer = handle.db()->lock();
    migrated = db::migrate_index_db(writer.conn());
  }
  handle.events().send(event::IndexUpgrading{false});
  if (migrated) {
    const auto now = handle.clock().now();
    const auto ms =
        now < started
            ? 0
            : std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
    logger->info("index upgraded in {} ms", ms);
    handle.events().send(event::IndexChanged{});
  } else {
    logger->warn("index upgrade failed; keeping the current index: {}", migrated.error().message);
  }
}

// A new list of roots gets a new watcher and a full scan. The watcher starts in the background
// (adding the watches of a large tree takes a while) and reports by generation; until then, and
// for the roots it cannot cover, the roots are rescanned periodically.
void follow_roots(const std::shared_ptr<IndexerHandle>& handle, const WatcherStarter& starter,
                  const std::vector<std::filesystem::path>& roots, LoopState& state) {
  if (same_folder_list(roots, state.watched_roots)) return;
  if (state.watch_events) state.watch_events->close();
  state.watch_events.reset();
  state.folder_watcher = {};
  for (auto& start : state.starts) start.thread.request_stop();  // their reports are stale
  state.watched_roots = roots;
  state.root_alternatives.clear();
  for (const auto& root : roots) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(root, ec);
    state.root_alternatives.push_back(ec ? std::nullopt : std::optional(std::move(canonical)));
  }
  state.unwatched_roots = roots;
  state.roots_past_watch_limit.clear();
  state.roots_to_recheck.clear();
  state.report_wait_until.reset();
  state.scanned_while_awaiting_report = false;
  ++state.watcher_generation;
  state.scan_needed = true;
  state.idle_work_done = false;
  state.idle_since.reset();
  state.pending.clear();
  if (roots.empty()) return;
  state.watch_events =
      std::make_shared<WatchEventQueue>(4096, [handle] { handle->wake().notify(); });
  auto task = [roots, starter, sender = state.watch_events, reports = state.watcher_reports,
               generation = state.watcher_generation](std::stop_token stop) {
    auto watcher =
        starter ? starter(roots, sender, stop) : start_folder_watcher(roots, sender, stop);
    reports->send(WatcherReport{std::move(watcher), generation});
  };
  state.report_wait_until = handle->clock().now() + kWatcherReportWait;
  WatcherStart start;
  try {
    start.thread = std::jthread([task, finished = start.finished](std::stop_token stop) {
      task(stop);
      finished->store(true);
    });
  } catch (const std::system_error&) {
    // No thread to spare: the loop starts the watcher itself rather than going without.
    task(std::stop_token{});
    return;
  }
  state.starts.push_back(std::move(start));
}

// Installs the watcher of the current roots once its start reports; reports of older roots are
// dropped with their watchers.
void take_watcher_reports(LoopState& state) {
  std::erase_if(state.starts, [](const WatcherStart& s) { return s.finished->load(); });
  for (auto& report : state.watcher_reports->take_all()) {
    if (report.generation != state.watcher_generation) continue;
    if (!report.watcher.watcher) {
      log::get("vornpdf::indexer")->warn("filesystem watcher unavailable; rescanning periodically");
    }
    state.folder_watcher = std::move(report.watcher);
    state.unwatched_roots = state.folder_watcher.unwatched;
    for (const auto& root : state.roots_past_watch_limit) add_unique(state.unwatched_roots, root);
    state.roots_to_recheck.clear();
    if (state.folder_watcher.watcher) {
      for (const auto& root : state.unwatched_roots) {
        if (!can_list(root)) state.roots_to_recheck.push_back(root);
      }
    }
    state.report_wait_until.reset();
    if (std::exchange(state.scanned_while_awaiting_report, false) &&
        state.unwatched_roots.size() < state.watched_roots.size()) {
      state.scan_needed = true;
    }
  }
}

// Moves the watcher's events into the pending map, each under its path key.
void take_watch_events(IndexerHandle& handle, const std::vector<std::filesystem::path>& roots,
                       const std::vector<platform::PathKey>& excluded, LoopState& state) {
  if (!state.watch_events) return;
  // Events taken together settle together: the two sides of a rename arrive in one take.
  const auto now = handle.clock().now();
  for (auto& e : state.watch_events->take_all()) {
    if (e.kind == WatchEvent::Kind::Rescan) {
      state.scan_needed = true;
      continue;
    }
    if (e.kind == WatchEvent::Kind::RootGone) {
      if (can_list(e.path)) {
        // Another folder is there already (a link made to lead elsewhere, a folder put in the
        // root's place): every root is watched afresh, and the scan that follows the new
        // watches finds what the folder holds.
        log::get("vornpdf::indexer")
            ->info("watched folder {} is another folder now; watching and scanning it",
                   db::path_display_text(e.path));
        state.watched_roots.clear();
        continue;
      }
      // The rows under it stay (a root that cannot be listed keeps them); the scan tells the
      // window that the folder cannot be read.
      if (std::find(state.roots_to_recheck.begin(), state.roots_to_recheck.end(), e.path) ==
          state.roots_to_recheck.end()) {
        log::get("vornpdf::indexer")
            ->info("watched folder {} went away; it is watched again once it is back",
                   db::path_display_text(e.path));
      }
      add_unique(state.unwatched_roots, e.path);
      add_unique(state.roots_to_recheck, e.path);
      state.scan_needed = true;
      continue;
    }
    if (e.kind == WatchEvent::Kind::RootUnwatched) {
      add_unique(state.unwatched_roots, e.path);
      // A folder made later met the limit; said once per root.
      if (std::find(state.roots_past_watch_limit.begin(), state.roots_past_watch_limit.end(),
                    e.path) == state.roots_past_watch_limit.end()) {
        log::get("vornpdf::indexer")->warn("{}", watch_limit_warning(e.path));
      }
      add_unique(state.roots_past_watch_limit, e.path);
      continue;
    }
    std::filesystem::path path = std::move(e.path);
    if (!is_path_under_roots(path, roots, excluded)) {
      auto rebased = rebase_path_to_root(path, roots, state.root_alternatives);
      if (!rebased || !is_path_under_roots(*rebased, roots, excluded)) continue;
      path = std::move(*rebased);
    }
    const bool gone = path_is_gone(path, e.gone);
    // A root's own change (its permissions, say) that leaves it unreadable: the scan says so in
    // the window, and the root is looked at again until it can be read.
    if (!gone && std::find(roots.begin(), roots.end(), path) != roots.end() && !can_list(path)) {
      add_unique(state.roots_to_recheck, path);
      state.scan_needed = true;
    }
    auto key = platform::make_path_key(path);
    bool when_gone = false;
    bool when_present = false;
    if (!watch_event_pdf_path(path)) {
      if (gone) {
        auto writer = handle.db()->lock();
        auto rows = db::list_files_under_key(writer.conn(), key);
        when_gone = rows && !rows->empty();
      } else {
        auto facts = platform::read_target_facts(path);
        when_present = facts && facts->type == platform::DirEntryType::Folder;
      }
    }
    if (!is_relevant_watch_path(path, gone, roots, excluded, when_present, when_gone)) continue;
    std::string k = key.key;
    state.pending[std::move(k)] = PendingWatchEvent{std::move(key), gone, now};
  }
}

// A root looked at again that can be read now is watched afresh: the watcher of every root
// starts again (a new generation, and the scan that follows it), since the tree under the folder
// may be another one than the watches were made for.
void recheck_roots(IndexerHandle& handle, LoopState& state) {
  if (state.roots_to_recheck.empty()) return;
  const auto now = handle.clock().now();
  if (state.last_recheck && *state.last_recheck <= now &&
      now - *state.last_recheck < kRootRecheckInterval) {
    return;
  }
  state.last_recheck = now;
  for (const auto& root : state.roots_to_recheck) {
    if (!can_list(root)) continue;
    log::get("vornpdf::indexer")
        ->info("folder {} can be read again; watching and scanning it",
               db::path_display_text(root));
    state.watched_roots.clear();
    return;
  }
}

// Applies the events that have settled; true when there were any.
bool apply_settled_events(IndexerHandle& handle, LoopState& state) {
  auto settled = take_settled_watch_events(state.pending, handle.clock().now());
  if (settled.empty()) return false;
  state.idle_since.reset();
  state.idle_work_done = false;
  auto changes = collect_watch_changes(handle, settled);
  if (!changes) {
    log::get("vornpdf::indexer")->warn("incremental update failed: {}", changes.error().message);
  } else if (*changes) {
    apply_watch_changes(handle, std::move(**changes));
    state.index_changed = true;
  }
  return true;
}

// Whether a scan waits for the watcher's report; a raised rescan flag stays raised meanwhile.
bool scan_held_for_watcher(const LoopState& state, SteadyClock::time_point now) {
  return state.report_wait_until && now < *state.report_wait_until;
}

// Notes how the storing of the pass just run ended.
void follow_storing(IndexerHandle& handle, const LoopSteps& steps, LoopState& state) {
  IndexerHandle::PassStoringNote note = handle.take_pass_storing();
  // A background step that found no worker it could start waits for the same retry.
  if (handle.take_worker_unstartable()) {
    note = {IndexerHandle::PassStoring::Stopped, handle.clock().now()};
  }
  switch (note.outcome) {
    case IndexerHandle::PassStoring::None:
      return;
    case IndexerHandle::PassStoring::Complete:
      state.storing_retry_at.reset();
      state.storing_retry_delay = Duration::zero();
      state.room_at_storing_stop.reset();
      return;
    case IndexerHandle::PassStoring::Stopped:
      state.storing_retry_delay =
          state.storing_retry_delay == Duration::zero()
              ? Duration(kStoringRetryDelay)
              : std::min<Duration>(state.storing_retry_delay * 2, kPeriodicRescan);
      state.storing_retry_at = note.at + state.storing_retry_delay;
      state.room_at_storing_stop = steps.storage_room ? steps.storage_room() : std::nullopt;
      state.room_looked_at = handle.clock().now();
      return;
  }
}

// Room came back on the index's disk since storing stopped (the user freed space): the files
// left out are tried again now rather than after the delay.
void follow_storage_room(const LoopSteps& steps, LoopState& state, SteadyClock::time_point now) {
  if (!state.storing_retry_at || !state.room_at_storing_stop || !steps.storage_room) return;
  if (now - state.room_looked_at < kStoringRoomCheck) return;
  state.room_looked_at = now;
  const std::optional<std::uintmax_t> room = steps.storage_room();
  if (room && *room >= *state.room_at_storing_stop + kStoringRoomRegained) {
    state.storing_retry_at = now;
  }
}

bool full_scan_due(IndexerHandle& handle, const LoopState& state, SteadyClock::time_point now) {
  if (scan_held_for_watcher(state, now)) return false;
  if (handle.take_rescan_request()) return true;
  if (state.scan_needed) return true;
  if (state.storing_retry_at && now >= *state.storing_retry_at) return true;
  if (state.unwatched_roots.empty()) return false;
  const auto since = whole_seconds_since(now, state.last_scan);
  return since && *since >= kPeriodicRescan;
}

void run_scan(IndexerHandle& handle, LoopState& state) {
  state.scan_needed = false;
  // The work a stopped pass or a worker that could not start left waiting is tried again.
  if (state.storing_retry_at) handle.mark_all_pending();
  state.storing_retry_at.reset();
  if (state.report_wait_until) state.scanned_while_awaiting_report = true;
  state.pending.clear();  // the scan covers them
  state.idle_since.reset();
  state.idle_work_done = false;
  state.last_scan = handle.clock().now();
  auto candidates = gather_scan_candidates(handle);
  if (!candidates) {
    handle.events().send(event::ScanFinished{});
    log::get("vornpdf::indexer")->warn("rescan failed: {}", candidates.error().message);
    return;
  }
  if (*candidates) {
    state.index_changed = true;
    scan_indexed_folders(handle, std::move(**candidates));
  }
  handle.events().send(event::ScanFinished{});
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
  handle.recycle_background_worker();
  state.idle_work_done = true;
  if (!state.index_changed) return;
  if (state.last_upkeep) {
    const auto since = whole_seconds_since(now, *state.last_upkeep);
    if (!since || *since < kUpkeepInterval) return;
  }
  auto logger = log::get("vornpdf::indexer");
  db::DbResult<db::MaintenanceReport> report;
  {
    auto writer = handle.db()->lock();
    report = db::optimize_index_db(writer.conn(), kUpkeepFreeBytes);
  }
  if (report) {
    logger->debug(
        "idle database maintenance complete report=MaintenanceReport {{ checkpoint_busy: {}, "
        "checkpoint_log: {}, checkpoint_done: {}, vacuumed: {} }}",
        report->checkpoint_busy, report->checkpoint_log, report->checkpoint_done, report->vacuumed);
    state.index_changed = false;
    state.last_upkeep = handle.clock().now();
  } else {
    logger->warn("idle database maintenance failed: {}", report.error().message);
  }
}

}  // namespace

Duration time_left(Duration full, SteadyClock::time_point now, SteadyClock::time_point since) {
  if (since > now) return full;
  const Duration passed = now - since;
  return passed >= full ? Duration::zero() : full - passed;
}

std::optional<SteadyClock::duration> idle_or_rescan_delay(
    SteadyClock::time_point now, std::optional<SteadyClock::time_point> idle_since, bool busy,
    bool periodic_rescan, SteadyClock::time_point last_scan) {
  std::optional<Duration> delay;
  const auto consider = [&](Duration d) {
    if (!delay || d < *delay) delay = d;
  };
  if (!busy && idle_since) consider(time_left(kIdleDelay, now, *idle_since));
  if (periodic_rescan) consider(time_left(kPeriodicRescan, now, last_scan));
  return delay;
}

void run_indexer_loop(std::shared_ptr<IndexerHandle> handle_ptr, LoopSteps steps,
                      std::stop_token token) {
  IndexerHandle& handle = *handle_ptr;
  handle.clear_shutdown();
  // Clearing away model files of older releases may take a while; nothing waits for it.
  std::jthread cleanup([dir = handle.models_dir()] {
    if (!dir.empty()) embed::remove_obsolete_model_files(dir);
  });

  LoopState state;
  state.last_scan = handle.clock().now();
  state.watcher_reports = std::make_shared<WatcherReportChannel>(handle_ptr);
  for (;;) {
    if (handle.stop_requested() || token.stop_requested()) return;

    std::vector<std::filesystem::path> roots;
    std::vector<platform::PathKey> excluded;
    {
      const auto settings = handle.config()->read();
      excluded = compute_folder_path_keys(*settings);
      roots = normalize_folder_roots(settings->roots, excluded);
    }
    recheck_roots(handle, state);
    follow_roots(handle_ptr, steps.start_folder_watcher, roots, state);
    take_watcher_reports(state);
    take_watch_events(handle, roots, excluded, state);
    // A root that is another folder now is watched afresh before anything else is done.
    if (state.watched_roots.empty() && !roots.empty()) continue;

    if (state.first_turn) upgrade_index_if_needed(handle, state);

    follow_storage_room(steps, state, handle.clock().now());
    if (full_scan_due(handle, state, handle.clock().now())) {
      run_scan(handle, state);
      follow_storing(handle, steps, state);
      continue;
    }

    if (apply_settled_events(handle, state)) {
      follow_storing(handle, steps, state);
      continue;
    }

    if (steps.read_pending_file_info && steps.read_pending_file_info(handle)) {
      note_work(state);
      continue;
    }
    const bool background_ran = steps.run_background_pass && steps.run_background_pass(handle);
    follow_storing(handle, steps, state);
    if (background_ran) {
      note_work(state);
      continue;
    }

    const auto now = handle.clock().now();
    if (!state.pending.empty()) {
      state.idle_since.reset();  // the idle step waits until the events are handled
    } else {
      run_idle_step(handle, state, now);
    }

    const bool held = scan_held_for_watcher(state, now);
    if (handle.stop_requested() || (handle.rescan_requested() && !held)) continue;
    auto delay = next_wakeup_delay(now, state.pending, state.idle_since, state.idle_work_done,
                                   !state.unwatched_roots.empty(), state.last_scan);
    // The report wakes the loop when it comes; the limit, when it does not.
    if (held) delay = std::min(delay.value_or(Duration::max()), *state.report_wait_until - now);
    if (!state.roots_to_recheck.empty()) {
      delay = std::min(delay.value_or(Duration::max()), Duration(kRootRecheckInterval));
    }
    if (state.storing_retry_at) {
      Duration until =
          *state.storing_retry_at > now ? *state.storing_retry_at - now : Duration::zero();
      if (state.room_at_storing_stop && steps.storage_room) {
        until = std::min<Duration>(until, kStoringRoomCheck);
      }
      delay = std::min(delay.value_or(Duration::max()), until);
    }
    handle.wake().wait(delay, token);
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
