#pragma once
// How a worker binds the PDF engine on first use, and where it finds its runtime resources.
#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/ort/runtime_folder.h"
#include "core/worker/engines.h"

namespace vorn::worker {

// The runtime folder belongs to the ONNX Runtime layer; the worker's code names it as its own.
using ort::init_onnx_runtime;
using ort::kModelsFolder;
using ort::kOnnxRuntimeFile;
using ort::kResourceDirVariable;
using ort::locate_runtime_resources;

// Makes sure `engines.pdfium` holds this worker's PDF engine. The error text begins
// "Failed to load Pdfium: ".
Result<void> bind_pdfium_in_worker(WorkerEngines& engines);

}  // namespace vorn::worker
