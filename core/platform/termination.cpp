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
using PreviousHandlers = std::array<struct sigaction, kSignals.size()>;

// A signal handler may only write to a descriptor: whoever reads it does the real work.
std::atomic<int> g_write_end{-1};
// Set while a TerminationGuard is alive: only then does an exit wait for its clean-up.
std::atomic<bool> g_guarded{false};
// The signal that came under a guard, 0 before one did.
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
  if (g_guarded.load()) {
    int expected = 0;
    g_signal.compare_exchange_strong(expected, signal_number);
  }
  const int fd = g_write_end.load();
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

// Makes the pipe the handler writes to and makes it the one in force; fails while another guard
// or notice holds it.
Result<std::array<int, 2>> claim_signal_pipe(int read_flags) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return make_error(std::string("could not make a signal pipe: ") + std::strerror(errno));
  }
  if (read_flags != 0) (void)::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | read_flags);
  // A handler never blocks on a full pipe.
  (void)::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  int expected = -1;
  if (!g_write_end.compare_exchange_strong(expected, fds[1])) {
    ::close(fds[0]);
    ::close(fds[1]);
    return make_error("a termination guard is already installed");
  }
  return std::array<int, 2>{fds[0], fds[1]};
}

void install_handlers(PreviousHandlers& previous) {
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &previous[i]);
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    if (previous[i].sa_handler == SIG_IGN) ::sigaction(kSignals[i], &previous[i], nullptr);
  }
}

void restore_handlers(const PreviousHandlers& previous) {
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &previous[i], nullptr);
  }
  g_write_end.store(-1);
}

}  // namespace

struct TerminationGuard::State {
  int read_end = -1;
  int write_end = -1;
  PreviousHandlers previous{};
  std::thread watcher;
};

Result<std::unique_ptr<TerminationGuard>> TerminationGuard::install(
    std::function<void()> clean_up) {
  auto pipe = claim_signal_pipe(0);
  if (!pipe) return std::unexpected(pipe.error());
  auto state = std::make_unique<State>();
  state->read_end = (*pipe)[0];
  state->write_end = (*pipe)[1];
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
  g_guarded.store(true);
  install_handlers(state->previous);
  return std::unique_ptr<TerminationGuard>(new TerminationGuard(std::move(state)));
}

TerminationGuard::TerminationGuard(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminationGuard::~TerminationGuard() {
  restore_handlers(state_->previous);
  g_guarded.store(false);
  const unsigned char stop = 0;
  (void)!::write(state_->write_end, &stop, 1);
  state_->watcher.join();
  ::close(state_->read_end);
  ::close(state_->write_end);
}

struct TerminationNotice::State {
  int read_end = -1;
  int write_end = -1;
  PreviousHandlers previous{};
};

Result<std::unique_ptr<TerminationNotice>> TerminationNotice::install() {
  auto pipe = claim_signal_pipe(O_NONBLOCK);
  if (!pipe) return std::unexpected(pipe.error());
  auto state = std::make_unique<State>();
  state->read_end = (*pipe)[0];
  state->write_end = (*pipe)[1];
  install_handlers(state->previous);
  return std::unique_ptr<TerminationNotice>(new TerminationNotice(std::move(state)));
}

TerminationNotice::TerminationNotice(std::unique_ptr<State> state) : state_(std::move(state)) {}

TerminationNotice::~TerminationNotice() {
  restore_handlers(state_->previous);
  ::close(state_->read_end);
  ::close(state_->write_end);
}

int TerminationNotice::fd() const { return state_->read_end; }

int TerminationNotice::take() const {
  int first = 0;
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(state_->read_end, &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) return first;
    if (first == 0) first = byte;
  }
}

}  // namespace vorn::platform
