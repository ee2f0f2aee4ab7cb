#include "core/indexer/handle.h"

#include "core/db/vectors.h"
#include "core/embed/model_catalogue.h"
#include "core/indexer/text_services.h"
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

EmbeddingModelKind embedding_model_kind_of_id(std::string_view id) {
  const auto model = embed::parse_embedding_model_id(id);
  return model ? static_cast<EmbeddingModelKind>(*model) : kNoEmbeddingModel;
}

std::shared_ptr<IndexerHandle> create_indexer_handle(std::shared_ptr<IndexDb> db,
                                                     std::shared_ptr<worker::WorkerPool> workers,
                                                     EventSender events,
                                                     std::shared_ptr<SettingsSnapshot> config,
                                                     std::filesystem::path models_dir) {
  auto handle = std::make_shared<IndexerHandle>();
  EmbeddingModelKind kind = kNoEmbeddingModel;
  if (db) {
    std::unique_lock lock(db->mutex, std::try_to_lock);
    if (lock.owns_lock()) {
      if (auto id = db::read_index_embedding_model(db->conn); id && *id) {
        kind = embedding_model_kind_of_id(**id);
      }
    }
  }
  handle->models_dir = std::move(models_dir);
  handle->db = std::move(db);
  handle->workers = std::move(workers);
  handle->events = std::move(events);
  handle->config = std::move(config);
  handle->embedding_model = kind;
  handle->clock = std::make_shared<SystemClock>();
  handle->embed_progress_at = handle->clock->now();
  if (handle->workers) {
    std::weak_ptr<worker::WorkerPool> pool = handle->workers;
    handle->call_background_worker =
        [pool](const protocol::WorkerRequest& request) -> Result<protocol::WorkerResponse> {
      auto p = pool.lock();
      if (!p) return make_error(std::string(worker::kPoolShuttingDown));
      return worker::call_pooled_worker(p->background, p->shutting_down, request);
    };
    handle->recycle_background = [pool] {
      if (auto p = pool.lock()) worker::recycle_background_worker(*p);
    };
  } else {
    handle->call_background_worker = [](const protocol::WorkerRequest&) {
      return Result<protocol::WorkerResponse>(make_error(std::string(worker::kPoolShuttingDown)));
    };
    handle->recycle_background = [] {};
  }
  handle->text_services = std::make_shared<const db::TextServices>(make_index_text_services());
  return handle;
}

void request_rescan(IndexerHandle& handle) {
  {
    std::lock_guard lock(handle.embed_failures_mutex);
    handle.embed_page_failures.clear();
  }
  handle.embed_failure_streak.exchange(0);
  handle.info_pending.exchange(true);
  handle.ocr_pending.exchange(true);
  handle.layout_pending.exchange(true);
  handle.embed_pending.exchange(true);
  handle.rescan.exchange(true);
  handle.wake.notify();
}

void reset_embedding_state(IndexerHandle& handle) {
  {
    std::lock_guard lock(handle.download_failed_mutex);
    handle.download_failed_for = kNoEmbeddingModel;
  }
  {
    std::lock_guard lock(handle.embed_failures_mutex);
    handle.embed_page_failures.clear();
  }
  handle.embed_failure_streak.exchange(0);
  handle.embed_pending.exchange(true);
  handle.wake.notify();
}

EmbeddingModelKind read_embedding_model_kind(IndexerHandle& handle) {
  std::lock_guard lock(handle.embedding_model_mutex);
  return handle.embedding_model;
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
  {
    std::shared_lock lock(handle.config->mutex);
    roots_changed = !same_folder_list(handle.config->settings.roots, settings.roots);
  }
  {
    std::unique_lock lock(handle.config->mutex);
    handle.config->settings = std::move(settings);
  }
  handle.embed_failure_streak.exchange(0);
  handle.ocr_pending.exchange(true);
  handle.layout_pending.exchange(true);
  handle.embed_pending.exchange(true);
  if (roots_changed) {
    request_rescan(handle);
  } else {
    handle.wake.notify();
  }
}

void signal_indexer_shutdown(IndexerHandle& handle) {
  handle.cancel.exchange(true);
  handle.stop.exchange(true);
  handle.wake.notify();
}

}  // namespace vorn::indexer
