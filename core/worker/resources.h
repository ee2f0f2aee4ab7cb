#pragma once
// How a worker binds the PDF engine on first use, and where it finds its runtime resources.
#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/worker/engines.h"

namespace vorn::worker {

// Makes sure `engines.pdfium` holds this worker's PDF engine. The error text begins
// "Failed to load Pdfium: ".
Result<void> bind_pdfium_in_worker(WorkerEngines& engines);

}  // namespace vorn::worker
