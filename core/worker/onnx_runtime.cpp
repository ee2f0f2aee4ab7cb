#include "core/worker/onnx_runtime.h"

#include <filesystem>
#include <mutex>

#include "core/ort/session.h"
#include "core/worker/resources.h"

namespace vorn::worker {

void init_onnx_runtime() {
  static std::once_flag once;
  std::call_once(once, [] {
    const std::filesystem::path library = locate_runtime_resources() / kOnnxRuntimeFile;
    std::error_code ec;
    // Only the library of the resource folder is loaded: a bare name would let the system's
    // search load whatever library of that name was planted on its path.
    if (std::filesystem::exists(library, ec)) (void)ort::init_runtime(library);
  });
}

}  // namespace vorn::worker
