#include "core/worker_pool/client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <string>
#include <system_error>
#include <thread>

#include "core/log/log.h"
#include "core/protocol/frame.h"

namespace vorn::worker {

namespace {

constexpr std::uint64_t kTimeoutSizeUnit = 4ull << 20;  // one second per 4 MiB of file
// The most a worker's note that it is still at work may allow from when it comes.
constexpr std::uint32_t kMaxWorkingSeconds = 900;

std::uint64_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

std::atomic<WatchdogStartHold> watchdog_start_hold{nullptr};

std::int64_t per_entry(std::size_t count, std::int64_t seconds) {
  return seconds * static_cast<std::int64_t>(std::max<std::size_t>(count, 1));
}

// The signal of a finished round trip, and the deadline the worker's notes move: nothing is
// ever sent, closing it wakes the watchdog. No deadline: the time-out reaches past what the
// clock can tell.
struct DoneSignal {
  std::mutex mutex;
  std::condition_variable cv;
  bool closed = false;
  std::optional<std::chrono::steady_clock::time_point> deadline;

  void close() {
    {
      std::lock_guard lock(mutex);
      closed = true;
    }
    cv.notify_all();
  }

  // The worker says the part it has begun may take until `until`: the deadline is never
  // brought closer.
  void allow_until(std::chrono::steady_clock::time_point until) {
    {
      std::lock_guard lock(mutex);
      if (!deadline || *deadline >= until) return;
      deadline = until;
    }
    cv.notify_all();
  }
};

// The worker's answer, read from `fd` after the notes that it is still at work: each lets the
// part of the request it has begun take up to its time (at most kMaxWorkingSeconds) from when
// the note came.
Result<protocol::WorkerResponse> read_answer(int fd, DoneSignal& done) {
  for (;;) {
    auto body = protocol::read_frame(fd);
    if (!body) return make_error(std::string(kRecvFailed) + body.error().message);
    auto response = protocol::decode_worker_response(*body);
    if (!response) return make_error(std::string(kRecvFailed) + response.error().message);
    const auto* working = std::get_if<protocol::response::Working>(&*response);
    if (!working) return std::move(*response);
    const auto seconds = std::min<std::uint32_t>(working->seconds, kMaxWorkingSeconds);
    done.allow_until(std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
  }
}

// Waits for the round trip to end; at the deadline kills the process (without waiting for
// its end, so the caller's blocked read or write fails) and reports that it did.
void run_call_watchdog(DoneSignal& done, const std::shared_ptr<WorkerChild>& child, bool& killed) {
  if (const WatchdogStartHold hold = watchdog_start_hold.load()) hold();
  std::unique_lock lock(done.mutex);
  for (;;) {
    if (done.closed) return;
    if (!done.deadline) {
      done.cv.wait(lock);
      continue;
    }
    const auto until = *done.deadline;
    if (done.cv.wait_until(lock, until, [&] { return done.closed || done.deadline != until; })) {
      continue;
    }
    break;
  }
  lock.unlock();
  std::lock_guard child_lock(child->mutex);
  if (child->process) child->process->terminate();
  killed = true;
}

}  // namespace

WorkerChild::WorkerChild(std::unique_ptr<platform::ChildProcess> started)
    : process(std::move(started)) {
  try {
    reaper_ = std::thread([this] {
      if (!process->wait_until_ended()) return;
      std::lock_guard lock(mutex);
      process->reap_if_ended();
    });
  } catch (const std::system_error&) {
    // No thread to spare: the process is reaped when its worker is next used or released.
  }
}

void WorkerChild::stop() {
  {
    std::lock_guard lock(mutex);
    process->terminate();
    process->wait();
  }
  // The reaper wakes once the process has ended, takes `mutex` for a moment and ends.
  std::lock_guard lock(reaper_mutex_);
  if (reaper_.joinable()) reaper_.join();
}

WorkerHandle& WorkerHandle::operator=(WorkerHandle&& other) noexcept {
  if (this != &other) {
    if (child_) kill_worker_child(*this);
    exe_path_ = std::move(other.exe_path_);
    log_path_ = std::move(other.log_path_);
    last_memory_check_ = other.last_memory_check_;
    child_ = std::move(other.child_);
    child_slot_ = std::move(other.child_slot_);
    stdin_pipe_ = std::move(other.stdin_pipe_);
    stdout_pipe_ = std::move(other.stdout_pipe_);
  }
  return *this;
}

WorkerHandle::~WorkerHandle() {
  if (child_) kill_worker_child(*this);
}

std::optional<int> WorkerHandle::pid() const {
  if (!child_) return std::nullopt;
  std::lock_guard lock(child_->mutex);
  if (!child_->process) return std::nullopt;
  return child_->process->pid();
}

bool WorkerHandle::reaped() const {
  if (!child_) return false;
  std::lock_guard lock(child_->mutex);
  return child_->process && child_->process->reaped();
}

std::optional<std::uint64_t> WorkerHandle::private_bytes() const {
  if (!child_) return std::nullopt;
  std::lock_guard lock(child_->mutex);
  if (!child_->process || child_->process->reaped()) return std::nullopt;
  return platform::process_private_bytes(child_->process->pid());
}

Result<WorkerHandle> spawn_worker_process(const std::filesystem::path& exe_path,
                                          std::optional<std::filesystem::path> log_path,
                                          std::shared_ptr<ChildSlot> child_slot) {
  // A worker that dies mid-request must fail our write with EPIPE, not end this process.
  platform::ignore_broken_pipe_signal();
  // The ML runtime's usage reporting would leave a log and a session file of every worker in
  // the temporary folder; it reports nowhere from here, so it is switched off.
  auto started = platform::spawn_piped_process(
      exe_path, {"--worker"},
      {{std::string(protocol::kParentPidVariable), std::to_string(platform::current_process_id())},
       {"ORT_DISABLE_TELEMETRY", "1"}},
      log_path);
  if (!started) return std::unexpected(started.error());

  WorkerHandle handle;
  handle.child_ = std::make_shared<WorkerChild>(std::move(started->process));
  handle.stdin_pipe_ = std::move(started->stdin_write);
  handle.stdout_pipe_ = std::move(started->stdout_read);
  if (child_slot) {
    std::lock_guard lock(child_slot->mutex);
    child_slot->child = handle.child_;
  } else {
    child_slot = std::make_shared<ChildSlot>();
    child_slot->child = handle.child_;
  }
  handle.child_slot_ = std::move(child_slot);
  handle.last_memory_check_ = std::chrono::steady_clock::now();
  handle.exe_path_ = exe_path;
  handle.log_path_ = std::move(log_path);
  return handle;
}

WorkerHandle waiting_worker(const std::filesystem::path& exe_path,
                            std::optional<std::filesystem::path> log_path) {
  WorkerHandle handle;
  handle.child_slot_ = std::make_shared<ChildSlot>();
  handle.exe_path_ = exe_path;
  handle.log_path_ = std::move(log_path);
  return handle;
}

void kill_worker_child(WorkerHandle& handle) {
  if (handle.child_) handle.child_->stop();
}

Result<void> respawn_worker(WorkerHandle& handle) {
  kill_worker_child(handle);
  auto fresh = spawn_worker_process(handle.exe_path_, handle.log_path_, handle.child_slot_);
  if (!fresh) return std::unexpected(fresh.error());
  handle = std::move(*fresh);
  return {};
}

Result<protocol::WorkerResponse> call_worker(WorkerHandle& handle,
                                             std::span<const std::uint8_t> request,
                                             std::chrono::seconds timeout) {
  // The time allowed counts from the send, not from whenever the watchdog's thread first runs:
  // on a busy machine that may be much later, and a hung worker would get the difference.
  const auto now = std::chrono::steady_clock::now();
  DoneSignal done;
  if (timeout < std::chrono::steady_clock::time_point::max() - now) done.deadline = now + timeout;
  bool killed = false;
  std::thread watchdog;
  try {
    watchdog =
        std::thread(run_call_watchdog, std::ref(done), std::cref(handle.child_), std::ref(killed));
  } catch (const std::system_error& e) {
    // Without a watchdog a hung worker would block this caller for good: do not send.
    return make_error(std::string(kSendFailed) + "cannot start the watchdog thread: " + e.what());
  }

  Result<protocol::WorkerResponse> result = make_error("");
  if (auto sent = protocol::write_frame(handle.stdin_pipe_.get(), request); !sent) {
    result = make_error(std::string(kSendFailed) + sent.error().message);
  } else {
    result = read_answer(handle.stdout_pipe_.get(), done);
  }

  done.close();
  watchdog.join();

  if (killed) {
    if (!result) {
      return make_error(std::string(kWorkerTimedOut) + std::to_string(timeout.count()) +
                        "s; killed");
    }
    // The reply came in about when the deadline passed and the process was killed anyway.
    if (auto fresh = respawn_worker(handle); !fresh) {
      log::get("vornpdf::worker")
          ->warn("failed to respawn worker after a timed-out reply: {}", fresh.error().message);
    }
  }
  return result;
}

void set_watchdog_start_hold(WatchdogStartHold hold) { watchdog_start_hold.store(hold); }

std::chrono::seconds compute_request_timeout(const protocol::WorkerRequest& request) {
  const std::int64_t seconds = std::visit(
      [](const auto& r) -> std::int64_t {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, protocol::request::Extract>) {
          std::error_code ec;
          const auto size = std::filesystem::file_size(r.path, ec);
          if (ec) return 60;
          return 60 +
                 static_cast<std::int64_t>(std::min<std::uint64_t>(size / kTimeoutSizeUnit, 540));
        } else if constexpr (std::is_same_v<T, protocol::request::Ocr>) {
          return per_entry(r.pages.size(), 45);
        } else if constexpr (std::is_same_v<T, protocol::request::Render>) {
          return 10;
        } else if constexpr (std::is_same_v<T, protocol::request::ReadInfo>) {
          std::uint64_t total = 0;
          for (const auto& p : r.paths) total += file_size_or_zero(p);
          const std::uint64_t s =
              total / kTimeoutSizeUnit + static_cast<std::uint64_t>(per_entry(r.paths.size(), 5));
          return static_cast<std::int64_t>(std::min<std::uint64_t>(s, 600));
        } else if constexpr (std::is_same_v<T, protocol::request::Embed>) {
          return r.is_query ? 30 : 120;
        } else if constexpr (std::is_same_v<T, protocol::request::Rerank>) {
          return 30;
        } else if constexpr (std::is_same_v<T, protocol::request::ReadOutline>) {
          return 10;
        } else if constexpr (std::is_same_v<T, protocol::request::ReadWords>) {
          return 10;
        } else {
          return per_entry(r.pages.size(), 15);
        }
      },
      request);
  return std::chrono::seconds(seconds);
}

}  // namespace vorn::worker
