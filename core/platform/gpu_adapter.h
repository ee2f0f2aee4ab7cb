#pragma once
// The hardware GPU that on-device inference may use, and how many processors the machine
// has. This system offers no GPU inference path, so no adapter is ever reported.
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::platform {

struct GpuAdapter {
  std::string description;     // UTF-8
  std::uint32_t device_index;  // position in the system's plain adapter list
};

// The preferred high-performance hardware adapter that inference can run on; none here.
std::optional<GpuAdapter> find_inference_gpu_adapter();

// The number of logical processors; 0 when the system cannot tell.
unsigned logical_processor_count();

}  // namespace vorn::platform
