#pragma once
// Child processes with piped standard streams, process and system memory figures, and the
// parent watch of a worker process. The Linux side of what the worker client, the pool and
// the worker main loop need from the operating system.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/platform/file_handle.h"

namespace vorn::platform {

struct IoError {
  bool end_of_input = false;  // the stream ended before the bytes asked for
  std::string message;
};

// Writes every byte of `head` then `body` (one system call when the pipe takes them).
std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> head,
                                       std::span<const std::uint8_t> body = {});
// Fills `out` completely; an end of input first is an `end_of_input` error.
std::expected<void, IoError> read_exact(int fd, std::span<std::uint8_t> out);

// A started child process. It is signalled only while it has not been reaped, so a pid that
// the system has handed to another process is never touched.
class ChildProcess {
 public:
  // Takes a child that has not been reaped yet.
  explicit ChildProcess(int pid);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child that is still running when its owner lets go is killed and reaped.
  ~ChildProcess();

  int pid() const { return pid_; }
  bool reaped() const { return reaped_; }
  // Sends SIGKILL unless the child was already reaped. Errors are ignored.
  void terminate();
  // Sends the interrupt that on_interrupt_signal handles in the child, unless it was already
  // reaped. Errors are ignored.
  void interrupt();
  // Waits until the child has ended and reaps it; returns its wait status.
  int wait();
  // Reaps the child if it has ended by now, without waiting; whether it has been reaped.
  bool reap_if_ended();
  // Blocks until the child has ended, without reaping it (wait or reap_if_ended then do). False
  // at once where the system cannot watch a child for its end. May run beside the other calls
  // while the object lives.
  bool wait_until_ended() const;

 private:
  int pid_;
  bool reaped_ = false;
  int status_ = 0;
  FileHandle end_watch_;  // readable once the child has ended; refers to this child alone
};

struct PipedChild {
  std::unique_ptr<ChildProcess> process;
  FileHandle stdin_write;  // the child's standard input
  FileHandle stdout_read;  // the child's standard output
};

// Starts `exe` with `args` (argv[0] is `exe`), the caller's environment with `env_overrides`
// set, standard input and output on new pipes and standard error appended to `stderr_file`
// (its folder created) or inherited when none is given or it cannot be opened.
// Every descriptor of ours is close-on-exec, so the child holds only its three streams.
Result<PipedChild> spawn_piped_process(
    const std::filesystem::path& exe, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& env_overrides,
    const std::optional<std::filesystem::path>& stderr_file);

// Runs `program` with `args` (argv[0] is the program) and the caller's environment, its standard
// streams on /dev/null, and waits for its end: its exit code, -1 when a signal ended it, or an
// error with the system's text when it could not be started or waited for.
Result<int> run_process_to_end(const std::filesystem::path& program,
                               const std::vector<std::string>& args);

// Runs `program` in place of the running one, with `args` as its whole argument list (argv[0]
// included) and the caller's environment. Returns only when that fails, with the system's text.
Error replace_current_process(const std::filesystem::path& program,
                              const std::vector<std::string>& args);

std::uint32_t current_process_id();

// A write to a pipe whose reader is gone fails with EPIPE instead of ending the process.
void ignore_broken_pipe_signal();

// Runs `handler` whenever the process receives the interrupt of ChildProcess::interrupt; an
// interrupted blocking read or write goes on. The handler runs in a signal context: it may
// only set flags.
void on_interrupt_signal(void (*handler)() noexcept);

// Runs `report` once, on the failing thread, when the process is about to die of a fault (a
// bad memory access, an illegal instruction, an arithmetic fault) or an abort, with the
// signal's name and what it means ("SIGSEGV", "invalid memory access"); then the signal ends the
// process as it would have (any handler installed before runs). `report` runs in a signal
// context in a process in an unknown state: whatever it does, the process ends within a few
// seconds.
void on_fatal_signal(void (*report)(const char* name, const char* meaning) noexcept);

// Keeps the protocol off descriptor 1: returns a private close-on-exec copy of standard output
// for frames and points descriptor 1 at standard error, so a library that prints cannot
// corrupt a frame.
Result<FileHandle> take_stdout_for_frames();

// Ends the process at once with `code`, without running static destructors.
[[noreturn]] void exit_process_now(int code);

// Linux has no power throttling of windowless processes to opt out of.
inline void opt_out_of_power_throttling() {}

// Hands the memory this process has freed back to the system. The allocator keeps what a thread
// freed for that thread's later blocks, and a worker's helper threads are new for each document:
// without this, what one document's reading took stays with the worker after it is done.
void return_freed_memory();

// Private memory of a process: resident anonymous pages plus swapped-out pages.
std::optional<std::uint64_t> process_private_bytes(int pid);
std::optional<std::uint64_t> current_process_private_bytes();

struct SystemMemory {
  std::uint64_t total = 0;      // installed memory, capped by the cgroup limit
  std::uint64_t available = 0;  // MemAvailable, capped by the room left under the cgroup limit
};
std::optional<SystemMemory> system_memory();

// Blocks until the process `pid` is gone. Returns an error (with the system's error number)
// only when the process cannot be watched for another reason than its absence.
struct WatchError {
  int code = 0;
  std::string message;
};
std::expected<void, WatchError> wait_for_process_gone(std::uint32_t pid);

}  // namespace vorn::platform
