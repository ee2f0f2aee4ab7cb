#pragma once
// One owned file descriptor, closed when released. The types that own a descriptor hold one of
// these, so moving and closing are written once.
#include <utility>

namespace vorn::platform {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor; a close error is not reported (see `release` for one that is).
  void reset();
  // Gives up ownership: the caller closes the descriptor returned.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

}  // namespace vorn::platform
