#pragma once
// The OCR request: renders whole pages or given picture regions, has the OCR engine read them
// and maps the recognised boxes onto the pages.
#include <cstdint>
#include <utility>
#include <vector>

#include "core/pdf/engine.h"
#include "core/protocol/messages.h"
#include "core/worker/engines.h"

namespace vorn::worker {

protocol::WorkerResponse handle_ocr(WorkerEngines& engines, const protocol::request::Ocr& request);

// The pixel size of a whole-page image at `dpi`, at most 2200 pixels on the longer side.
std::pair<std::int32_t, std::int32_t> whole_page_ocr_size(float w, float h, float dpi);

// A part of a page drawn and read on its own, and the part of it whose lines it reads (where
// bands overlap, normalised to the band).
struct PageBand {
  pdf::PixelBox box;
  protocol::NormRect keep{0, 0, 1, 1};
};

// How a whole page is drawn for OCR: at `pixels_per_point`, on a `width` x `height` pixel page,
// in bands. A page up to the size of A4 is one image of at most 2200 pixels on its longer side;
// a taller or larger one is drawn at the resolution asked for, in overlapping bands of at most
// 2200 pixels down, across its width up to three times that and in tiles beyond it, so that each
// line is read as on an A4 page.
struct PageBands {
  std::int32_t width = 0, height = 0;
  float pixels_per_point = 0;
  std::vector<PageBand> bands;
};

PageBands plan_page_bands(float w, float h, float dpi);

}  // namespace vorn::worker
