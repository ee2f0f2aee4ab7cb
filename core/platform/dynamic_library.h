#pragma once
// A shared library loaded at run time. The handle closes the library when it goes, unless it
// was opened for good.
#include <filesystem>

#include "core/error.h"

namespace vorn::platform {

class DynamicLibrary {
 public:
  // Loads the library at `path`; a bare file name goes through the system's own library
  // search. The error carries the loader's text.
  static Result<DynamicLibrary> open(const std::filesystem::path& path);
  // As open(), but the library stays loaded after its handle goes, until the process ends: for
  // a library whose global state or running calls may outlive the code that opened it.
  static Result<DynamicLibrary> open_for_good(const std::filesystem::path& path);

  DynamicLibrary() = default;
  ~DynamicLibrary();
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // The exported symbol's address, or null when the library has no such symbol.
  void* symbol(const char* name) const;
  // The exported function `name` as a pointer of the type `out` has; false when it is missing.
  template <typename Function>
  bool function(const char* name, Function*& out) const {
    out = reinterpret_cast<Function*>(symbol(name));
    return out != nullptr;
  }

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  static Result<DynamicLibrary> open_with(const std::filesystem::path& path, int flags);
  void* handle_ = nullptr;
};

}  // namespace vorn::platform
