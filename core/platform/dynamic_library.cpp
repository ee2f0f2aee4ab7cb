#include "core/platform/dynamic_library.h"

#include <dlfcn.h>

#include <string>
#include <utility>

namespace vorn::platform {

Result<DynamicLibrary> DynamicLibrary::open_with(const std::filesystem::path& path, int flags) {
  // Clears a stale message so that the one read below belongs to this call.
  (void)dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | flags);
  if (!handle) {
    const char* why = dlerror();
    return make_error(why ? std::string(why) : "cannot load " + path.string());
  }
  return DynamicLibrary(handle);
}

Result<DynamicLibrary> DynamicLibrary::open(const std::filesystem::path& path) {
  return open_with(path, 0);
}

Result<DynamicLibrary> DynamicLibrary::open_for_good(const std::filesystem::path& path) {
  return open_with(path, RTLD_NODELETE);
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_) dlclose(handle_);
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    if (handle_) dlclose(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void* DynamicLibrary::symbol(const char* name) const {
  return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace vorn::platform
