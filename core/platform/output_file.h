#pragma once
// A file opened for writing whose contents can be forced to disk before it is renamed into
// place. Errors carry the system's own text.
#include <cstddef>
#include <filesystem>

#include "core/error.h"

namespace vorn::platform {

class OutputFile {
 public:
  enum class Mode { Truncate, Append };

  // Creates the file when it is missing.
  static Result<OutputFile> open(const std::filesystem::path& path, Mode mode);

  OutputFile() = default;
  ~OutputFile();
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Writes all `size` bytes.
  Result<void> write(const void* data, std::size_t size);
  // Returns once the contents are on the disk.
  Result<void> sync();
  void close();

 private:
  explicit OutputFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace vorn::platform
