#pragma once
// The engine: the one object a front end holds to index the user's folders and to reach the
// index, the workers and the models. It owns the settings snapshot, the index writer, the
// worker pool, the indexer and its loop thread (with the file information, OCR, embedding and
// layout passes), the event channel, the search service and the page calls.
//
//   engine::EngineOptions options;               // empty paths: the user's data folder
//   options.settings = loaded_settings;
//   auto opened = engine::Engine::open(std::move(options));
//   if (!opened) ...;                            // opened.error().message
//   engine::Engine& e = **opened;
//   e.set_event_callback([] { /* on the sending thread: wake the GUI thread */ });
//   // or: a QSocketNotifier on e.event_fd() (readable while events wait)
//   e.start();                                   // the indexer's loop thread
//   for (auto& event : e.take_events()) ...      // indexer::IndexerEvent values, in order
//   e.update_settings(changed);                  // a new folder list rescans
//   auto counts = e.read_index_counts();         // on a read connection, any thread
//   auto hits = e.search().search_keywords(request);
//   auto image = e.pages().render("pane-1", {path, 1, 150.0f, 2000.0f, {"word"}});
//   e.stop();                                    // no thread and no worker process remain
//
// Every function may be called from any thread. Calls that touch the index or a worker block:
// keep them off the UI thread (take_events, settings, the flags and model_status do not block
// on the indexer).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/config/settings.h"
#include "core/db/connection.h"
#include "core/engine/model_status.h"
#include "core/engine/page_service.h"
#include "core/engine/search_service.h"
#include "core/error.h"
#include "core/indexer/events.h"

namespace vorn::indexer {
struct IndexerHandle;
}
namespace vorn::worker {
struct WorkerPool;
}

namespace vorn::engine {

struct EngineOptions {
  std::filesystem::path index_path;  // empty: the index in the user's local data folder
  std::filesystem::path models_dir;  // empty: the models folder in the local data folder
  std::filesystem::path worker_exe;  // empty: this executable (started with "--worker")
  std::optional<std::filesystem::path> worker_log;  // none: the workers write to our stderr
  config::AppSettings settings;
  // The window's first-run setup asks about search by meaning: no model download before it is
  // answered (`first_run_completed` in the settings).
  bool downloads_wait_for_setup = false;
  // The window draws its first frame before the interactive and background workers start:
  // they start with the background work (start()), or at their first call if it comes sooner.
  bool workers_wait_for_start = false;
};

// The index as the status display counts it.
struct IndexCounts {
  std::int64_t indexed_files = 0;  // with text (status indexed or partly OCR'd)
  std::int64_t text_files = 0;     // indexed without needing OCR
  std::int64_t scanned_files = 0;  // with pages waiting for or read by OCR
  std::int64_t encrypted_files = 0;
  std::int64_t unreadable_files = 0;  // failed with an error
  std::int64_t pages = 0;
  std::int64_t embedded_pages = 0;
  std::int64_t pages_to_embed = 0;  // pages that should have vectors
  std::int64_t ocr_done_pages = 0;
  std::int64_t ocr_waiting_pages = 0;
  std::int64_t layout_pending_pages = 0;
  std::int64_t store_failures = 0;  // results of the latest indexing pass the index refused
  // SQLite found the index damaged while in use: it is set aside and rebuilt from the folders
  // at the next start; the counters are all 0 meanwhile.
  bool index_damaged = false;
  // The chosen folders the last full scan could not open (missing, or not readable).
  std::vector<std::filesystem::path> unreadable_roots;
};

class Engine {
 public:
  // Opens (or creates) the index and starts the interactive and background workers. The
  // indexer does not run before start().
  static Result<std::unique_ptr<Engine>> open(EngineOptions options);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();  // stop()

  // Starts the indexer's loop thread; nothing when it runs. Fails after stop().
  Result<void> start();
  // Stops the loop thread and waits for it; the workers stay (start() again resumes).
  void stop_indexing();
  // Stops the loop and a model download in progress (it resumes at the next start, and is not
  // reported as failed), ends every worker process and joins every thread of the engine. Final.
  void stop();
  // The first half of stop(), for a caller that has more to end before it waits for the loop:
  // the loop is told to stop and the workers end at once. Indexing cannot start again.
  void stop_workers();
  bool indexing() const;

  // Events: after the callback ran or the descriptor became readable, take_events() returns
  // everything sent so far. The callback runs on the sending thread (keep it short and never
  // call back into the engine from it); replacing it is safe at any time.
  int event_fd() const;
  void set_event_callback(std::function<void()> callback);
  std::vector<indexer::IndexerEvent> take_events();

  config::AppSettings settings() const;
  // Replaces the settings snapshot; a changed folder list rescans.
  void update_settings(config::AppSettings settings);
  void request_rescan();
  // Empties the index (its schema stays), forgets the model it embedded with and what searches
  // cached from it, and rescans every folder from scratch. The indexer's writes wait meanwhile.
  // On failure nothing changed.
  Result<void> clear_index();
  // Forgets a failed model download and embedding failures, so the indexer tries again.
  void retry_model_download();
  // Replaces the interactive worker and stops the semantic worker when they were used; the
  // controller calls it after a spell without use (see worker_idle_time).
  void recycle_idle_workers();
  std::chrono::steady_clock::duration worker_idle_time();
  // Extraction results that could not be stored since the engine opened.
  std::uint64_t store_failures() const;
  // The folders the last full scan could not list.
  std::vector<std::filesystem::path> unreadable_folders() const;
  // The files the latest indexing pass left out because they kept changing while read.
  std::vector<std::filesystem::path> changing_files() const;

  Result<IndexCounts> read_index_counts();
  // Whether the index was found damaged while in use (see IndexCounts::index_damaged).
  bool index_damaged() const;
  // What the open set aside to start a fresh index (another program's file at the index path,
  // an unreadable index, journals that were not its own); none when it opened the index as it
  // was.
  const std::optional<db::IndexSetAside>& index_set_aside() const;
  ModelStatus model_status();

  SearchService& search();
  PageService& pages();

  const std::filesystem::path& index_path() const;
  const std::filesystem::path& models_dir() const;

  // For the command-line modes and tests that drive the indexer's passes themselves.
  indexer::IndexerHandle& indexer();
  worker::WorkerPool& workers();

 private:
  struct State;
  explicit Engine(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vorn::engine
