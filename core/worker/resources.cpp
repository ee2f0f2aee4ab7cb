#include "core/worker/resources.h"

namespace vorn::worker {

Result<void> bind_pdfium_in_worker(WorkerEngines& engines) {
  if (engines.pdfium) return {};
  auto engine = pdf::Engine::create();
  if (!engine) return make_error("Failed to load Pdfium: " + engine.error().message);
  engines.pdfium = std::move(*engine);
  return {};
}

}  // namespace vorn::worker
