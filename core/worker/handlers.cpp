#include <memory>

#include "core/worker/dispatch.h"
#include "core/worker/engines.h"
#include "core/worker/model_handlers.h"
#include "core/worker/pdf_handlers.h"

namespace vorn::worker {

// The engine modules install their request handlers here as they are built; a kind left
// empty is answered with the error of a missing engine.
RequestHandlers make_request_handlers() {
  RequestHandlers handlers;
  install_pdf_handlers(handlers, std::make_shared<WorkerEngines>());
  install_model_handlers(handlers);
  return handlers;
}

}  // namespace vorn::worker
