#pragma once
// Loading a shared library from an exact path at run time (the ONNX Runtime library).
#include <filesystem>
#include <memory>
#include <string>

#include "core/error.h"

namespace vorn::platform {

class DynamicLibrary {
 public:
  // Loads the library at `path` only; never searches the system's library path.
  static Result<DynamicLibrary> open(const std::filesystem::path& path);
  DynamicLibrary() = default;
  DynamicLibrary(DynamicLibrary&&) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&&) noexcept;
  ~DynamicLibrary();

  // The address of an exported symbol, or null.
  void* symbol(const char* name) const;
  // Keeps the library loaded until the process ends.
  void keep_forever();

 private:
  void* handle_ = nullptr;
};

}  // namespace vorn::platform
