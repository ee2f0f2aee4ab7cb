#pragma once
// The embed and rerank handlers over the embedding and reranking models.
#include "core/worker/dispatch.h"

namespace vorn::worker {

// Installs `embed` and `rerank`; each keeps its loaded model for the life of the handlers.
void install_model_handlers(RequestHandlers& handlers);

}  // namespace vorn::worker
