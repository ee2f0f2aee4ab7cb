#pragma once
// The one object through which the application drives the indexer: flags it raises, the
// settings snapshot it replaces whole, the wake-up signal, and the status channel on which the
// indexer answers. The controller, the run loop and every pass share one handle.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/config/settings.h"
#include "core/db/sqlite.h"
#include "core/db/text_services.h"
#include "core/embed/model_catalogue.h"
#include "core/error.h"
#include "core/indexer/events.h"
#include "core/protocol/messages.h"

namespace vorn::worker {
struct WorkerPool;
}

namespace vorn::indexer {

using SteadyClock = std::chrono::steady_clock;

// The indexer's source of monotonic time; tests replace it to move time on by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyClock::time_point now() const = 0;
};

class SystemClock final : public Clock {
 public:
  SteadyClock::time_point now() const override { return SteadyClock::now(); }
};

// A wake-up signal that stores at most one permit: a signal given while nobody waits makes
// the next wait return at once, and several signals before that wait collapse into one.
class Notifier {
 public:
  void notify();
  // Waits for a permit, at most `timeout` when given, and returns early on a stop request.
  // True when a permit was taken.
  bool wait(std::optional<SteadyClock::duration> timeout, std::stop_token stop = {});
  // Takes a stored permit without waiting.
  bool try_take();

 private:
  std::mutex mutex_;
  std::condition_variable_any cv_;
  bool permit_ = false;
};

// The index writer connection, reachable only with the lock every user of it takes.
class IndexDb {
 public:
  explicit IndexDb(db::Connection conn) : conn_(std::move(conn)) {}
  IndexDb(const IndexDb&) = delete;
  IndexDb& operator=(const IndexDb&) = delete;

  // The writer's lock, held while the guard lives, and the connection it guards. unlock() and
  // lock() let go of it for a while (the indexer analyses a file between reading and writing);
  // conn() is for the spells the lock is held.
  class Guard {
   public:
    db::Connection& conn() const { return *conn_; }
    void unlock() { lock_.unlock(); }
    void lock() { lock_.lock(); }

   private:
    friend class IndexDb;
    Guard(std::unique_lock<std::mutex> lock, db::Connection& conn)
        : lock_(std::move(lock)), conn_(&conn) {}
    std::unique_lock<std::mutex> lock_;
    db::Connection* conn_;
  };

  // Waits for the lock.
  Guard lock() { return Guard(std::unique_lock(mutex_), conn_); }
  // The guard when nobody holds the lock now, else none.
  std::optional<Guard> try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return Guard(std::move(lock), conn_);
  }
  // Runs `use(connection)` under the lock and returns what it returns.
  template <typename Use>
  decltype(auto) with_connection(Use&& use) {
    std::lock_guard lock(mutex_);
    return std::forward<Use>(use)(conn_);
  }

 private:
  std::mutex mutex_;
  db::Connection conn_;
};

// The settings snapshot: readers hold the shared lock only while they read, a change replaces
// what it changes under the exclusive one.
class SettingsSnapshot {
 public:
  explicit SettingsSnapshot(config::AppSettings settings) : settings_(std::move(settings)) {}
  SettingsSnapshot(const SettingsSnapshot&) = delete;
  SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

  // The settings under the shared lock, held while the guard lives.
  class ReadGuard {
   public:
    const config::AppSettings& operator*() const { return *settings_; }
    const config::AppSettings* operator->() const { return settings_; }

   private:
    friend class SettingsSnapshot;
    ReadGuard(std::shared_lock<std::shared_mutex> lock, const config::AppSettings& settings)
        : lock_(std::move(lock)), settings_(&settings) {}
    std::shared_lock<std::shared_mutex> lock_;
    const config::AppSettings* settings_;
  };

  ReadGuard read() const { return ReadGuard(std::shared_lock(mutex_), settings_); }
  config::AppSettings copy() const { return *read(); }
  // Runs `change(settings)` under the exclusive lock and returns what it returns.
  template <typename Change>
  decltype(auto) change(Change&& change) {
    std::unique_lock lock(mutex_);
    return std::forward<Change>(change)(settings_);
  }

 private:
  mutable std::shared_mutex mutex_;
  config::AppSettings settings_;
};

// One request to the background worker: a response, or the error text of the round trip.
using WorkerCall = std::function<Result<protocol::WorkerResponse>(const protocol::WorkerRequest&)>;
// One request to the extraction worker of a lane.
using LaneCall =
    std::function<Result<protocol::WorkerResponse>(std::size_t, const protocol::WorkerRequest&)>;

// The background passes that look for work after a change; each one is offered work again when
// it is marked pending and stops looking once it found none.
enum class Pass : std::uint8_t { FileInfo, Ocr, Layout, Embed };

class IndexerHandle {
 public:
  IndexerHandle(std::shared_ptr<IndexDb> db, std::shared_ptr<worker::WorkerPool> workers,
                EventSender events, std::shared_ptr<SettingsSnapshot> config,
                std::filesystem::path models_dir,
                std::optional<embed::EmbeddingModel> stored_model);
  IndexerHandle(const IndexerHandle&) = delete;
  IndexerHandle& operator=(const IndexerHandle&) = delete;
  // Stops a running model download and waits for it.
  ~IndexerHandle();

  // What the passes work with.
  const std::filesystem::path& models_dir() const { return models_dir_; }
  const std::shared_ptr<IndexDb>& db() const { return db_; }
  const std::shared_ptr<worker::WorkerPool>& workers() const { return workers_; }
  const EventSender& events() const { return events_; }
  const std::shared_ptr<SettingsSnapshot>& config() const { return config_; }
  const Clock& clock() const { return *clock_; }
  const db::TextServices& text_services() const { return *text_services_; }
  // One request to the pool's background worker.
  Result<protocol::WorkerResponse> call_background_worker(
      const protocol::WorkerRequest& request) const {
    return call_background_worker_(request);
  }
  // A fresh background worker process (between kinds of work).
  void recycle_background_worker() const { recycle_background_(); }

  // Replacements a test makes before the run loop starts.
  void set_models_dir(std::filesystem::path dir) { models_dir_ = std::move(dir); }
  void set_clock(std::shared_ptr<const Clock> clock) { clock_ = std::move(clock); }
  void set_background_worker(WorkerCall call) { call_background_worker_ = std::move(call); }
  const WorkerCall& background_worker() const { return call_background_worker_; }
  void set_background_recycler(std::function<void()> recycle) {
    recycle_background_ = std::move(recycle);
  }
  void set_text_services(std::shared_ptr<const db::TextServices> services) {
    text_services_ = std::move(services);
  }

  // The first pass extracts up to `extraction_lanes()` files at once, lane i always on the same
  // worker process, so a file that crashes or hangs its worker costs that file alone. Lane 0 is
  // the background worker; the others are the pool's extraction workers, started on first use
  // and released when a list of files is done. The workers' estimated use stays within
  // `extraction_memory_budget()` together.
  std::size_t extraction_lanes() const { return extraction_lanes_; }
  std::uint64_t extraction_memory_budget() const { return extraction_memory_budget_; }
  Result<protocol::WorkerResponse> call_extraction_worker(
      std::size_t lane, const protocol::WorkerRequest& request) const;
  void release_extraction_workers() const {
    if (release_extraction_) release_extraction_();
  }
  // Replacement a test makes: `lanes` lanes, the ones after lane 0 through `call`.
  void set_extraction_workers(std::size_t lanes, std::uint64_t memory_budget, LaneCall call,
                              std::function<void()> release = {});

  // Shut-down: `cancel` ends the current walk or file list early, `stop` ends the run loop.
  void request_cancel() { cancel_.store(true); }
  void signal_shutdown();
  // A new run of the loop starts with neither raised.
  void clear_shutdown();
  void clear_cancel() { cancel_.store(false); }
  bool cancel_requested() const { return cancel_.load(); }
  bool stop_requested() const { return stop_.load(); }
  // For walks that poll the flag themselves.
  const std::atomic<bool>& cancel_flag() const { return cancel_; }

  // A full scan asked for since the loop last took the request.
  void raise_rescan() { rescan_.store(true); }
  bool rescan_requested() const { return rescan_.load(); }
  bool take_rescan_request() { return rescan_.exchange(false); }

  // Wakes the run loop (at most one stored wake-up).
  Notifier& wake() { return wake_; }

  bool is_pending(Pass pass) const { return pending(pass).load(); }
  void set_pending(Pass pass, bool pending_now) { pending(pass).store(pending_now); }
  void mark_all_pending();

  // Results that could not be stored (each one is also logged with its file), in all and in the
  // latest indexing pass: what the window reports until a pass stores everything it read.
  void count_store_failure(std::uint64_t n = 1) { store_failures_.fetch_add(n); }
  std::uint64_t store_failures() const { return store_failures_.load(); }
  void set_last_pass_store_failures(std::uint64_t n) { last_pass_store_failures_.store(n); }
  std::uint64_t last_pass_store_failures() const { return last_pass_store_failures_.load(); }
  // How the latest indexing pass ended for the run loop, which retries a stopped one later:
  // taken (and reset) by the loop after each scan or incremental update.
  enum class PassStoring { None, Complete, Stopped };
  struct PassStoringNote {
    PassStoring outcome = PassStoring::None;
    SteadyClock::time_point at{};  // when the pass ended, by the handle's clock
  };
  void set_pass_storing(PassStoring outcome) {
    std::lock_guard lock(pass_storing_mutex_);
    pass_storing_ = {outcome, clock().now()};
  }
  PassStoringNote take_pass_storing() {
    std::lock_guard lock(pass_storing_mutex_);
    return std::exchange(pass_storing_, PassStoringNote{});
  }
  // A background step found that no worker could be started: the loop tries again later, as it
  // does after a pass that stopped storing. Taken (and reset) by the loop.
  void note_worker_unstartable() { worker_unstartable_.store(true); }
  bool take_worker_unstartable() { return worker_unstartable_.exchange(false); }

  // What the last full walk found (folders searched, PDFs found). The watcher's changes move
  // the PDF count on: adjust_found_pdfs adds the PDFs it brought and takes off those it saw go,
  // and sends the counts as scan progress, so "found" keeps meaning the PDFs in the folders.
  void set_found_counts(std::uint64_t folders, std::uint64_t pdfs);
  void adjust_found_pdfs(std::int64_t added, std::int64_t removed);

  // The files the latest indexing pass left out because they changed while every attempt read
  // them (a file being written); the change that ends brings them back.
  void set_last_pass_changing_files(std::vector<std::filesystem::path> files) {
    std::lock_guard lock(unreadable_mutex_);
    changing_files_ = std::move(files);
  }
  std::vector<std::filesystem::path> last_pass_changing_files() const {
    std::lock_guard lock(unreadable_mutex_);
    return changing_files_;
  }

  // The folders the last full scan could not list (a root or a folder below one).
  void set_unreadable_folders(std::vector<std::filesystem::path> folders);
  // Adds a folder that went away while its files were being indexed.
  void add_unreadable_folder(const std::filesystem::path& folder);
  std::vector<std::filesystem::path> unreadable_folders() const;
  // The roots the last full scan could not open: missing, or not readable by the user.
  void set_unreadable_roots(std::vector<std::filesystem::path> roots);
  std::vector<std::filesystem::path> unreadable_roots() const;

  // The embedding pass's place: the last page row it offered, so batches move on through the
  // index and wrap around once.
  std::uint64_t embed_cursor() const { return embed_cursor_.load(); }
  void set_embed_cursor(std::uint64_t rowid) { embed_cursor_.store(rowid); }
  // True at most once a second (by the handle's clock): when embedding progress is reported.
  bool embed_progress_due();

  // Failed embedding attempts per page (the pass retires a page after a few of them, until the
  // embedding state is reset). Counting returns the page's new count.
  std::uint32_t count_page_failure(std::int64_t rowid);
  void forget_page_failure(std::int64_t rowid);
  void clear_page_failures();
  std::uint32_t page_failures(std::int64_t rowid) const;
  bool has_page_failures() const;

  // Embedding batches failed in a row for reasons not tied to a page.
  std::uint32_t failure_streak() const { return failure_streak_.load(); }
  std::uint32_t count_systemic_failure() { return failure_streak_.fetch_add(1) + 1; }
  void reset_failure_streak() { failure_streak_.store(0); }

  // The model the stored vectors belong to; setting it is true when `model` replaced another.
  std::optional<embed::EmbeddingModel> embedding_model() const;
  bool set_embedding_model(std::optional<embed::EmbeddingModel> model);

  // The model download: at most one at a time, on a thread the handle owns, so that quitting
  // can stop it and wait for it. `job` runs with a token that stop_model_download raises; when
  // it returns the download no longer runs and the loop is woken. False (and `job` dropped)
  // while another download runs. A failed download is not tried again for the same model
  // until the embedding state is reset.
  bool start_model_download(std::function<void(std::stop_token)> job);
  void stop_model_download();
  bool download_running() const { return download_running_.load(); }
  // A program whose first-run setup offers search by meaning: no model is downloaded while
  // the setup is not answered (`first_run_completed` false), whatever `semantic_enabled` says.
  void set_downloads_wait_for_setup(bool wait) { downloads_wait_for_setup_.store(wait); }
  bool downloads_wait_for_setup() const { return downloads_wait_for_setup_.load(); }
  std::optional<embed::EmbeddingModel> download_failed_for() const;
  void set_download_failed_for(std::optional<embed::EmbeddingModel> model);

 private:
  std::atomic<bool>& pending(Pass pass);
  const std::atomic<bool>& pending(Pass pass) const;

  std::filesystem::path models_dir_;
  std::shared_ptr<IndexDb> db_;
  std::shared_ptr<worker::WorkerPool> workers_;
  EventSender events_;
  std::shared_ptr<SettingsSnapshot> config_;
  std::shared_ptr<const Clock> clock_;
  WorkerCall call_background_worker_;
  std::function<void()> recycle_background_;
  std::size_t extraction_lanes_ = 1;
  std::uint64_t extraction_memory_budget_ = 0;
  LaneCall call_extraction_;
  std::function<void()> release_extraction_;
  std::shared_ptr<const db::TextServices> text_services_;

  std::atomic<bool> cancel_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> rescan_{false};
  Notifier wake_;
  std::atomic<bool> info_pending_{true};
  std::atomic<bool> ocr_pending_{true};
  std::atomic<bool> layout_pending_{true};
  std::atomic<bool> embed_pending_{true};
  std::atomic<bool> worker_unstartable_{false};

  std::atomic<std::uint64_t> store_failures_{0};
  std::atomic<std::uint64_t> last_pass_store_failures_{0};
  std::mutex pass_storing_mutex_;
  PassStoringNote pass_storing_;  // guarded by pass_storing_mutex_
  std::mutex found_mutex_;
  std::uint64_t found_folders_ = 0;  // guarded by found_mutex_
  std::uint64_t found_pdfs_ = 0;     // guarded by found_mutex_
  mutable std::mutex unreadable_mutex_;
  std::vector<std::filesystem::path> unreadable_folders_;  // guarded by unreadable_mutex_
  std::vector<std::filesystem::path> unreadable_roots_;    // guarded by unreadable_mutex_
  std::vector<std::filesystem::path> changing_files_;      // guarded by unreadable_mutex_

  std::atomic<std::uint64_t> embed_cursor_{0};
  std::mutex embed_progress_mutex_;
  SteadyClock::time_point embed_progress_at_;
  mutable std::mutex page_failures_mutex_;
  std::unordered_map<std::int64_t, std::uint32_t> page_failures_;
  std::atomic<std::uint32_t> failure_streak_{0};
  mutable std::mutex embedding_model_mutex_;
  std::optional<embed::EmbeddingModel> embedding_model_;
  std::atomic<bool> download_running_{false};
  std::atomic<bool> downloads_wait_for_setup_{false};
  mutable std::mutex download_failed_mutex_;
  std::optional<embed::EmbeddingModel> download_failed_for_;
  std::mutex download_thread_mutex_;
  // Last, so that it is joined before anything its job uses goes away.
  std::jthread download_thread_;  // guarded by download_thread_mutex_
};

// The handle with its initial values. The stored model kind is read only when the database
// lock is free at once.
std::shared_ptr<IndexerHandle> create_indexer_handle(std::shared_ptr<IndexDb> db,
                                                     std::shared_ptr<worker::WorkerPool> workers,
                                                     EventSender events,
                                                     std::shared_ptr<SettingsSnapshot> config,
                                                     std::filesystem::path models_dir);

// Asks the run loop for a full scan and lets every background pass look for work again.
void request_rescan(IndexerHandle& handle);
// Forgets embedding failures (a failed model download included) and wakes the loop.
void reset_embedding_state(IndexerHandle& handle);
// Replaces the settings snapshot; a change of the folder list requests a full scan.
void update_indexer_config(IndexerHandle& handle, config::AppSettings settings);

// Whether two folder lists name the same folders in the same order, comparing component by
// component (a trailing or doubled separator makes no difference, letter case does).
bool same_folder_list(const std::vector<std::filesystem::path>& a,
                      const std::vector<std::filesystem::path>& b);
bool same_folder_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Shutdown as the application performs it: cancel, stop, wake.
void signal_indexer_shutdown(IndexerHandle& handle);

}  // namespace vorn::indexer
