#pragma once
// The OCR request: renders whole pages or given picture regions, has the OCR engine read them
// and maps the recognised boxes onto the pages.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/pdf/engine.h"
#include "core/protocol/messages.h"
#include "core/worker/engines.h"
#include "core/worker/ocr_need.h"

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

// How a whole page is drawn for OCR: on a `width` x `height` pixel page, in bands, its print
// detected at `pixels_per_point` of the paper. A drawn page up to the size of A4 is one image of
// at most 2200 pixels on its longer side; a taller or larger one is drawn at the resolution
// asked for, in overlapping bands of at most 2200 pixels down, across its width up to three
// times that and in tiles beyond it, so that each line is read as on an A4 page. A scan
// (`scan_density`: its picture's pixels per point of the page) is drawn at its picture's own
// resolution, its bands as large as its print needs, and in the picture's own shape where it
// was stretched over the page.
struct PageBands {
  std::int32_t width = 0, height = 0;
  float pixels_per_point = 0;
  std::vector<PageBand> bands;
};

// The seconds a page read in `bands` bands may take: one page's 45, and 30 for each further band,
// at most 600.
std::uint32_t ocr_page_seconds(std::size_t bands);

PageBands plan_page_bands(float w, float h, float dpi,
                          std::optional<ScanDensity> scan_density = std::nullopt);

}  // namespace vorn::worker
