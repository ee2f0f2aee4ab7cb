#pragma once
// What a command-line mode does when it is interrupted (Ctrl+C, SIGTERM, a closed terminal):
// the mode's own clean-up runs on a side thread, then the process ends with 128 + the signal
// number, as an interrupted program does. Only one guard may be alive at a time.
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

}  // namespace vorn::platform
