#include "core/worker_pool/pool.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "core/log/log.h"
#include "core/protocol/frame.h"

namespace vorn::worker {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMemoryCheckInterval = std::chrono::seconds(5);
constexpr auto kShutdownGrace = std::chrono::milliseconds(500);
constexpr std::uint64_t kMiB = 1ull << 20;

auto logger() { return log::get("vornpdf::worker"); }

template <typename Stamp>
void stamp(Stamp& s) {
  std::lock_guard lock(s.mutex);
  s.at = Clock::now();
}

Clock::duration since(Clock::time_point then) {
  const auto now = Clock::now();
  return now > then ? now - then : Clock::duration::zero();
}

// A fresh process unless the pool is shutting down. A process started while the shut-down
// began is ended again: the shut-down raises its flag before it kills through the cells, so
// either it sees the new process or this check sees the flag.
Result<void> respawn_unless_shutting_down(WorkerHandle& handle,
                                          const std::atomic<bool>& shutting_down) {
  if (shutting_down) return make_error(std::string(kPoolShuttingDown));
  auto replaced = respawn_worker(handle);
  if (shutting_down) {
    kill_worker_child(handle);
    return make_error(std::string(kPoolShuttingDown));
  }
  return replaced;
}

// A fresh process in place of one that is not serving. A start that fails is the program's
// fault (its file is missing or may not be run), not the request's.
Result<void> restart(WorkerHandle& handle, const std::atomic<bool>& shutting_down) {
  auto started = respawn_unless_shutting_down(handle, shutting_down);
  if (!started && !is_pool_shutting_down(started.error())) {
    return make_error(std::string(kSpawnFailed) + started.error().message);
  }
  return started;
}

// The round trip and what follows it, with the request lock held. Any exception thrown on the
// way is the failure of the step, not of the worker.
Result<protocol::WorkerResponse> round_trip(WorkerHandle& handle,
                                            const std::atomic<bool>& shutting_down,
                                            const protocol::WorkerRequest& request,
                                            const protocol::Bytes& body) {
  if (shutting_down) return make_error(std::string(kPoolShuttingDown));
  if (!handle.started()) {
    if (auto started = restart(handle, shutting_down); !started) {
      return std::unexpected(started.error());
    }
  }
  const auto timeout = compute_request_timeout(request);
  auto result = call_worker(handle, body, timeout);
  // A request that could not be sent never reached the worker whole: it was gone before the
  // request came (it crashed or was killed while idle, or its replacement could not start) or
  // went while it was written. A fresh worker gets it, once, before the call counts as failed.
  if (!result && !shutting_down && result.error().message.starts_with(kSendFailed) &&
      body.size() <= protocol::kMaxFrameBytes) {
    if (auto started = restart(handle, shutting_down); !started) {
      return std::unexpected(started.error());
    }
    result = call_worker(handle, body, timeout);
  }
  if (shutting_down) {
    // The shut-down killed the process under this call: not the request's failure.
    if (!result) return make_error(std::string(kPoolShuttingDown));
    return result;
  }
  if (!result) {
    (void)respawn_unless_shutting_down(handle, shutting_down);
  } else {
    check_worker_memory_budget(handle, shutting_down);
  }
  return result;
}

template <typename Step>
auto run_step(Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::exception& e) {
    return make_error(std::string("Worker task failed: ") + e.what());
  }
}

// Takes the request lock for the step's whole run.
template <typename Step>
auto with_lock(RequestLock& lock, Step&& step) {
  std::lock_guard guard(lock);
  return run_step(std::forward<Step>(step));
}

// The paired variant of a response, its Error as an error, anything else as unexpected.
template <typename Expected>
Result<Expected> expect(Result<protocol::WorkerResponse> result) {
  if (!result) return std::unexpected(result.error());
  if (auto* wanted = std::get_if<Expected>(&*result)) return std::move(*wanted);
  if (auto* error = std::get_if<protocol::response::Error>(&*result))
    return make_error(error->message);
  return make_error(std::string(kUnexpectedResponse));
}

// The process a cell refers to now, if any.
std::shared_ptr<WorkerChild> current_child(const std::shared_ptr<ChildSlot>& cell) {
  if (!cell) return nullptr;
  std::lock_guard lock(cell->mutex);
  return cell->child;
}

// Runs `act` on the process of the worker a cell holds, if any, under the worker's lock.
template <typename Act>
void act_through_cell(const std::shared_ptr<ChildSlot>& cell, Act&& act) {
  const std::shared_ptr<WorkerChild> child = current_child(cell);
  if (!child) return;
  std::lock_guard lock(child->mutex);
  if (child->process) act(*child->process);
}

void kill_through_cell(const std::shared_ptr<ChildSlot>& cell) {
  if (const std::shared_ptr<WorkerChild> child = current_child(cell)) child->stop();
}

// Tries the request lock every 5 ms until the deadline; runs `then` when it got it.
template <typename Then>
void when_free_before(RequestLock& lock, Clock::time_point deadline, Then&& then) {
  for (;;) {
    if (lock.try_lock()) {
      then();
      lock.unlock();
      return;
    }
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// One request on a worker's slot, under its request lock.
template <typename Slot>
Result<protocol::WorkerResponse> call_on_slot(Slot& slot, const std::atomic<bool>& shutting_down,
                                              const protocol::WorkerRequest& request) {
  if (shutting_down) return make_error(std::string(kPoolShuttingDown));
  auto body = protocol::encode_worker_request(request);
  if (!body) return std::unexpected(body.error());
  return with_lock(slot.lock, [&]() -> Result<protocol::WorkerResponse> {
    if (!slot.handle) return make_error(std::string(kPoolShuttingDown));
    return round_trip(*slot.handle, shutting_down, request, *body);
  });
}

}  // namespace

void RequestLock::lock() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  cv_.wait(lock, [&] { return serving_ == ticket; });
}

bool RequestLock::try_lock() {
  std::lock_guard lock(mutex_);
  if (next_ticket_ != serving_) return false;
  ++next_ticket_;
  return true;
}

void RequestLock::unlock() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
  }
  cv_.notify_all();
}

WorkerPool::WorkerPool(std::filesystem::path exe_path,
                       std::optional<std::filesystem::path> log_path, WorkerHandle interactive,
                       WorkerHandle background)
    : exe_path_(std::move(exe_path)),
      log_path_(std::move(log_path)),
      interactive_child_slot_(interactive.child_slot()),
      background_child_slot_(background.child_slot()) {
  interactive_.handle = std::move(interactive);
  background_.handle = std::move(background);
  interactive_last_use_.at = semantic_last_use_.at = Clock::now();
}

WorkerPool::~WorkerPool() { shut_down_worker_pool(*this); }

WorkerPool::Slot& WorkerPool::slot(WorkerRole role) {
  switch (role) {
    case WorkerRole::Interactive:
      return interactive_;
    case WorkerRole::Background:
      return background_;
    case WorkerRole::Semantic:
      break;
  }
  return semantic_;
}

std::shared_ptr<ChildSlot> WorkerPool::child_slot(WorkerRole role) {
  switch (role) {
    case WorkerRole::Interactive:
      return interactive_child_slot_;
    case WorkerRole::Background:
      return background_child_slot_;
    case WorkerRole::Semantic:
      break;
  }
  std::lock_guard lock(semantic_child_slot_mutex_);
  return semantic_child_slot_;
}

std::optional<int> WorkerPool::worker_pid(WorkerRole role) {
  const std::shared_ptr<WorkerChild> child = current_child(child_slot(role));
  if (!child) return std::nullopt;
  std::lock_guard lock(child->mutex);
  if (!child->process) return std::nullopt;
  return child->process->pid();
}

bool WorkerPool::worker_busy(WorkerRole role) {
  RequestLock& lock = slot(role).lock;
  if (!lock.try_lock()) return true;
  lock.unlock();
  return false;
}

bool WorkerPool::used_since_recycle(WorkerRole role) const {
  switch (role) {
    case WorkerRole::Interactive:
      return interactive_used_.load();
    case WorkerRole::Semantic:
      return semantic_active_.load();
    case WorkerRole::Background:
      break;
  }
  return false;
}

Result<std::shared_ptr<WorkerPool>> start_worker_pool(
    const std::filesystem::path& exe_path, const std::optional<std::filesystem::path>& log_path,
    WorkersStart when) {
  if (when == WorkersStart::Later) {
    return std::make_shared<WorkerPool>(exe_path, log_path, waiting_worker(exe_path, log_path),
                                        waiting_worker(exe_path, log_path));
  }
  auto interactive = spawn_worker_process(exe_path, log_path, nullptr);
  if (!interactive) return std::unexpected(interactive.error());
  auto background = spawn_worker_process(exe_path, log_path, nullptr);
  if (!background) return std::unexpected(background.error());  // the interactive one dies here

  return std::make_shared<WorkerPool>(exe_path, log_path, std::move(*interactive),
                                      std::move(*background));
}

void start_waiting_workers(WorkerPool& pool) {
  for (WorkerPool::Slot* slot : {&pool.interactive_, &pool.background_}) {
    // A worker whose lock is taken or waited for is started by that call: the caller (the
    // window's GUI thread) never waits for another's round trip.
    if (!slot->lock.try_lock()) continue;
    auto started = run_step([&]() -> Result<void> {
      if (!slot->handle || slot->handle->started()) return {};
      return respawn_unless_shutting_down(*slot->handle, pool.shutting_down_);
    });
    slot->lock.unlock();
    if (!started && !is_pool_shutting_down(started.error())) {
      logger()->warn("a worker did not start: {}", started.error().message);
    }
  }
}

bool is_pool_shutting_down(const Error& error) { return error.message == kPoolShuttingDown; }

bool is_worker_lost(const Error& error) {
  const std::string_view message = error.message;
  return message.starts_with(kSendFailed) || message.starts_with(kRecvFailed);
}

bool is_worker_unstartable(const Error& error) {
  return std::string_view(error.message).starts_with(kSpawnFailedPrefix);
}

std::string worker_start_failure(const Error& error) {
  const std::size_t colon = error.message.find(": ");
  return colon == std::string::npos ? error.message : error.message.substr(colon + 2);
}

bool is_worker_timeout(const Error& error) {
  return std::string_view(error.message).starts_with(kWorkerTimedOut);
}

Result<protocol::WorkerResponse> call_interactive_worker(WorkerPool& pool,
                                                         const protocol::WorkerRequest& request) {
  stamp(pool.interactive_last_use_);
  pool.interactive_used_ = true;
  return call_on_slot(pool.interactive_, pool.shutting_down_, request);
}

Result<protocol::WorkerResponse> call_background_worker(WorkerPool& pool,
                                                        const protocol::WorkerRequest& request) {
  return call_on_slot(pool.background_, pool.shutting_down_, request);
}

Result<protocol::WorkerResponse> call_extraction_worker(WorkerPool& pool, std::size_t lane,
                                                        const protocol::WorkerRequest& request) {
  if (lane == 0) return call_background_worker(pool, request);
  if (pool.shutting_down_) return make_error(std::string(kPoolShuttingDown));
  auto body = protocol::encode_worker_request(request);
  if (!body) return std::unexpected(body.error());
  std::shared_ptr<WorkerPool::Slot> slot;
  {
    std::lock_guard lock(pool.extraction_mutex_);
    if (pool.extraction_.size() < lane) {
      pool.extraction_.resize(lane);
      pool.extraction_child_slots_.resize(lane);
    }
    auto& cell = pool.extraction_[lane - 1];
    if (!cell) cell = std::make_shared<WorkerPool::Slot>();
    slot = cell;
  }
  return with_lock(slot->lock, [&]() -> Result<protocol::WorkerResponse> {
    if (pool.shutting_down_) return make_error(std::string(kPoolShuttingDown));
    if (!slot->handle) {
      auto started = spawn_worker_process(pool.exe_path_, pool.log_path_, nullptr);
      if (!started) {
        return make_error("Failed to spawn extraction worker: " + started.error().message);
      }
      {
        std::lock_guard lock(pool.extraction_mutex_);
        if (lane <= pool.extraction_child_slots_.size()) {
          pool.extraction_child_slots_[lane - 1] = started->child_slot();
        }
      }
      // The shut-down raises its flag before it kills through the cells: either it saw this
      // process's cell or this check sees the flag.
      if (pool.shutting_down_) {
        kill_worker_child(*started);
        return make_error(std::string(kPoolShuttingDown));
      }
      slot->handle = std::move(*started);
    }
    return round_trip(*slot->handle, pool.shutting_down_, request, *body);
  });
}

void release_extraction_workers(WorkerPool& pool) {
  std::vector<std::shared_ptr<WorkerPool::Slot>> slots;
  {
    std::lock_guard lock(pool.extraction_mutex_);
    slots.swap(pool.extraction_);
    pool.extraction_child_slots_.clear();
  }
  std::vector<WorkerHandle> taken;
  for (auto& slot : slots) {
    if (!slot) continue;
    std::lock_guard guard(slot->lock);
    if (slot->handle) taken.push_back(std::move(*slot->handle));
    slot->handle.reset();
  }
  // All are told to end before any is waited for: the system then frees their memory side by
  // side, where one after the other held up the end of every pass by up to half a second.
  for (const WorkerHandle& handle : taken) {
    act_through_cell(handle.child_slot(), [](auto& process) { process.terminate(); });
  }
  // Releasing the handles reaps the processes, with no lock held.
  taken.clear();
}

Result<protocol::WorkerResponse> call_semantic_worker(WorkerPool& pool,
                                                      const protocol::WorkerRequest& request) {
  if (pool.shutting_down_) return make_error(std::string(kPoolShuttingDown));
  auto body = protocol::encode_worker_request(request);
  if (!body) return std::unexpected(body.error());
  stamp(pool.semantic_last_use_);
  pool.semantic_active_ = true;
  return with_lock(pool.semantic_.lock, [&]() -> Result<protocol::WorkerResponse> {
    if (pool.shutting_down_) return make_error(std::string(kPoolShuttingDown));
    if (!pool.semantic_.handle) {
      auto started = spawn_worker_process(pool.exe_path_, pool.log_path_, nullptr);
      if (!started)
        return make_error("Failed to spawn semantic worker: " + started.error().message);
      if (pool.shutting_down_) {
        kill_worker_child(*started);
        return make_error(std::string(kPoolShuttingDown));
      }
      {
        std::lock_guard lock(pool.semantic_child_slot_mutex_);
        pool.semantic_child_slot_ = started->child_slot();
      }
      pool.semantic_.handle = std::move(*started);
    }
    return round_trip(*pool.semantic_.handle, pool.shutting_down_, request, *body);
  });
}

Result<protocol::WorkerResponse> request_page_render(
    WorkerPool& pool, const std::filesystem::path& path, std::uint32_t page, float dpi,
    float max_side_px, std::vector<std::string> terms, bool match_case, bool exact) {
  return call_interactive_worker(
      pool,
      protocol::request::Render{path, page, dpi, max_side_px, std::move(terms), match_case, exact});
}

Result<std::vector<protocol::OcrWordBox>> request_page_words(WorkerPool& pool,
                                                             const std::filesystem::path& path,
                                                             std::uint32_t page) {
  auto words = expect<protocol::response::Words>(
      call_interactive_worker(pool, protocol::request::ReadWords{path, page}));
  if (!words) return std::unexpected(words.error());
  return std::move(words->words);
}

Result<std::vector<protocol::OutlineEntry>> request_document_outline(
    WorkerPool& pool, const std::filesystem::path& path) {
  auto outline = expect<protocol::response::Outline>(
      call_interactive_worker(pool, protocol::request::ReadOutline{path}));
  if (!outline) return std::unexpected(outline.error());
  return std::move(outline->entries);
}

Result<std::vector<float>> embed_query_text(WorkerPool& pool, protocol::EmbeddingModel model,
                                            const std::filesystem::path& model_dir,
                                            std::string text) {
  auto embedded = expect<protocol::response::Embedded>(call_semantic_worker(
      pool, protocol::request::Embed{model, model_dir, {std::move(text)}, true}));
  if (!embedded) return std::unexpected(embedded.error());
  if (embedded->vectors.empty()) return make_error("empty embedding response");
  return std::move(embedded->vectors.front());
}

void interrupt_interactive_worker(WorkerPool& pool) {
  act_through_cell(pool.interactive_child_slot_, [](auto& process) { process.interrupt(); });
}

void recycle_background_worker(WorkerPool& pool) {
  if (pool.shutting_down_) return;
  auto replaced = with_lock(pool.background_.lock, [&]() -> Result<void> {
    if (pool.shutting_down_ || !pool.background_.handle) return {};
    return respawn_unless_shutting_down(*pool.background_.handle, pool.shutting_down_);
  });
  if (!replaced) {
    logger()->warn("failed to recycle background worker: {}", replaced.error().message);
  }
}

void recycle_idle_workers(WorkerPool& pool) {
  if (!pool.interactive_used_ && !pool.semantic_active_) return;
  if (pool.shutting_down_) return;
  // A worker whose request lock is taken is in use, so not idle: it is left for the next
  // recycle instead of making this thread, and every caller queued behind it, wait.
  if (pool.interactive_used_ && pool.interactive_.lock.try_lock()) {
    logger()->info("interactive worker recycled; its PDFium heap is unloaded");
    auto replaced = run_step([&]() -> Result<void> {
      if (pool.shutting_down_ || !pool.interactive_.handle) return {};
      return respawn_unless_shutting_down(*pool.interactive_.handle, pool.shutting_down_);
    });
    pool.interactive_.lock.unlock();
    if (!replaced && !is_pool_shutting_down(replaced.error())) {
      logger()->warn("failed to recycle interactive worker: {}", replaced.error().message);
    }
    stamp(pool.interactive_last_use_);
    pool.interactive_used_ = false;
  }
  if (pool.semantic_active_ && pool.semantic_.lock.try_lock()) {
    logger()->info("semantic worker recycled; its ONNX models are unloaded");
    std::optional<WorkerHandle> taken = std::move(pool.semantic_.handle);
    pool.semantic_.handle.reset();
    {
      std::lock_guard lock(pool.semantic_child_slot_mutex_);
      pool.semantic_child_slot_.reset();
    }
    pool.semantic_.lock.unlock();
    // Releasing the handle kills and reaps its process, with no lock held.
    taken.reset();
    stamp(pool.semantic_last_use_);
    pool.semantic_active_ = false;
  }
}

std::chrono::steady_clock::duration measure_worker_idle_time(WorkerPool& pool) {
  std::lock_guard interactive(pool.interactive_last_use_.mutex);
  const auto interactive_idle = since(pool.interactive_last_use_.at);
  if (!pool.semantic_active_) return interactive_idle;
  std::lock_guard semantic(pool.semantic_last_use_.mutex);
  const auto semantic_idle = since(pool.semantic_last_use_.at);
  if (!pool.interactive_used_) return semantic_idle;
  return std::min(interactive_idle, semantic_idle);
}

std::uint64_t worker_memory_budget(const std::optional<platform::SystemMemory>& memory) {
  if (!memory) return 512 * kMiB;
  const std::uint64_t share = std::max<std::uint64_t>(2048 * kMiB, memory->total / 100 * 15);
  return std::max<std::uint64_t>(256 * kMiB, std::min(memory->available / 3, share));
}

void check_worker_memory_budget(WorkerHandle& handle, const std::atomic<bool>& shutting_down,
                                std::optional<std::uint64_t> budget) {
  const auto now = Clock::now();
  const auto last = handle.last_memory_check();
  if (now < last || now - last < kMemoryCheckInterval) return;
  handle.set_last_memory_check(now);
  const std::optional<std::uint64_t> private_bytes = handle.private_bytes();
  if (!private_bytes) return;
  const std::uint64_t limit = budget ? *budget : worker_memory_budget(platform::system_memory());
  if (*private_bytes <= limit) return;
  logger()->warn("worker over memory budget; recycling rss_mb={} budget_mb={}",
                 *private_bytes / kMiB, limit / kMiB);
  (void)respawn_unless_shutting_down(handle, shutting_down);
}

void shut_down_worker_pool(WorkerPool& pool) {
  pool.shutting_down_ = true;
  kill_through_cell(pool.interactive_child_slot_);
  kill_through_cell(pool.background_child_slot_);
  {
    std::lock_guard lock(pool.semantic_child_slot_mutex_);
    kill_through_cell(pool.semantic_child_slot_);
  }
  std::vector<std::shared_ptr<WorkerPool::Slot>> extraction;
  {
    std::lock_guard lock(pool.extraction_mutex_);
    for (const auto& cell : pool.extraction_child_slots_) kill_through_cell(cell);
    extraction = pool.extraction_;
  }
  const auto deadline = Clock::now() + kShutdownGrace;
  for (const auto& slot : extraction) {
    if (!slot) continue;
    when_free_before(slot->lock, deadline, [&] {
      if (slot->handle) kill_worker_child(*slot->handle);
    });
  }
  when_free_before(pool.interactive_.lock, deadline, [&] {
    if (pool.interactive_.handle) kill_worker_child(*pool.interactive_.handle);
  });
  when_free_before(pool.background_.lock, deadline, [&] {
    if (pool.background_.handle) kill_worker_child(*pool.background_.handle);
  });
  when_free_before(pool.semantic_.lock, deadline, [&] {
    std::optional<WorkerHandle> taken = std::move(pool.semantic_.handle);
    pool.semantic_.handle.reset();
    taken.reset();
    std::lock_guard lock(pool.semantic_child_slot_mutex_);
    pool.semantic_child_slot_.reset();
  });
}

}  // namespace vorn::worker
