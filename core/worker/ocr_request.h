#pragma once
// The OCR request: renders whole pages or given picture regions, has the OCR engine read them
// and maps the recognised boxes onto the pages.
#include <vector>

#include "core/ocr/rgb_image.h"
#include "core/pdf/engine.h"
#include "core/worker/engines.h"
#include "core/worker/messages.h"

namespace vorn::worker {

// One picture for the recogniser and where it lies on its page (page-normalised, top-left
// origin): a whole page is placed at 0, 0, 1, 1.
struct OcrCrop {
  ocr::RgbImage image;
  float x = 0, y = 0, w = 1, h = 1;
};

WorkerResponse handle_ocr(WorkerEngines& engines, const request::Ocr& request);

// One crop per region, rendered so that its longer side is about 1600 pixels, between `dpi`
// and 300 dpi; crops of 7 pixels or less a side and failed renderings are left out.
std::vector<OcrCrop> render_ocr_regions(const std::vector<NormRect>& regions, const pdf::Page& page,
                                        float dpi);

// The pixel size of a whole-page crop at `dpi`, at most 2200 pixels on the longer side.
std::pair<std::int32_t, std::int32_t> whole_page_ocr_size(float w, float h, float dpi);

// A box of a crop, mapped onto the page.
NormRect map_crop_box(const NormRect& box, const OcrCrop& crop);

}  // namespace vorn::worker
