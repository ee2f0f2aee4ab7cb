#pragma once
// The GUI process's three workers by role: the interactive worker (page renders, page words,
// outlines), the background worker (the indexer's work) and the semantic worker (query
// embeddings and reranking, started on first use). One request at a time reaches each worker;
// a failed call leaves a fresh worker behind, an oversized worker is replaced, idle workers are
// recycled and everything stops at shut-down. All calls block their thread for the round trip:
// run them off the UI thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/platform/process.h"
#include "core/protocol/messages.h"
#include "core/worker_pool/client.h"
#include "core/worker_pool/memory_plan.h"

namespace vorn::worker {

inline constexpr std::string_view kPoolShuttingDown = "Worker pool is shutting down";
// The start of every error of a worker process that could not be started.
inline constexpr std::string_view kSpawnFailedPrefix = "Failed to spawn ";
inline constexpr std::string_view kSpawnFailed = "Failed to spawn worker: ";
inline constexpr std::string_view kUnexpectedResponse = "unexpected worker response";

// A worker's request lock: waiters are served in the order they began to wait, and a thread
// can try to take it without waiting.
class RequestLock {
 public:
  void lock();
  bool try_lock();
  void unlock();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

enum class WorkerRole : std::uint8_t { Interactive, Background, Semantic };

class WorkerPool;
struct WorkerPoolTestAccess;

// When the interactive and background workers start: with the pool, or later (a window that
// draws its first frame before it starts them), at start_waiting_workers or at each one's first
// call, whichever comes first.
enum class WorkersStart : std::uint8_t { WithThePool, Later };

// Makes the pool and starts the interactive and background workers as `when` says. Errors
// carry the system's message; a later start fails its calls instead.
Result<std::shared_ptr<WorkerPool>> start_worker_pool(
    const std::filesystem::path& exe_path, const std::optional<std::filesystem::path>& log_path,
    WorkersStart when = WorkersStart::WithThePool);

// Starts the interactive and background workers that have not started yet, never waiting for
// one in use (its call starts it).
void start_waiting_workers(WorkerPool& pool);

// One request on a worker (the indexer's go to the background worker). After a failed call
// the worker is replaced; after a successful one its memory is checked. A call that fails
// because the pool is shutting down reports kPoolShuttingDown (see is_pool_shutting_down).
// The semantic worker starts on its first call.
Result<protocol::WorkerResponse> call_interactive_worker(WorkerPool& pool,
                                                         const protocol::WorkerRequest& request);
Result<protocol::WorkerResponse> call_background_worker(WorkerPool& pool,
                                                        const protocol::WorkerRequest& request);
Result<protocol::WorkerResponse> call_semantic_worker(WorkerPool& pool,
                                                      const protocol::WorkerRequest& request);

// One extract request on the first pass's worker of `lane`: lane 0 is the background worker,
// every other lane a worker process of its own, started on its first call. One lane's failed
// call replaces that lane's worker alone.
Result<protocol::WorkerResponse> call_extraction_worker(WorkerPool& pool, std::size_t lane,
                                                        const protocol::WorkerRequest& request);
// Stops the extraction workers after lane 0 (their memory goes back to the system); a later
// call starts them again.
void release_extraction_workers(WorkerPool& pool);

// Asks the interactive worker to give up the render it is drawing now, which then answers at
// once with an error; a worker doing anything else carries on. Never waits for the worker.
void interrupt_interactive_worker(WorkerPool& pool);

// Replaces the background worker (the indexer asks for it between kinds of work).
void recycle_background_worker(WorkerPool& pool);
// Replaces the interactive worker and stops the semantic worker when they have been used since
// the last recycle, never waiting for a worker in use. The background worker is left alone.
void recycle_idle_workers(WorkerPool& pool);
// Time since the more recent use of the interactive or the semantic worker.
std::chrono::steady_clock::duration measure_worker_idle_time(WorkerPool& pool);

// Kills the workers, then waits at most half a second for calls in flight to let go of them.
// Final: later calls return kPoolShuttingDown.
void shut_down_worker_pool(WorkerPool& pool);

class WorkerPool {
 public:
  WorkerPool(std::filesystem::path exe_path, std::optional<std::filesystem::path> log_path,
             WorkerHandle interactive, WorkerHandle background);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Runs the shut-down before anything is released.
  ~WorkerPool();

  // True once the shut-down began; it is final.
  bool shutting_down() const { return shutting_down_.load(); }
  // The process id of the worker's current process; none for a semantic worker not running.
  std::optional<int> worker_pid(WorkerRole role);
  // Whether a call holds the worker right now.
  bool worker_busy(WorkerRole role);
  // Whether the interactive or the semantic worker served a call since it was last recycled
  // (the background worker: always false, idle recycling leaves it alone).
  bool used_since_recycle(WorkerRole role) const;

 private:
  struct Slot {
    RequestLock lock;                    // held for a whole round trip and what follows it
    std::optional<WorkerHandle> handle;  // empty only for a semantic worker not running
  };
  // A monotonic instant behind its own mutex.
  struct UseStamp {
    std::mutex mutex;
    std::chrono::steady_clock::time_point at;
  };

  Slot& slot(WorkerRole role);
  std::shared_ptr<ChildSlot> child_slot(WorkerRole role);

  friend Result<protocol::WorkerResponse> call_interactive_worker(WorkerPool&,
                                                                  const protocol::WorkerRequest&);
  friend Result<protocol::WorkerResponse> call_background_worker(WorkerPool&,
                                                                 const protocol::WorkerRequest&);
  friend Result<protocol::WorkerResponse> call_semantic_worker(WorkerPool&,
                                                               const protocol::WorkerRequest&);
  friend Result<protocol::WorkerResponse> call_extraction_worker(WorkerPool&, std::size_t,
                                                                 const protocol::WorkerRequest&);
  friend void release_extraction_workers(WorkerPool&);
  friend void start_waiting_workers(WorkerPool&);
  friend void recycle_background_worker(WorkerPool&);
  friend void interrupt_interactive_worker(WorkerPool&);
  friend void recycle_idle_workers(WorkerPool&);
  friend std::chrono::steady_clock::duration measure_worker_idle_time(WorkerPool&);
  friend void shut_down_worker_pool(WorkerPool&);
  friend struct WorkerPoolTestAccess;

  std::filesystem::path exe_path_;
  std::optional<std::filesystem::path> log_path_;
  Slot interactive_;
  Slot background_;
  Slot semantic_;
  // Cells that always name each worker's current process, so the shut-down can kill it
  // without waiting for the request lock.
  std::shared_ptr<ChildSlot> interactive_child_slot_;
  std::shared_ptr<ChildSlot> background_child_slot_;
  std::mutex semantic_child_slot_mutex_;
  std::shared_ptr<ChildSlot> semantic_child_slot_;  // guarded by the mutex above
  // The extraction workers after lane 0, by lane - 1; a call keeps its slot alive while the
  // list is released. Guarded by the mutex (not the slots' use).
  std::mutex extraction_mutex_;
  std::vector<std::shared_ptr<Slot>> extraction_;
  std::vector<std::shared_ptr<ChildSlot>> extraction_child_slots_;
  std::atomic<bool> shutting_down_{false};
  UseStamp interactive_last_use_;
  std::atomic<bool> interactive_used_{false};
  UseStamp semantic_last_use_;
  std::atomic<bool> semantic_active_{false};
};

// Whether a call failed only because the pool is stopping: not the request's fault.
bool is_pool_shutting_down(const Error& error);
// Whether a call failed because its worker process was lost on the way (it died or was
// killed): the pool has put a fresh worker in its place, so the same request may succeed there.
bool is_worker_lost(const Error& error);
// Whether a call failed because no worker process could be started: the program's fault (its
// file went or may not be run), not the request's; the next call tries to start one again.
bool is_worker_unstartable(const Error& error);
// What the system said when the start failed ("Permission denied"), from such an error.
std::string worker_start_failure(const Error& error);
// Whether a call failed because the worker did not answer in time (and was replaced).
bool is_worker_timeout(const Error& error);

// The viewer's and the search's requests. An Error response becomes an error with its
// message; another variant than the expected one is kUnexpectedResponse.
Result<protocol::WorkerResponse> request_page_render(
    WorkerPool& pool, const std::filesystem::path& path, std::uint32_t page, float dpi,
    float max_side_px, std::vector<std::string> terms, bool match_case, bool exact);
Result<std::vector<protocol::OcrWordBox>> request_page_words(WorkerPool& pool,
                                                             const std::filesystem::path& path,
                                                             std::uint32_t page);
Result<std::vector<protocol::OutlineEntry>> request_document_outline(
    WorkerPool& pool, const std::filesystem::path& path);
Result<std::vector<float>> embed_query_text(WorkerPool& pool, protocol::EmbeddingModel model,
                                            const std::filesystem::path& model_dir,
                                            std::string text);

// The private-memory budget of one worker from the machine's memory (512 MiB when unknown).
std::uint64_t worker_memory_budget(const std::optional<platform::SystemMemory>& memory);
// At most every 5 s per worker: replaces a worker whose private bytes exceed the budget
// (the machine's budget when none is given), unless the pool's shut-down has begun.
void check_worker_memory_budget(WorkerHandle& handle, const std::atomic<bool>& shutting_down,
                                std::optional<std::uint64_t> budget = std::nullopt);

}  // namespace vorn::worker
