#include "core/viewer/area_copy.h"

#include <algorithm>
#include <cmath>

namespace vorn::viewer {

Result<Picture> crop_area(std::uint32_t width, std::uint32_t height,
                          std::span<const std::uint8_t> rgba, const NormRect& area) {
  if (width == 0 || height == 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
    return make_error("empty page");
  }
  auto scaled = [](float f, std::uint32_t side, bool up) -> std::uint64_t {
    const double v = static_cast<double>(f) * side;
    if (!(v > 0)) return 0;
    return static_cast<std::uint64_t>(up ? std::ceil(v) : std::floor(v));
  };
  const std::uint64_t left = std::min<std::uint64_t>(width - 1, scaled(area.x0, width, false));
  const std::uint64_t top = std::min<std::uint64_t>(height - 1, scaled(area.y0, height, false));
  std::uint64_t right = std::min<std::uint64_t>(width, scaled(area.x1, width, true));
  std::uint64_t bottom = std::min<std::uint64_t>(height, scaled(area.y1, height, true));
  if (right <= left) right = left + 1;
  if (bottom <= top) bottom = top + 1;
  Picture picture;
  picture.width = static_cast<std::uint32_t>(right - left);
  picture.height = static_cast<std::uint32_t>(bottom - top);
  picture.rgba.reserve(static_cast<std::size_t>(picture.width) * picture.height * 4);
  for (std::uint64_t y = top; y < bottom; ++y) {
    const auto* row = rgba.data() + (y * width + left) * 4;
    picture.rgba.insert(picture.rgba.end(), row, row + picture.width * 4);
  }
  return picture;
}

float image_copy_dpi(const NormRect& area, float page_width_pts, float page_height_pts) {
  const float w = (area.x1 - area.x0) * page_width_pts;
  const float h = (area.y1 - area.y0) * page_height_pts;
  float longer = 0;
  if (!std::isnan(w)) longer = w;
  if (!std::isnan(h)) longer = std::max(longer, h);
  return std::min(216000.0f / std::max(longer, 1.0f), 300.0f);
}

float float_dpi(const NormRect& area, float page_width_pts, float box_width, double device_scale) {
  const double shown = std::max(static_cast<double>(area.x1 - area.x0) * page_width_pts, 1.0);
  const double dpi = static_cast<double>(box_width) * device_scale / shown * 144.0;
  if (std::isnan(dpi)) return 72.0f;
  return static_cast<float>(std::min(std::max(dpi, 72.0), 600.0));
}

std::string selection_label(std::size_t items, const std::optional<Table>& table) {
  if (table) {
    std::size_t columns = 0;
    for (const auto& row : *table) columns = std::max(columns, row.size());
    return std::to_string(table->size()) + "\u00D7" + std::to_string(columns);
  }
  if (items == 1) return "1 word";
  if (items > 1) return std::to_string(items) + " words";
  return "Area";
}

}  // namespace vorn::viewer
