#pragma once
// The one record through which the application drives the indexer: flags it raises, the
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
#include <unordered_map>
#include <vector>

#include "core/config/settings.h"
#include "core/db/sqlite.h"
#include "core/db/text_services.h"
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

// The index writer connection and the lock every user of it takes.
struct IndexDb {
  explicit IndexDb(db::Connection c) : conn(std::move(c)) {}
  std::mutex mutex;
  db::Connection conn;
};

// The settings snapshot; readers copy what they need under the shared lock.
struct SettingsSnapshot {
  explicit SettingsSnapshot(config::AppSettings s) : settings(std::move(s)) {}
  std::shared_mutex mutex;
  config::AppSettings settings;
};

// Which meaning model the stored vectors belong to: 0 English, 1 multilingual, 2 none/other.
using EmbeddingModelKind = std::uint8_t;
inline constexpr EmbeddingModelKind kNoEmbeddingModel = 2;

// One request to the background worker: a response, or the error text of the round trip.
using WorkerCall = std::function<Result<worker::WorkerResponse>(const worker::WorkerRequest&)>;
// One request to the extraction worker of a lane.
using LaneCall =
    std::function<Result<worker::WorkerResponse>(std::size_t, const worker::WorkerRequest&)>;

struct IndexerHandle : std::enable_shared_from_this<IndexerHandle> {
  std::filesystem::path models_dir;
  std::shared_ptr<IndexDb> db;
  std::shared_ptr<worker::WorkerPool> workers;
  EventSender events;
  std::shared_ptr<SettingsSnapshot> config;

  std::atomic<bool> cancel{false};
  std::atomic<bool> stop{false};
  std::atomic<bool> rescan{false};
  Notifier wake;
  std::atomic<bool> download_running{false};
  std::mutex download_failed_mutex;
  EmbeddingModelKind download_failed_for = kNoEmbeddingModel;
  std::atomic<std::uint64_t> embed_cursor{0};
  std::mutex embed_progress_mutex;
  SteadyClock::time_point embed_progress_at;
  std::mutex embed_failures_mutex;
  std::unordered_map<std::int64_t, std::uint32_t> embed_page_failures;
  std::atomic<std::uint32_t> embed_failure_streak{0};
  std::atomic<bool> info_pending{true};
  std::atomic<bool> ocr_pending{true};
  std::atomic<bool> layout_pending{true};
  std::atomic<bool> embed_pending{true};
  std::mutex embedding_model_mutex;
  EmbeddingModelKind embedding_model = kNoEmbeddingModel;

  // Extraction results that could not be stored (each one is also logged with its file).
  std::atomic<std::uint64_t> store_failures{0};
  // Of those, the ones of the latest indexing pass: what the window reports until a pass stores
  // everything it read.
  std::atomic<std::uint64_t> last_pass_store_failures{0};
  // The folders the last full scan could not list (a root or a folder below one).
  std::mutex unreadable_mutex;
  std::vector<std::filesystem::path> unreadable_folders;

  // Set by create_indexer_handle; tests may replace them before the run loop starts.
  std::shared_ptr<const Clock> clock;
  WorkerCall call_background_worker;                      // the pool's background worker
  std::function<void()> recycle_background;               // a fresh background worker process
  std::shared_ptr<const db::TextServices> text_services;  // for the index writers

  // The first pass extracts up to this many files at once, lane i always on the same worker
  // process, so a file that crashes or hangs its worker costs that file alone. Lane 0 is the
  // background worker above; the others are the pool's extraction workers, started on first use
  // and released when the list is done.
  std::size_t extraction_lanes = 1;
  // What the extraction workers may hold together.
  std::uint64_t extraction_memory_budget = 0;
  LaneCall call_extraction_worker;
  std::function<void()> release_extraction_workers;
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
EmbeddingModelKind read_embedding_model_kind(IndexerHandle& handle);
// Replaces the settings snapshot; a change of the folder list requests a full scan.
void update_indexer_config(IndexerHandle& handle, config::AppSettings settings);

// 0 for the English model id, 1 for the multilingual one, 2 for anything else.
EmbeddingModelKind embedding_model_kind_of_id(std::string_view id);

// Whether two folder lists name the same folders in the same order, comparing component by
// component (a trailing or doubled separator makes no difference, letter case does).
bool same_folder_list(const std::vector<std::filesystem::path>& a,
                      const std::vector<std::filesystem::path>& b);
bool same_folder_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Shutdown as the application performs it: cancel, stop, wake.
void signal_indexer_shutdown(IndexerHandle& handle);

}  // namespace vorn::indexer
