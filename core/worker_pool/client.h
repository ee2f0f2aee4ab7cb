#pragma once
// The calling side of one worker process: start it from the program's own executable with
// "--worker", carry one request to it and read its reply under a time-out that a watchdog
// thread enforces, kill it, and replace it by a fresh one. Only the pool uses these.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "core/error.h"
#include "core/platform/process.h"
#include "core/protocol/messages.h"

namespace vorn::worker {

// The process behind a worker, locked for each termination, wait or memory query. A process
// that ends on its own (it crashed, or was killed from outside while idle) is reaped as soon as
// it ends, not left a zombie until its worker's next call.
struct WorkerChild {
  explicit WorkerChild(std::unique_ptr<platform::ChildProcess> started);
  WorkerChild(const WorkerChild&) = delete;
  WorkerChild& operator=(const WorkerChild&) = delete;
  ~WorkerChild() { stop(); }

  // Ends the process and waits for its end and for its reaper: nothing of it runs on when this
  // returns. Takes `mutex` itself.
  void stop();

  std::mutex mutex;
  std::unique_ptr<platform::ChildProcess> process;  // set once, before the reaper starts

 private:
  std::mutex reaper_mutex_;  // one stop joins the reaper
  std::thread reaper_;
};

// A cell that always refers to the process currently serving one worker, so that the pool can
// reach and kill it without waiting for the worker's request lock.
struct ChildSlot {
  std::mutex mutex;
  std::shared_ptr<WorkerChild> child;
};

// One worker process as seen from the caller. Releasing it kills and reaps the process before
// its pipes close, so a worker never outlives its handle. Started, called and replaced only
// through the functions below.
class WorkerHandle {
 public:
  WorkerHandle() = default;
  WorkerHandle(WorkerHandle&&) noexcept = default;
  WorkerHandle& operator=(WorkerHandle&& other) noexcept;
  ~WorkerHandle();

  // The id of the process serving now; none before the first start.
  std::optional<int> pid() const;
  // Whether the process serving now has ended and been waited for.
  bool reaped() const;
  // The private memory of the process serving now; none once it has ended.
  std::optional<std::uint64_t> private_bytes() const;
  // When the pool last measured the process's memory (it measures at most every few seconds).
  std::chrono::steady_clock::time_point last_memory_check() const { return last_memory_check_; }
  void set_last_memory_check(std::chrono::steady_clock::time_point at) { last_memory_check_ = at; }
  // The cell that refers to whichever process serves this worker, replacements included.
  const std::shared_ptr<ChildSlot>& child_slot() const { return child_slot_; }
  // False for a waiting worker (see waiting_worker) until its process is first started.
  bool started() const { return child_ != nullptr; }

 private:
  friend Result<WorkerHandle> spawn_worker_process(const std::filesystem::path&,
                                                   std::optional<std::filesystem::path>,
                                                   std::shared_ptr<ChildSlot>);
  friend WorkerHandle waiting_worker(const std::filesystem::path&,
                                     std::optional<std::filesystem::path>);
  friend void kill_worker_child(WorkerHandle& handle);
  friend Result<void> respawn_worker(WorkerHandle& handle);
  friend Result<protocol::WorkerResponse> call_worker(WorkerHandle&, std::span<const std::uint8_t>,
                                                      std::chrono::seconds);

  std::filesystem::path exe_path_;
  std::optional<std::filesystem::path> log_path_;
  std::chrono::steady_clock::time_point last_memory_check_;
  std::shared_ptr<WorkerChild> child_;
  std::shared_ptr<ChildSlot> child_slot_;
  platform::FileHandle stdin_pipe_;
  platform::FileHandle stdout_pipe_;
};

// Starts one worker; its standard error goes to `log_path` when given and openable, else to
// ours. With a `child_slot` the new process is published in that cell, else in a new one.
// Errors carry the system's message.
Result<WorkerHandle> spawn_worker_process(const std::filesystem::path& exe_path,
                                          std::optional<std::filesystem::path> log_path,
                                          std::shared_ptr<ChildSlot> child_slot);

// A worker whose process is not started yet: respawn_worker starts it, in the cell the handle
// already has.
WorkerHandle waiting_worker(const std::filesystem::path& exe_path,
                            std::optional<std::filesystem::path> log_path);

// Terminates the current process and waits until it has ended. Never fails.
void kill_worker_child(WorkerHandle& handle);

// Replaces the process by a fresh one started the same way, in the same cell. When the start
// fails the handle keeps its old, ended process and a later call on it fails at once.
Result<void> respawn_worker(WorkerHandle& handle);

// One round trip: send the request body, read and decode the reply. The whole round trip is
// bounded by `timeout`; a worker still busy at the deadline is killed. Errors are plain texts.
Result<protocol::WorkerResponse> call_worker(WorkerHandle& handle,
                                             std::span<const std::uint8_t> request,
                                             std::chrono::seconds timeout);

// The time-out of a request kind, in whole seconds; file sizes are read for Extract and
// ReadInfo.
std::chrono::seconds compute_request_timeout(const protocol::WorkerRequest& request);

// A step that runs first in the watchdog thread of every call, before the thread looks at the
// clock: a test holds the thread back with it, as a busy machine may. None by default.
using WatchdogStartHold = void (*)();
void set_watchdog_start_hold(WatchdogStartHold hold);

inline constexpr std::string_view kSendFailed = "Failed to send to worker: ";
inline constexpr std::string_view kRecvFailed = "Failed to recv from worker (crashed?): ";
inline constexpr std::string_view kWorkerTimedOut = "Worker did not answer within ";

}  // namespace vorn::worker
