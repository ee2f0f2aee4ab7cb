#include "core/indexer/handle.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "core/db/vectors.h"
#include "core/embed/model_catalogue.h"
#include "core/indexer/extraction_plan.h"
#include "core/indexer/real_text_services.h"
#include "core/log/log.h"
#include "core/worker_pool/pool.h"

namespace vorn::indexer {

void Notifier::notify() {
  {
    std::lock_guard lock(mutex_);
    permit_ = true;
  }
  cv_.notify_all();
}

bool Notifier::wait(std::optional<SteadyClock::duration> timeout, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  const auto ready = [&] { return permit_; };
  if (timeout) {
    cv_.wait_for(lock, stop, *timeout, ready);
  } else {
    cv_.wait(lock, stop, ready);
  }
  return std::exchange(permit_, false);
}

bool Notifier::try_take() {
  std::lock_guard lock(mutex_);
  return std::exchange(permit_, false);
}

IndexerHandle::IndexerHandle(std::shared_ptr<IndexDb> db,
                             std::shared_ptr<worker::WorkerPool> workers, EventSender events,
                             std::shared_ptr<SettingsSnapshot> config,
                             std::filesystem::path models_dir,
                             std::optional<embed::EmbeddingModel> stored_model)
    : models_dir_(std::move(models_dir)),
      db_(std::move(db)),
      workers_(std::move(workers)),
      events_(std::move(events)),
      config_(std::move(config)),
      clock_(std::make_shared<SystemClock>()),
      text_services_(std::make_shared<const db::TextServices>(make_text_services())),
      embedding_model_(stored_model) {
  embed_progress_at_ = clock_->now();
  if (workers_) {
    std::weak_ptr<worker::WorkerPool> pool = workers_;
    call_background_worker_ =
        [pool](const protocol::WorkerRequest& request) -> Result<protocol::WorkerResponse> {
      auto p = pool.lock();
      if (!p) return make_error(std::string(worker::kPoolShuttingDown));
      return worker::call_background_worker(*p, request);
    };
    recycle_background_ = [pool] {
      if (auto p = pool.lock()) worker::recycle_background_worker(*p);
    };
    const worker::WorkerMemoryPlan plan = worker::plan_worker_memory();
    extraction_memory_budget_ = plan.extraction_share();
    extraction_lanes_ = plan.extraction_lanes;
    log::get("vornpdf::worker")->info("{}", worker::describe_worker_memory_plan(plan));
    call_extraction_ =
        [pool](std::size_t lane,
               const protocol::WorkerRequest& request) -> Result<protocol::WorkerResponse> {
      auto p = pool.lock();
      if (!p) return make_error(std::string(worker::kPoolShuttingDown));
      return worker::call_extraction_worker(*p, lane, request);
    };
    release_extraction_ = [pool] {
      if (auto p = pool.lock()) worker::release_extraction_workers(*p);
    };
  } else {
    call_background_worker_ = [](const protocol::WorkerRequest&) {
      return Result<protocol::WorkerResponse>(make_error(std::string(worker::kPoolShuttingDown)));
    };
    recycle_background_ = [] {};
  }
}

Result<protocol::WorkerResponse> IndexerHandle::call_extraction_worker(
    std::size_t lane, const protocol::WorkerRequest& request) const {
  if (lane == 0 || !call_extraction_) return call_background_worker_(request);
  return call_extraction_(lane, request);
}

void IndexerHandle::set_extraction_workers(std::size_t lanes, std::uint64_t memory_budget,
                                           LaneCall call, std::function<void()> release) {
  extraction_lanes_ = std::max<std::size_t>(lanes, 1);
  extraction_memory_budget_ = memory_budget;
  call_extraction_ = std::move(call);
  release_extraction_ = std::move(release);
}

IndexerHandle::~IndexerHandle() { stop_model_download(); }

bool IndexerHandle::start_model_download(std::function<void(std::stop_token)> job) {
  std::lock_guard lock(download_thread_mutex_);
  if (download_running_.load()) return false;
  // A download that ended is joined here at the latest.
  if (download_thread_.joinable()) download_thread_.join();
  download_running_.store(true);
  download_thread_ = std::jthread([this, job = std::move(job)](std::stop_token stop) {
    job(stop);
    download_running_.store(false);
    wake_.notify();
  });
  return true;
}

void IndexerHandle::stop_model_download() {
  std::jthread running;
  {
    std::lock_guard lock(download_thread_mutex_);
    running = std::move(download_thread_);
  }
  if (!running.joinable()) return;
  running.request_stop();
  running.join();
}

void IndexerHandle::signal_shutdown() {
  cancel_.store(true);
  stop_.store(true);
  wake_.notify();
}

void IndexerHandle::clear_shutdown() {
  cancel_.store(false);
  stop_.store(false);
}

std::atomic<bool>& IndexerHandle::pending(Pass pass) {
  return const_cast<std::atomic<bool>&>(std::as_const(*this).pending(pass));
}

const std::atomic<bool>& IndexerHandle::pending(Pass pass) const {
  switch (pass) {
    case Pass::FileInfo:
      return info_pending_;
    case Pass::Ocr:
      return ocr_pending_;
    case Pass::Layout:
      return layout_pending_;
    case Pass::Embed:
      break;
  }
  return embed_pending_;
}

void IndexerHandle::mark_all_pending() {
  for (Pass pass : {Pass::FileInfo, Pass::Ocr, Pass::Layout, Pass::Embed}) set_pending(pass, true);
}

void IndexerHandle::set_found_counts(std::uint64_t folders, std::uint64_t pdfs) {
  std::lock_guard lock(found_mutex_);
  found_folders_ = folders;
  found_pdfs_ = pdfs;
}

void IndexerHandle::adjust_found_pdfs(std::int64_t added, std::int64_t removed) {
  if (added == 0 && removed == 0) return;
  std::lock_guard lock(found_mutex_);
  const std::int64_t now = static_cast<std::int64_t>(found_pdfs_) + added - removed;
  found_pdfs_ = now < 0 ? 0 : static_cast<std::uint64_t>(now);
  events().send(event::ScanProgress{found_folders_, found_pdfs_});
}

void IndexerHandle::set_unreadable_folders(std::vector<std::filesystem::path> folders) {
  std::lock_guard lock(unreadable_mutex_);
  unreadable_folders_ = std::move(folders);
}

void IndexerHandle::add_unreadable_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(unreadable_mutex_);
  if (std::find(unreadable_folders_.begin(), unreadable_folders_.end(), folder) ==
      unreadable_folders_.end()) {
    unreadable_folders_.push_back(folder);
  }
}

std::vector<std::filesystem::path> IndexerHandle::unreadable_folders() const {
  std::lock_guard lock(unreadable_mutex_);
  return unreadable_folders_;
}

void IndexerHandle::set_unreadable_roots(std::vector<std::filesystem::path> roots) {
  std::lock_guard lock(unreadable_mutex_);
  unreadable_roots_ = std::move(roots);
}

std::vector<std::filesystem::path> IndexerHandle::unreadable_roots() const {
  std::lock_guard lock(unreadable_mutex_);
  return unreadable_roots_;
}

bool IndexerHandle::embed_progress_due() {
  std::lock_guard lock(embed_progress_mutex_);
  const auto now = clock_->now();
  if (now < embed_progress_at_ || std::chrono::duration_cast<std::chrono::seconds>(
                                      now - embed_progress_at_) < std::chrono::seconds(1)) {
    return false;
  }
  embed_progress_at_ = now;
  return true;
}

std::uint32_t IndexerHandle::count_page_failure(std::int64_t rowid) {
  std::lock_guard lock(page_failures_mutex_);
  auto& count = page_failures_[rowid];
  if (count < 255) ++count;
  return count;
}

void IndexerHandle::forget_page_failure(std::int64_t rowid) {
  std::lock_guard lock(page_failures_mutex_);
  page_failures_.erase(rowid);
}

void IndexerHandle::clear_page_failures() {
  std::lock_guard lock(page_failures_mutex_);
  page_failures_.clear();
}

std::uint32_t IndexerHandle::page_failures(std::int64_t rowid) const {
  std::lock_guard lock(page_failures_mutex_);
  const auto it = page_failures_.find(rowid);
  return it == page_failures_.end() ? 0 : it->second;
}

bool IndexerHandle::has_page_failures() const {
  std::lock_guard lock(page_failures_mutex_);
  return !page_failures_.empty();
}

std::optional<embed::EmbeddingModel> IndexerHandle::embedding_model() const {
  std::lock_guard lock(embedding_model_mutex_);
  return embedding_model_;
}

bool IndexerHandle::set_embedding_model(std::optional<embed::EmbeddingModel> model) {
  std::lock_guard lock(embedding_model_mutex_);
  return std::exchange(embedding_model_, model) != model;
}

std::optional<embed::EmbeddingModel> IndexerHandle::download_failed_for() const {
  std::lock_guard lock(download_failed_mutex_);
  return download_failed_for_;
}

void IndexerHandle::set_download_failed_for(std::optional<embed::EmbeddingModel> model) {
  std::lock_guard lock(download_failed_mutex_);
  download_failed_for_ = model;
}

std::shared_ptr<IndexerHandle> create_indexer_handle(std::shared_ptr<IndexDb> db,
                                                     std::shared_ptr<worker::WorkerPool> workers,
                                                     EventSender events,
                                                     std::shared_ptr<SettingsSnapshot> config,
                                                     std::filesystem::path models_dir) {
  std::optional<embed::EmbeddingModel> stored;
  if (db) {
    if (auto writer = db->try_lock()) {
      if (auto id = db::read_index_embedding_model(writer->conn()); id && *id) {
        stored = embed::parse_embedding_model_id(**id);
      }
    }
  }
  return std::make_shared<IndexerHandle>(std::move(db), std::move(workers), std::move(events),
                                         std::move(config), std::move(models_dir), stored);
}

void request_rescan(IndexerHandle& handle) {
  handle.clear_page_failures();
  handle.reset_failure_streak();
  handle.mark_all_pending();
  handle.raise_rescan();
  handle.wake().notify();
}

void reset_embedding_state(IndexerHandle& handle) {
  handle.set_download_failed_for(std::nullopt);
  handle.clear_page_failures();
  handle.reset_failure_streak();
  handle.set_pending(Pass::Embed, true);
  handle.wake().notify();
}

bool same_folder_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Empty components come from trailing separators; doubled ones are already collapsed.
  auto ia = a.begin(), ib = b.begin();
  for (;;) {
    while (ia != a.end() && ia->empty()) ++ia;
    while (ib != b.end() && ib->empty()) ++ib;
    if (ia == a.end() || ib == b.end()) return ia == a.end() && ib == b.end();
    if (ia->native() != ib->native()) return false;
    ++ia;
    ++ib;
  }
}

bool same_folder_list(const std::vector<std::filesystem::path>& a,
                      const std::vector<std::filesystem::path>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_folder_path(a[i], b[i])) return false;
  }
  return true;
}

void update_indexer_config(IndexerHandle& handle, config::AppSettings settings) {
  bool roots_changed = false;
  SettingsSnapshot& snapshot = *handle.config();
  roots_changed = !same_folder_list(snapshot.read()->roots, settings.roots);
  snapshot.change([&](config::AppSettings& held) { held = std::move(settings); });
  handle.reset_failure_streak();
  handle.set_pending(Pass::Ocr, true);
  handle.set_pending(Pass::Layout, true);
  handle.set_pending(Pass::Embed, true);
  if (roots_changed) {
    request_rescan(handle);
  } else {
    handle.wake().notify();
  }
}

void signal_indexer_shutdown(IndexerHandle& handle) { handle.signal_shutdown(); }

}  // namespace vorn::indexer
