#include "core/platform/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace vorn::platform {

namespace {

std::string system_message(int code) { return std::strerror(code); }

// A "Key:   123 kB" figure of a /proc status-style file, in bytes.
std::optional<std::uint64_t> kb_field(const std::string& text, std::string_view key) {
  std::size_t at = 0;
  while ((at = text.find(key, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') break;
    at += key.size();
  }
  if (at == std::string::npos) return std::nullopt;
  std::size_t i = at + key.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::uint64_t kb = 0;
  auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), kb);
  if (ec != std::errc{} || end == text.data() + i) return std::nullopt;
  return kb * 1024;
}

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<std::uint64_t> read_number_file(const std::string& path) {
  auto text = read_small_file(path);
  if (!text) return std::nullopt;
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
  if (ec != std::errc{}) return std::nullopt;  // "max" means no limit
  return v;
}

// The memory limit and current use of this process's cgroup (version 2), when a limit is set.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cgroup_memory() {
  auto groups = read_small_file("/proc/self/cgroup");
  if (!groups) return std::nullopt;
  std::istringstream lines(*groups);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("0::")) continue;
    const std::string dir = "/sys/fs/cgroup" + line.substr(3);
    auto limit = read_number_file(dir + "/memory.max");
    if (!limit) return std::nullopt;
    auto current = read_number_file(dir + "/memory.current");
    return std::make_pair(*limit, current.value_or(0));
  }
  return std::nullopt;
}

std::optional<std::uint64_t> private_bytes_from_status(const std::string& path) {
  auto status = read_small_file(path);
  if (!status) return std::nullopt;
  auto anon = kb_field(*status, "RssAnon:");
  if (!anon) return std::nullopt;
  return *anon + kb_field(*status, "VmSwap:").value_or(0);
}

}  // namespace

std::expected<void, IoError> write_all(int fd, std::span<const std::uint8_t> head,
                                       std::span<const std::uint8_t> body) {
  iovec parts[2] = {{const_cast<std::uint8_t*>(head.data()), head.size()},
                    {const_cast<std::uint8_t*>(body.data()), body.size()}};
  iovec* next = parts;
  int count = 2;
  while (count > 0) {
    if (next->iov_len == 0) {
      ++next;
      --count;
      continue;
    }
    const ssize_t n = ::writev(fd, next, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError{false, system_message(errno)});
    }
    std::size_t done = static_cast<std::size_t>(n);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return {};
}

std::expected<void, IoError> read_exact(int fd, std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError{false, system_message(errno)});
    }
    if (n == 0) return std::unexpected(IoError{true, "unexpected end of input"});
    got += static_cast<std::size_t>(n);
  }
  return {};
}

ChildProcess::ChildProcess(int pid) : pid_(pid) {
  // Opened while the child cannot have been reaped, so the descriptor names this very process
  // even once its id is given to another. Kernels before 5.3 have none: no watch then.
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  if (fd >= 0) end_watch_ = FileHandle(static_cast<int>(fd));
}

ChildProcess::~ChildProcess() {
  if (!reaped_) {
    terminate();
    wait();
  }
}

void ChildProcess::terminate() {
  if (!reaped_) ::kill(pid_, SIGKILL);
}

void ChildProcess::interrupt() {
  if (!reaped_) ::kill(pid_, SIGUSR1);
}

int ChildProcess::wait() {
  while (!reaped_) {
    const pid_t r = ::waitpid(pid_, &status_, 0);
    if (r == pid_ || (r < 0 && errno != EINTR)) reaped_ = true;
  }
  return status_;
}

bool ChildProcess::reap_if_ended() {
  while (!reaped_) {
    const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
    if (r == 0) return false;
    if (r == pid_ || (r < 0 && errno != EINTR)) reaped_ = true;
  }
  return true;
}

bool ChildProcess::wait_until_ended() const {
  if (!end_watch_.valid()) return false;
  pollfd p{end_watch_.get(), POLLIN, 0};
  while (::poll(&p, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

namespace {

// A null-terminated list of pointers into `texts`, as spawn and exec take their lists.
std::vector<char*> c_string_list(std::vector<std::string>& texts) {
  std::vector<char*> list;
  list.reserve(texts.size() + 1);
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

// The caller's environment with `overrides` set.
std::vector<std::string> environment_with(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> env_text;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool overridden = false;
    for (const auto& [key, value] : overrides) {
      if (entry.starts_with(key) && entry.size() > key.size() && entry[key.size()] == '=') {
        overridden = true;
      }
    }
    if (!overridden) env_text.emplace_back(entry);
  }
  for (const auto& [key, value] : overrides) env_text.push_back(key + "=" + value);
  return env_text;
}

// Starts `exe` with `args` (argv[0] is `exe`), `env_text` and the file actions given: the pid,
// or the system's error number.
std::expected<pid_t, int> spawn_process(const std::filesystem::path& exe,
                                        const std::vector<std::string>& args,
                                        std::vector<std::string> env_text,
                                        const posix_spawn_file_actions_t& actions) {
  std::vector<std::string> arg_text = {exe.native()};
  arg_text.insert(arg_text.end(), args.begin(), args.end());
  std::vector<char*> argv = c_string_list(arg_text);
  std::vector<char*> envp = c_string_list(env_text);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with no blocked signals and SIGPIPE at its default, whatever the
  // spawning thread had.
  sigset_t empty, defaults;
  sigemptyset(&empty);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(rc);
  return pid;
}

}  // namespace

Result<PipedChild> spawn_piped_process(
    const std::filesystem::path& exe, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& env_overrides,
    const std::optional<std::filesystem::path>& stderr_file) {
  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) return make_error(system_message(errno));
  FileHandle in_read(in_pipe[0]), in_write(in_pipe[1]);
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return make_error(system_message(errno));
  FileHandle out_read(out_pipe[0]), out_write(out_pipe[1]);

  FileHandle log;
  if (stderr_file) {
    std::error_code ignored;
    std::filesystem::create_directories(stderr_file->parent_path(), ignored);
    log = FileHandle(::open(stderr_file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  if (log.valid()) posix_spawn_file_actions_adddup2(&actions, log.get(), 2);
  auto pid = spawn_process(exe, args, environment_with(env_overrides), actions);
  posix_spawn_file_actions_destroy(&actions);
  if (!pid) return make_error(system_message(pid.error()));

  PipedChild child;
  child.process = std::make_unique<ChildProcess>(*pid);
  child.stdin_write = std::move(in_write);
  child.stdout_read = std::move(out_read);
  return child;
}

Result<int> run_process_to_end(const std::filesystem::path& program,
                               const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto pid = spawn_process(program, args, environment_with({}), actions);
  posix_spawn_file_actions_destroy(&actions);
  if (!pid) return make_error(system_message(pid.error()));
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return make_error(system_message(errno));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Error replace_current_process(const std::filesystem::path& program,
                              const std::vector<std::string>& args) {
  std::vector<std::string> owned(args);
  std::vector<char*> argv = c_string_list(owned);
  ::execv(program.c_str(), argv.data());
  return Error{system_message(errno)};
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

void ignore_broken_pipe_signal() { ::signal(SIGPIPE, SIG_IGN); }

namespace {
std::atomic<void (*)() noexcept> g_interrupt_handler{nullptr};
void run_interrupt_handler(int) {
  const int saved = errno;
  if (auto* handler = g_interrupt_handler.load()) handler();
  errno = saved;
}
}  // namespace

void on_interrupt_signal(void (*handler)() noexcept) {
  g_interrupt_handler.store(handler);
  struct sigaction action {};
  action.sa_handler = run_interrupt_handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &action, nullptr);
}

namespace {

struct FatalSignal {
  int number;
  const char* name;
  const char* meaning;
};
constexpr FatalSignal kFatalSignals[] = {
    {SIGSEGV, "SIGSEGV", "invalid memory access"},
    {SIGBUS, "SIGBUS", "invalid memory access"},
    {SIGILL, "SIGILL", "illegal instruction"},
    {SIGFPE, "SIGFPE", "arithmetic fault"},
    {SIGABRT, "SIGABRT", "abort"},
};
// Seconds a report may take before the process is ended without it: a report that waits for a
// lock the failing thread held would otherwise keep a dead process alive.
constexpr unsigned kFatalReportSeconds = 5;

std::atomic<void (*)(const char*, const char*) noexcept> g_fatal_report{nullptr};
std::atomic<bool> g_fatal_reported{false};
struct sigaction g_previous_actions[std::size(kFatalSignals)];

void run_fatal_report(int number, siginfo_t* info, void*) {
  std::size_t i = 0;
  while (i < std::size(kFatalSignals) && kFatalSignals[i].number != number) ++i;
  if (i == std::size(kFatalSignals)) return;
  // From here on the signal, met again in the report or raised again below, takes its earlier
  // course.
  ::sigaction(number, &g_previous_actions[i], nullptr);
  if (!g_fatal_reported.exchange(true)) {
    if (auto* report = g_fatal_report.load()) {
      ::signal(SIGALRM, SIG_DFL);
      ::alarm(kFatalReportSeconds);
      report(kFatalSignals[i].name, kFatalSignals[i].meaning);
    }
  }
  // A fault comes back when the failing instruction runs again on return; a signal that was
  // sent (an abort) is sent again.
  if (number == SIGABRT || info == nullptr || info->si_code <= 0) ::raise(number);
}

}  // namespace

void on_fatal_signal(void (*report)(const char* name, const char* meaning) noexcept) {
  g_fatal_report.store(report);
  // Installed once: a second install would find its own handler as the earlier one.
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  struct sigaction action {};
  action.sa_sigaction = run_fatal_report;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    ::sigaction(kFatalSignals[i].number, &action, &g_previous_actions[i]);
  }
}

Result<FileHandle> take_stdout_for_frames() {
  const int frames = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (frames < 0) return make_error(system_message(errno));
  if (::dup2(2, 1) < 0) {
    const int e = errno;
    ::close(frames);
    return make_error(system_message(e));
  }
  return FileHandle(frames);
}

void exit_process_now(int code) { ::_exit(code); }

std::optional<std::uint64_t> process_private_bytes(int pid) {
  return private_bytes_from_status("/proc/" + std::to_string(pid) + "/status");
}

void return_freed_memory() { ::malloc_trim(0); }

std::optional<std::uint64_t> current_process_private_bytes() {
  return private_bytes_from_status("/proc/self/status");
}

std::optional<SystemMemory> system_memory() {
  auto info = read_small_file("/proc/meminfo");
  if (!info) return std::nullopt;
  auto total = kb_field(*info, "MemTotal:");
  auto available = kb_field(*info, "MemAvailable:");
  if (!total || !available) return std::nullopt;
  SystemMemory m{*total, *available};
  if (auto group = cgroup_memory()) {
    const auto [limit, current] = *group;
    m.total = std::min(m.total, limit);
    m.available = std::min(m.available, limit > current ? limit - current : 0);
  }
  return m;
}

std::expected<void, WatchError> wait_for_process_gone(std::uint32_t pid) {
  // No process can carry an id beyond the largest pid_t.
  if (pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())) return {};
  const long fd = ::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0);
  if (fd < 0) {
    const int e = errno;
    if (e == ESRCH) return {};
    if (e != ENOSYS) return std::unexpected(WatchError{e, system_message(e)});
    // Kernels before 5.3 have no process descriptors: look for the process once a second.
    while (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return {};
  }
  FileHandle watch(static_cast<int>(fd));
  pollfd p{watch.get(), POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  return {};
}

}  // namespace vorn::platform
