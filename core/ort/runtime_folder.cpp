#include "core/ort/runtime_folder.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include "core/ort/session.h"
#include "core/unicode/unicode.h"

namespace vorn::ort {

namespace fs = std::filesystem;

namespace {

// Exists in the sense that the file system reports the entry's metadata.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  (void)fs::status(p, ec);
  return !ec;
}

// The executable's folder; empty when the system cannot tell.
fs::path executable_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return {};
  return exe.parent_path();
}

}  // namespace

fs::path locate_runtime_resources() {
  if (const char* value = std::getenv(std::string(kResourceDirVariable).c_str())) {
    // A value that is not valid UTF-8 counts as unset, like a non-Unicode variable.
    if (unicode::is_valid_utf8(value) && *value && entry_exists(value)) return fs::path(value);
  }
  const fs::path exe_dir = executable_folder();
  if (!exe_dir.empty()) {
    if (entry_exists(exe_dir / kModelsFolder) || entry_exists(exe_dir / kOnnxRuntimeFile))
      return exe_dir;
    if (entry_exists(exe_dir / "resources")) return exe_dir / "resources";
    return exe_dir;
  }
  // Without an executable path there is no trustworthy folder: a path that holds nothing
  // makes every later lookup fail with its own message instead of reading the working
  // directory.
  return fs::path("/nonexistent");
}

void init_onnx_runtime() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::filesystem::path library = locate_runtime_resources() / kOnnxRuntimeFile;
    std::error_code ec;
    // Only the library of the resource folder is loaded: a bare name would let the system's
    // search load whatever library of that name was planted on its path.
    if (std::filesystem::exists(library, ec)) (void)init_runtime(library);
  });
}

}  // namespace vorn::ort
