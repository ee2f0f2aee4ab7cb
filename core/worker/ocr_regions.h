#pragma once
// Rendering of a page's OCR regions: each region is rendered on its own, at a resolution that
// gives its longer side about 1600 pixels (never above 300 dpi, never below the request's),
// and only the region's pixels are rasterised. Word boxes read from a region image are moved
// onto the page with the image's placement.
#include <cstdint>
#include <optional>
#include <span>

#include "core/ocr/rgb_image.h"
#include "core/pdf/engine.h"
#include "core/protocol/records.h"

namespace vorn::worker {

inline constexpr float kRegionTargetPixels = 1600;
inline constexpr float kRegionMaxDpi = 300;
inline constexpr std::int32_t kRegionMinPixels = 8;

// Where an image lies on its page, in page-normalised units.
struct Placement {
  float x = 0, y = 0, width = 1, height = 1;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct OcrRegionImage {
  ocr::RgbImage image;
  Placement placement;
};

// The pixel geometry of one region's render: the page's size in pixels at the region's
// resolution and the cut-out within it.
struct RegionRender {
  std::int32_t page_width = 0, page_height = 0;
  pdf::PixelBox box;
  Placement placement;
};

// The render of `region` on a page of the given size in points; none when the cut-out is
// narrower or lower than 8 pixels. `dpi` is within 100..300.
std::optional<RegionRender> plan_region_render(float page_width, float page_height, float dpi,
                                               const protocol::NormRect& region);

// The region images of a page, rendered one at a time as they are asked for. Regions that
// cannot be rendered are passed over. The page must outlive the sequence.
class OcrRegionSequence {
 public:
  OcrRegionSequence(const pdf::Page& page, float dpi, std::span<const protocol::NormRect> regions)
      : page_(page), dpi_(dpi), regions_(regions) {}
  // The next region that renders; none after the last.
  std::optional<OcrRegionImage> next();

 private:
  const pdf::Page& page_;
  float dpi_;
  std::span<const protocol::NormRect> regions_;
  std::size_t position_ = 0;
};

inline OcrRegionSequence render_ocr_regions(const pdf::Page& page, float dpi,
                                            std::span<const protocol::NormRect> regions) {
  return OcrRegionSequence(page, dpi, regions);
}

// A rectangle read from an image moved onto the page by the image's placement; each axis
// ordered, clamped to 0..1. A far edge that is not a number takes the near edge's value.
protocol::NormRect place_on_page(const protocol::NormRect& rect, const Placement& placement);

}  // namespace vorn::worker
