#pragma once
// What the program does when it is asked to end (Ctrl+C, SIGTERM at logout or shutdown, a closed
// terminal). A command-line mode runs its own clean-up on a side thread and ends with 128 + the
// signal number, as an interrupted program does (TerminationGuard). A program with an event loop
// is only told, and ends the way it always ends (TerminationNotice). Only one of either may be
// alive at a time.
#include <functional>
#include <memory>

#include "core/error.h"

namespace vorn::platform {

class TerminationGuard {
 public:
  // Catches SIGINT, SIGTERM and SIGHUP until the guard goes; then the earlier handlers are back.
  static Result<std::unique_ptr<TerminationGuard>> install(std::function<void()> clean_up);
  TerminationGuard(const TerminationGuard&) = delete;
  TerminationGuard& operator=(const TerminationGuard&) = delete;
  ~TerminationGuard();

  struct State;

 private:
  explicit TerminationGuard(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

class TerminationNotice {
 public:
  // Catches the same signals until the notice goes: each makes fd() readable.
  static Result<std::unique_ptr<TerminationNotice>> install();
  TerminationNotice(const TerminationNotice&) = delete;
  TerminationNotice& operator=(const TerminationNotice&) = delete;
  ~TerminationNotice();

  // Readable once a signal came; watch it with the event loop's descriptor notifier.
  int fd() const;
  // The signal that came (the descriptor is drained), 0 when none did.
  int take() const;

  struct State;

 private:
  explicit TerminationNotice(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vorn::platform
