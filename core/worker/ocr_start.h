#pragma once
// Starting a worker's OCR engine on its first OCR work, first on the GPU unless the attempt
// marker shared by all workers says the GPU has failed twice without reading an image.
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/worker/engines.h"
#include "core/worker/ocr_engine.h"

namespace vorn::worker {

inline constexpr std::string_view kOcrGpuVariable = "VORNPDF_OCR_GPU";

// On success `engines.ocr_engine` holds an engine.
Result<void> ensure_ocr_engine(WorkerEngines& engines);

// The attempt count a marker's text holds for the runtime stamp `stamp`: 0 unless the text is
// the same stamp, a blank and an unsigned decimal count.
std::uint32_t parse_ocr_gpu_attempts(std::string_view marker, std::string_view stamp);

}  // namespace vorn::worker
