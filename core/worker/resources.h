#pragma once
// Where a worker finds its runtime resources (ONNX Runtime, the model files) and how it binds
// the PDF engine on first use.
#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/worker/engines.h"

namespace vorn::worker {

inline constexpr std::string_view kResourceDirVariable = "VORNPDF_RESOURCE_DIR";
inline constexpr std::string_view kOnnxRuntimeFile = "libonnxruntime.so.1";
inline constexpr std::string_view kModelsFolder = "models";

// The runtime resource folder: the folder named by VORNPDF_RESOURCE_DIR when it exists,
// otherwise the executable's own folder when it holds "models" or the ONNX Runtime library,
// otherwise its "resources" folder when that exists, otherwise the executable's folder.
// Never fails and never looks at the current working directory.
std::filesystem::path locate_runtime_resources();

// Makes sure `engines.pdfium` holds this worker's PDF engine. The error text begins
// "Failed to load Pdfium: ".
Result<void> bind_pdfium_in_worker(WorkerEngines& engines);

}  // namespace vorn::worker
