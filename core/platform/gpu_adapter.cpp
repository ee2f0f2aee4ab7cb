#include "core/platform/gpu_adapter.h"

#include <unistd.h>

namespace vorn::platform {

std::optional<GpuAdapter> find_inference_gpu_adapter() {
  // The inference runtime shipped here has no GPU execution provider: a GPU adapter could
  // not be used even where one exists.
  return std::nullopt;
}

unsigned logical_processor_count() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

}  // namespace vorn::platform
