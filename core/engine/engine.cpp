#include "core/engine/engine.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "core/config/app_folders.h"
#include "core/db/connection.h"
#include "core/db/layout.h"
#include "core/db/stats.h"
#include "core/db/upkeep.h"
#include "core/db/vectors.h"
#include "core/indexer/background.h"
#include "core/indexer/handle.h"
#include "core/indexer/run_loop.h"
#include "core/layout/detector.h"
#include "core/platform/event_fd.h"
#include "core/platform/temp_folder.h"
#include "core/worker_pool/pool.h"

namespace vorn::engine {
namespace {

// What the sending threads share with the engine: the wake-up of the receiver and what the
// model status remembers of the events that went by.
struct EventHub {
  platform::EventFd fd;
  std::mutex mutex;
  std::function<void()> callback;             // guarded by mutex
  std::optional<std::string> download_error;  // guarded by mutex

  void on_send(const indexer::IndexerEvent& event) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex);
      if (const auto* failed = std::get_if<indexer::event::ModelDownloadFailed>(&event)) {
        download_error = failed->message;
      }
      wake = callback;
    }
    fd.signal();
    if (wake) wake();
  }
};

struct Paths {
  std::filesystem::path index;
  std::filesystem::path models;
  std::filesystem::path exe;
};

Result<Paths> resolve_paths(const EngineOptions& options) {
  Paths paths{options.index_path, options.models_dir, options.worker_exe};
  if (paths.index.empty() || paths.models.empty()) {
    const auto folders = config::get_project_dirs();
    if (!folders) return make_error("the local data folder is unknown (HOME is not set)");
    if (paths.index.empty()) paths.index = config::get_index_db_path(*folders);
    if (paths.models.empty()) paths.models = config::get_models_dir(*folders);
  }
  if (paths.exe.empty()) {
    auto exe = platform::current_executable_path();
    if (!exe) return std::unexpected(exe.error());
    paths.exe = *exe;
  }
  return paths;
}

}  // namespace

struct Engine::State {
  Paths paths;
  std::optional<db::IndexSetAside> set_aside;
  std::shared_ptr<indexer::IndexDb> db;
  std::shared_ptr<worker::WorkerPool> pool;
  std::shared_ptr<indexer::SettingsSnapshot> settings;
  std::shared_ptr<EventHub> hub;
  std::optional<indexer::EventReceiver> receiver;
  std::shared_ptr<indexer::IndexerHandle> handle;
  std::unique_ptr<SearchService> search;
  std::unique_ptr<PageService> pages;

  std::mutex loop_mutex;
  std::jthread loop;     // guarded by loop_mutex
  bool stopped = false;  // guarded by loop_mutex
};

Result<std::unique_ptr<Engine>> Engine::open(EngineOptions options) {
  auto paths = resolve_paths(options);
  if (!paths) return std::unexpected(paths.error());
  auto state = std::make_unique<State>();
  state->paths = std::move(*paths);

  auto conn = db::open_index_db_or_reset(state->paths.index, &state->set_aside);
  if (!conn) return make_error("cannot open the index: " + conn.error().message);
  state->db = std::make_shared<indexer::IndexDb>(std::move(*conn));

  auto pool =
      worker::start_worker_pool(state->paths.exe, options.worker_log,
                                options.workers_wait_for_start ? worker::WorkersStart::Later
                                                               : worker::WorkersStart::WithThePool);
  if (!pool) return std::unexpected(pool.error());
  state->pool = std::move(*pool);

  state->hub = std::make_shared<EventHub>();
  auto fd = platform::EventFd::create();
  if (!fd) return std::unexpected(fd.error());
  state->hub->fd = std::move(*fd);
  auto channel = indexer::make_event_channel(
      [hub = state->hub](const indexer::IndexerEvent& e) { hub->on_send(e); });
  state->receiver.emplace(std::move(channel.receiver));

  // The status counts the index again when damage shows, and so learns of it.
  const auto on_damage = [sender = channel.sender] { sender.send(indexer::event::IndexChanged{}); };
  state->db->with_connection([&](db::Connection& c) { c.watch_for_damage(on_damage); });

  state->settings = std::make_shared<indexer::SettingsSnapshot>(std::move(options.settings));
  state->handle = indexer::create_indexer_handle(state->db, state->pool, channel.sender,
                                                 state->settings, state->paths.models);
  state->handle->set_downloads_wait_for_setup(options.downloads_wait_for_setup);

  SearchServiceOptions search;
  search.index_path = state->paths.index;
  search.models_dir = state->paths.models;
  search.workers = state->pool;
  search.semantic_enabled = [settings = state->settings] {
    return settings->read()->semantic_enabled;
  };
  search.on_damage = on_damage;
  state->search = std::make_unique<SearchService>(std::move(search));
  state->pages = std::make_unique<PageService>(state->pool);
  return std::unique_ptr<Engine>(new Engine(std::move(state)));
}

Engine::Engine(std::unique_ptr<State> state) : state_(std::move(state)) {}

Engine::~Engine() { stop(); }

Result<void> Engine::start() {
  std::lock_guard lock(state_->loop_mutex);
  if (state_->stopped) return make_error("the engine was stopped");
  if (state_->loop.joinable()) return {};
  worker::start_waiting_workers(*state_->pool);
  indexer::LoopSteps steps = indexer::make_indexer_loop_steps();
  steps.storage_room = [folder =
                            state_->paths.index.parent_path()]() -> std::optional<std::uintmax_t> {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(folder, ec);
    if (ec) return std::nullopt;
    return space.available;
  };
  state_->loop = indexer::spawn_indexer_loop(state_->handle, std::move(steps));
  return {};
}

void Engine::stop_indexing() {
  std::jthread loop;
  {
    std::lock_guard lock(state_->loop_mutex);
    loop = std::move(state_->loop);
  }
  if (!loop.joinable()) return;
  // Requesting the stop raises the handle's flags and wakes the loop.
  loop.request_stop();
  loop.join();
}

void Engine::stop_workers() {
  {
    std::lock_guard lock(state_->loop_mutex);
    state_->stopped = true;
    // The loop learns of the stop first, so that a request failing because its worker is gone
    // reads as the application quitting, not as the file's fault.
    if (state_->loop.joinable()) state_->loop.request_stop();
  }
  // Requests in flight (an extraction, an OCR batch) are not waited out: their workers end and
  // the interrupted file is simply not stored.
  worker::shut_down_worker_pool(*state_->pool);
}

void Engine::stop() {
  stop_workers();
  stop_indexing();
  // A model download in progress is stopped, not waited out: it resumes at the next start.
  state_->handle->stop_model_download();
}

bool Engine::indexing() const {
  std::lock_guard lock(state_->loop_mutex);
  return state_->loop.joinable();
}

int Engine::event_fd() const { return state_->hub->fd.fd(); }

void Engine::set_event_callback(std::function<void()> callback) {
  std::lock_guard lock(state_->hub->mutex);
  state_->hub->callback = std::move(callback);
}

std::vector<indexer::IndexerEvent> Engine::take_events() {
  // Drained first: an event sent while the queue is emptied signals again.
  state_->hub->fd.drain();
  std::vector<indexer::IndexerEvent> events;
  while (auto e = state_->receiver->try_receive()) events.push_back(std::move(*e));
  return events;
}

config::AppSettings Engine::settings() const { return state_->settings->copy(); }

void Engine::update_settings(config::AppSettings settings) {
  indexer::update_indexer_config(*state_->handle, std::move(settings));
}

void Engine::request_rescan() { indexer::request_rescan(*state_->handle); }

Result<void> Engine::clear_index() {
  indexer::IndexerHandle& handle = *state_->handle;
  {
    auto writer = handle.db()->lock();
    if (auto cleared = db::clear_index_db(writer.conn()); !cleared) {
      return make_error(cleared.error().message);
    }
    handle.set_embedding_model(std::nullopt);
  }
  state_->search->forget_index();
  // Every file is new to the indexer again: the index is rebuilt from the watched folders.
  request_rescan();
  return {};
}

void Engine::retry_model_download() {
  {
    std::lock_guard lock(state_->hub->mutex);
    state_->hub->download_error.reset();
  }
  indexer::reset_embedding_state(*state_->handle);
}

void Engine::recycle_idle_workers() { worker::recycle_idle_workers(*state_->pool); }

std::chrono::steady_clock::duration Engine::worker_idle_time() {
  return worker::measure_worker_idle_time(*state_->pool);
}

std::uint64_t Engine::store_failures() const { return state_->handle->store_failures(); }

std::vector<std::filesystem::path> Engine::unreadable_folders() const {
  return state_->handle->unreadable_folders();
}

std::vector<std::filesystem::path> Engine::changing_files() const {
  return state_->handle->last_pass_changing_files();
}

bool Engine::index_damaged() const {
  std::error_code ec;
  return std::filesystem::exists(db::damage_marker_path(state_->paths.index.native()), ec);
}

const std::optional<db::IndexSetAside>& Engine::index_set_aside() const {
  return state_->set_aside;
}

Result<IndexCounts> Engine::read_index_counts() {
  // A damaged index may still answer some reads: its counts mean nothing any more.
  if (index_damaged()) {
    IndexCounts damaged;
    damaged.index_damaged = true;
    return damaged;
  }
  auto conn = state_->search->connection();
  if (!conn) return std::unexpected(conn.error());
  db::Connection& c = **conn;
  const auto failed = [](const db::DbError& e) { return make_error(e.message); };
  auto stats = db::read_index_stats(c);
  if (!stats) return failed(stats.error());
  auto pages = db::count_pages(c);
  if (!pages) return failed(pages.error());
  auto coverage = db::read_embedding_coverage(c);
  if (!coverage) return failed(coverage.error());
  auto layout = db::count_layout_todo(c);
  if (!layout) return failed(layout.error());
  IndexCounts counts;
  counts.indexed_files = stats->indexed_files;
  counts.text_files = stats->text_files;
  counts.scanned_files = stats->scanned_files;
  counts.encrypted_files = stats->encrypted_files;
  counts.unreadable_files = stats->error_files;
  counts.pages = *pages;
  counts.embedded_pages = coverage->first;
  counts.pages_to_embed = coverage->second;
  counts.ocr_done_pages = stats->ocr_pages;
  counts.ocr_waiting_pages = stats->pending_ocr_pages;
  // Without the layout model the figure pass never runs: its pages are no work in progress.
  counts.layout_pending_pages = layout::check_layout_model_present() ? *layout : 0;
  counts.store_failures = static_cast<std::int64_t>(state_->handle->last_pass_store_failures());
  counts.unreadable_roots = state_->handle->unreadable_roots();
  return counts;
}

ModelStatus Engine::model_status() {
  ModelStatus status;
  status.semantic_enabled = settings().semantic_enabled;
  const auto model = state_->handle->embedding_model();
  if (status.semantic_enabled && model) {
    status.model = model;
    status.model_files_present =
        embed::check_embedding_model_files(*status.model, state_->paths.models);
    status.reranker_files_present =
        embed::check_reranker_model_files(*status.model, state_->paths.models);
  }
  status.download_running = state_->handle->download_running();
  {
    std::lock_guard lock(state_->hub->mutex);
    status.download_error = state_->hub->download_error;
  }
  if (auto conn = state_->search->connection()) {
    if (auto coverage = db::read_embedding_coverage(**conn)) {
      status.embedded_pages = coverage->first;
      status.pages_to_embed = coverage->second;
    }
  }
  return status;
}

SearchService& Engine::search() { return *state_->search; }
PageService& Engine::pages() { return *state_->pages; }
const std::filesystem::path& Engine::index_path() const { return state_->paths.index; }
const std::filesystem::path& Engine::models_dir() const { return state_->paths.models; }
indexer::IndexerHandle& Engine::indexer() { return *state_->handle; }
worker::WorkerPool& Engine::workers() { return *state_->pool; }

}  // namespace vorn::engine
