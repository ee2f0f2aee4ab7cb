#pragma once
// A file written straight through to the operating system, one write call per request and no
// buffering of our own. Log files use it so that each record reaches the file at once and a record
// appended by one process is never split by another process appending to the same file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/platform/file_handle.h"

namespace vorn::platform {

class RawFile {
 public:
  enum class Mode {
    kAppend,    // create when missing, every write goes to the end of the file
    kTruncate,  // create or empty, then write from the start
  };

  // Opens for writing only; the descriptor is not inherited by child processes. Others may read,
  // rename and delete the file while it is open.
  static Result<RawFile> open(const std::filesystem::path& path, Mode mode);

  // One write call: the count of bytes the system took (possibly fewer than given, possibly 0).
  Result<std::size_t> write_some(std::string_view bytes);

  // The current size of the open file, or nothing when the system cannot tell.
  std::optional<std::uint64_t> size() const;

 private:
  explicit RawFile(int fd) : fd_(fd) {}
  FileHandle fd_;
};

}  // namespace vorn::platform
