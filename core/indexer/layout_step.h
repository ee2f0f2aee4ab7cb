#pragma once
// The figure-layout unit of the background work: up to six pages of one file whose figures and
// tables have not been detected yet go to the background worker in one figures request.
#include "core/indexer/handle.h"

namespace vorn::indexer {

inline constexpr std::int64_t kLayoutBatchPages = 6;

// True when a batch was taken and handled (whatever its outcome); false when there was nothing
// to do, layout is off (OCR switched off, model missing) or the application is quitting.
bool run_layout_step(IndexerHandle& handle);

}  // namespace vorn::indexer
