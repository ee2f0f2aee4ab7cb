#pragma once
// The OCR request: renders whole pages or given picture regions, has the OCR engine read them
// and maps the recognised boxes onto the pages.
#include <cstdint>
#include <utility>

#include "core/protocol/messages.h"
#include "core/worker/engines.h"

namespace vorn::worker {

protocol::WorkerResponse handle_ocr(WorkerEngines& engines, const protocol::request::Ocr& request);

// The pixel size of a whole-page image at `dpi`, at most 2200 pixels on the longer side.
std::pair<std::int32_t, std::int32_t> whole_page_ocr_size(float w, float h, float dpi);

}  // namespace vorn::worker
