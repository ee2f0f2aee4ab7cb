#pragma once
// A counter file descriptor that becomes readable when something was signalled and stays
// readable until drained: the way a thread without an event loop wakes one that has one (a GUI
// watches the descriptor with its socket notifier instead of polling).
#include "core/error.h"
#include "core/platform/process.h"

namespace vorn::platform {

class EventFd {
 public:
  static Result<EventFd> create();

  EventFd() = default;
  int fd() const { return fd_.get(); }
  // Never blocks and never fails; signals before a drain collapse into one readable state.
  void signal() const;
  // Makes the descriptor unreadable again; true when it was signalled.
  bool drain() const;

 private:
  explicit EventFd(FileHandle fd) : fd_(std::move(fd)) {}
  FileHandle fd_;
};

}  // namespace vorn::platform
