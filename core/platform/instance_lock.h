#pragma once
// A lock on a file that marks the one process at work on something: the running GUI instance,
// the benchmark on a database, the update of an install folder. The lock lasts as long
// as the object (or the process): closing the descriptor releases it, also when the process dies.
#include <filesystem>
#include <optional>

#include "core/error.h"
#include "core/platform/file_handle.h"

namespace vorn::platform {

class InstanceLock {
 public:
  // Opens `path` (created when missing, never truncated; not inherited by child processes) and
  // locks it exclusively. With `wait`, waits as long as another process holds it; otherwise
  // tries once and returns nothing while another process holds it. Without `follow_link`, a
  // link at `path` is an error, so the lock never creates or holds a file somewhere else.
  static Result<std::optional<InstanceLock>> acquire(const std::filesystem::path& path, bool wait,
                                                     bool follow_link = true);
  // The same without waiting, in shared mode: any number of shared holders keep out the
  // exclusive one, and the exclusive one keeps them out.
  static Result<std::optional<InstanceLock>> acquire_shared(const std::filesystem::path& path,
                                                            bool follow_link = true);

 private:
  explicit InstanceLock(FileHandle fd) : fd_(std::move(fd)) {}
  FileHandle fd_;
};

}  // namespace vorn::platform
