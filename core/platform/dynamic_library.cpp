#include "core/platform/dynamic_library.h"

#include <dlfcn.h>

#include <utility>

namespace vorn::platform {

Result<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path) {
  // A name without a slash would make the loader search its path; an absolute or relative
  // path with a slash loads exactly that file.
  std::string name = path.native();
  if (name.find('/') == std::string::npos) name = "./" + name;
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    return make_error(why ? why : "cannot load " + name);
  }
  DynamicLibrary lib;
  lib.handle_ = handle;
  return lib;
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) ::dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) ::dlclose(handle_);
}

void* DynamicLibrary::symbol(const char* name) const {
  return handle_ ? ::dlsym(handle_, name) : nullptr;
}

void DynamicLibrary::keep_forever() { handle_ = nullptr; }

}  // namespace vorn::platform
