#include "core/worker/ocr_regions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/worker/page_words.h"
#include "core/worker/pixels.h"

namespace vorn::worker {

namespace {

constexpr float kPointsPerInch = 72;

// floor or ceil of a pixel position, saturated to a signed 32-bit integer (NaN gives 0).
std::int32_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

std::optional<RegionRender> plan_region_render(float page_width, float page_height, float dpi,
                                               const protocol::NormRect& region) {
  const float longer =
      std::max({(region.x1 - region.x0) * page_width, (region.y1 - region.y0) * page_height, 1.0f});
  const float resolution =
      std::min(kRegionMaxDpi, std::max(dpi, kRegionTargetPixels * kPointsPerInch / longer));
  // The cap only keeps the page's pixel size finite.
  const float page_longer = std::max({page_width, page_height, 1.0f});
  const float scale =
      std::min(resolution / kPointsPerInch, std::numeric_limits<float>::max() / page_longer);
  RegionRender r;
  r.page_width = round_to_side(static_cast<double>(page_width) * scale);
  r.page_height = round_to_side(static_cast<double>(page_height) * scale);
  r.box.left = saturate(std::floor(static_cast<double>(region.x0) * r.page_width));
  r.box.top = saturate(std::floor(static_cast<double>(region.y0) * r.page_height));
  r.box.right =
      std::min(saturate(std::ceil(static_cast<double>(region.x1) * r.page_width)), r.page_width);
  r.box.bottom =
      std::min(saturate(std::ceil(static_cast<double>(region.y1) * r.page_height)), r.page_height);
  const std::int64_t cw = std::int64_t{r.box.right} - r.box.left;
  const std::int64_t ch = std::int64_t{r.box.bottom} - r.box.top;
  if (cw < kRegionMinPixels || ch < kRegionMinPixels) return std::nullopt;
  const auto W = static_cast<float>(r.page_width), H = static_cast<float>(r.page_height);
  r.placement = {static_cast<float>(r.box.left) / W, static_cast<float>(r.box.top) / H,
                 static_cast<float>(cw) / W, static_cast<float>(ch) / H};
  return r;
}

std::optional<OcrRegionImage> OcrRegionSequence::next() {
  while (position_ < regions_.size()) {
    const protocol::NormRect& region = regions_[position_++];
    const auto plan = plan_region_render(page_.width(), page_.height(), dpi_, region);
    if (!plan) continue;
    auto bitmap = page_.render_area(plan->page_width, plan->page_height, plan->box);
    if (!bitmap) continue;
    auto image = convert_bitmap_to_rgb(*bitmap);
    if (!image) continue;
    return OcrRegionImage{std::move(*image), plan->placement};
  }
  return std::nullopt;
}

protocol::NormRect place_on_page(const protocol::NormRect& rect, const Placement& p) {
  const auto axis = [](float origin, float size, float a, float b) {
    float near = origin + a * size;
    float far = origin + b * size;
    if (std::isnan(far)) far = near;
    const auto clamp01 = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
    return std::pair{clamp01(std::min(near, far)), clamp01(std::max(near, far))};
  };
  const auto [x0, x1] = axis(p.x, p.width, rect.x0, rect.x1);
  const auto [y0, y1] = axis(p.y, p.height, rect.y0, rect.y1);
  return {x0, y0, x1, y1};
}

}  // namespace vorn::worker
