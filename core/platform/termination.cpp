#include "core/platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vorn::platform {
namespace {

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};

// A signal handler may only write to a descriptor: the side thread does the real work.
std::atomic<int> g_write_end{-1};
// The signal that came, 0 before one did.
std::atomic<int> g_signal{0};

// The rest of the program may run into the clean-up's effects (its files vanish) and end the
// process on its own; once a signal came, such an exit waits for the side thread, which ends
// the process itself when the clean-up is done.
extern "C" void wait_for_clean_up_at_exit() {
  if (g_signal.load() == 0) return;
  for (;;) ::pause();
}

extern "C" void on_termination_signal(int signal_number) {
  const int saved = errno;
  int expected = 0;
  g_signal.compare_exchange_strong(expected, signal_number);
  const int fd = g_write_end.load();
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

struct TerminationGuard::State {
  int read_end = -1;
  int write_end = -1;
  std::array<struct sigaction, kSignals.size()> previous{};
  std::thread watcher;
};

Result<std::unique_ptr<TerminationGuard>> TerminationGuard::install(
    std::function<void()> clean_up) {
  auto state = std::make_unique<State>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return make_error(std::string("could not make a signal pipe: ") + std::strerror(errno));
  }
  state->read_end = fds[0];
  state->write_end = fds[1];
  int expected = -1;
  if (!g_write_end.compare_exchange_strong(expected, state->write_end)) {
    ::close(fds[0]);
    ::close(fds[1]);
    return make_error("a termination guard is already installed");
  }
  // Byte 0 is the guard's own "stop watching"; any other byte is the signal that came.
  state->watcher = std::thread([read_end = state->read_end, clean_up = std::move(clean_up)] {
    unsigned char byte = 0;
    for (;;) {
      const ssize_t n = ::read(read_end, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n != 1 || byte == 0) return;
      if (clean_up) clean_up();
      ::_exit(128 + byte);
    }
  });
  static const bool exit_hook = std::atexit(wait_for_clean_up_at_exit) == 0;
  (void)exit_hook;
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &state->previous[i]);
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    if (state->previous[i].sa_handler == SIG_IGN)
      ::sigaction(kSignals[i], &state->previous[i], nullptr);
  }
  return std::unique_ptr<TerminationGuard>(new TerminationGuard(std::move(state)));
}

TerminationGuard::TerminationGuard(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminationGuard::~TerminationGuard() {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &state_->previous[i], nullptr);
  }
  g_write_end.store(-1);
  const unsigned char stop = 0;
  (void)!::write(state_->write_end, &stop, 1);
  state_->watcher.join();
  ::close(state_->read_end);
  ::close(state_->write_end);
}

}  // namespace vorn::platform
