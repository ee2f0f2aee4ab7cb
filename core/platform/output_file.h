#pragma once
// A file opened for writing whose contents can be forced to disk before it is renamed into
// place. Errors carry the system's own text.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/error.h"
#include "core/platform/file_handle.h"

namespace vorn::platform {

class OutputFile {
 public:
  // Truncate and Append create the file when it is missing. CreateNew fails when anything has
  // the name already, a link above all, and leaves the new file to this user alone until
  // set_permissions says otherwise.
  enum class Mode { Truncate, Append, CreateNew };

  static Result<OutputFile> open(const std::filesystem::path& path, Mode mode);

  OutputFile() = default;

  bool is_open() const { return fd_.valid(); }
  // Writes all `size` bytes.
  Result<void> write(const void* data, std::size_t size);
  // Moves the write position to `offset` from the start.
  Result<void> seek(std::uint64_t offset);
  // Sets the permission bits (the umask does not apply).
  Result<void> set_permissions(unsigned permissions);
  // Returns once the contents are on the disk.
  Result<void> sync();
  // An error when the system reports one for the last writes; the file is closed either way.
  Result<void> close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  FileHandle fd_;
};

}  // namespace vorn::platform
