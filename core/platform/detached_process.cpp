#include "core/platform/detached_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

extern char** environ;

namespace vorn::platform {

namespace fs = std::filesystem;

namespace {

// A child started in a session of its own, and the errno of its exec when that failed.
struct Spawned {
  pid_t child = -1;
  std::optional<int> exec_error;
};

// Starts `program` and waits until its exec has happened or failed. With `orphan` a middle
// process forks the program and ends at once, so that init adopts the program; `child` is then
// the middle process. Fails with the errno of the pipe or the fork.
std::expected<Spawned, int> spawn_program(const fs::path& program,
                                          const std::vector<std::string>& args, bool orphan) {
  // Everything the children use is prepared before fork: between fork and exec only calls that
  // are safe in a copy of a threaded process are made.
  std::vector<std::string> owned;
  owned.push_back(program.string());
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string exe = program.string();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::unexpected(errno);
  const pid_t child = ::fork();
  if (child < 0) {
    const int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::unexpected(code);
  }
  if (child == 0) {
    // Its own session, so the program outlives this one and no terminal signal of ours reaches it.
    ::setsid();
    if (orphan) {
      const pid_t grandchild = ::fork();
      if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execve(exe.c_str(), argv.data(), environ);
    const int code = errno;
    [[maybe_unused]] const ssize_t n = ::write(report[1], &code, sizeof code);
    ::_exit(127);
  }
  ::close(report[1]);
  // The pipe closes on a successful exec; a failed one writes its errno first.
  int code = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  Spawned out{child, std::nullopt};
  if (n == static_cast<ssize_t>(sizeof code)) out.exec_error = code;
  return out;
}

// Waits for `child` to end (`options` 0) or looks whether it has (WNOHANG).
pid_t reap_child(pid_t child, int options, int& status) {
  pid_t got;
  while ((got = ::waitpid(child, &status, options)) < 0 && errno == EINTR) {
  }
  return got;
}

}  // namespace

Result<void> start_detached_process(const fs::path& program, const std::vector<std::string>& args) {
  auto spawned = spawn_program(program, args, true);
  if (!spawned) return make_error(std::system_category().message(spawned.error()));
  int status = 0;
  reap_child(spawned->child, 0, status);
  if (spawned->exec_error) {
    return make_error(program.string() + ": " +
                      std::system_category().message(*spawned->exec_error));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return make_error(program.string() + ": the process could not be started");
  }
  return {};
}

std::expected<void, LaunchFailure> launch_and_check(const fs::path& program,
                                                    const std::vector<std::string>& args,
                                                    std::chrono::milliseconds watch) {
  const auto failed = [](std::string message, int exit_status = -1) {
    return std::unexpected(LaunchFailure{exit_status, std::move(message)});
  };
  const std::string name = program.filename().string();
  auto spawned = spawn_program(program, args, false);
  if (!spawned) return failed(std::system_category().message(spawned.error()));
  const pid_t child = spawned->child;
  int status = 0;
  if (spawned->exec_error) {
    reap_child(child, 0, status);
    return failed(program.string() + ": " + std::system_category().message(*spawned->exec_error));
  }
  const auto deadline = std::chrono::steady_clock::now() + watch;
  for (;;) {
    const pid_t got = reap_child(child, WNOHANG, status);
    if (got == child) break;
    if (got < 0) return {};  // reaped elsewhere: nothing more to learn
    if (std::chrono::steady_clock::now() >= deadline) {
      // Running on: the program is up. Its end is collected on a thread of its own.
      std::thread([child] {
        int ignored = 0;
        reap_child(child, 0, ignored);
      }).detach();
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status)) {
    return failed(name + " ended by signal " + std::to_string(WTERMSIG(status)));
  }
  return failed(name + " failed with exit status " + std::to_string(WEXITSTATUS(status)),
                WEXITSTATUS(status));
}

std::optional<fs::path> find_on_path(std::string_view name, std::string_view path_value) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  while (start <= path_value.size()) {
    const std::size_t colon = std::min(path_value.find(':', start), path_value.size());
    std::string_view folder = path_value.substr(start, colon - start);
    start = colon + 1;
    // An empty entry means the current folder; a program is never taken from there by surprise.
    if (folder.empty()) continue;
    fs::path candidate = fs::path(folder) / name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_on_path(std::string_view name) {
  const char* value = std::getenv("PATH");
  return find_on_path(name, value ? value : "");
}

}  // namespace vorn::platform
