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
    // A bare name leaves the library to the system's search.
    (void)ort::init_runtime(std::filesystem::exists(library, ec) ? library
                                                                 : std::filesystem::path());
  });
}

}  // namespace vorn::worker
