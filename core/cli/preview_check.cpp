#include "core/cli/preview_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/cli/stop.h"

namespace vorn::cli {
namespace {

// Float to pixel index: negative values and NaN become 0.
std::uint32_t to_pixel(float value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::expected<float, std::string> mean_luminance(std::span<const std::uint8_t> rgba,
                                                 std::uint32_t width, std::uint32_t left,
                                                 std::uint32_t top, std::uint32_t right,
                                                 std::uint32_t bottom) {
  if (right < left || bottom < top) return std::numeric_limits<float>::quiet_NaN();
  double sum = 0;
  for (std::uint64_t y = top; y <= bottom; ++y) {
    for (std::uint64_t x = left; x <= right; ++x) {
      const std::uint64_t i = (x + std::uint64_t{width} * y) * 4;
      if (i + 2 >= rgba.size()) {
        return std::unexpected(
            fmt::format("pixel ({}, {}) lies outside the {}-byte bitmap", x, y, rgba.size()));
      }
      sum += 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
    }
  }
  const double count =
      static_cast<double>(right - left + 1) * static_cast<double>(bottom - top + 1);
  return static_cast<float>(sum / count);
}

CheckResult verify_preview_geometry(std::uint32_t width, std::uint32_t height,
                                    std::span<const std::uint8_t> rgba,
                                    const std::vector<protocol::NormRect>& boxes) {
  if (width == 0 || height == 0) return std::unexpected("Preview bitmap is empty");
  const std::uint64_t expected_bytes = std::uint64_t{width} * height * 4;
  if (rgba.size() != expected_bytes) {
    return std::unexpected(
        fmt::format("Preview RGBA buffer does not match {}x{}\n  found: {}\n  "
                    "expected: {}",
                    width, height, rgba.size(), expected_bytes));
  }
  if (boxes.empty()) return std::unexpected("Expected highlight boxes for the searched term");
  auto page = mean_luminance(rgba, width, 0, 0, width - 1, height - 1);
  if (!page) return std::unexpected(page.error());
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  for (const protocol::NormRect& box : boxes) {
    const float x0 = box.x0 * w, y0 = box.y0 * h, x1 = box.x1 * w, y1 = box.y1 * h;
    const bool inside =
        x0 >= 0 && x0 < w && y0 >= 0 && y0 < h && x0 < x1 && x1 <= w && y0 < y1 && y1 <= h;
    if (!inside) {
      return std::unexpected(
          fmt::format("Highlight box {} maps outside the {}x{} bitmap or has no area",
                      describe_rect(box), width, height));
    }
    const std::uint32_t left = to_pixel(std::floor(x0));
    const std::uint32_t top = to_pixel(std::floor(y0));
    const std::uint32_t right = std::min(width - 1, std::max(to_pixel(std::ceil(x1)), 1u) - 1);
    const std::uint32_t bottom = std::min(height - 1, std::max(to_pixel(std::ceil(y1)), 1u) - 1);
    auto ink = mean_luminance(rgba, width, left, top, right, bottom);
    if (!ink) return std::unexpected(ink.error());
    // NaN compares false, so a box without pixels fails here too.
    if (!(*page > *ink + 10)) {
      return std::unexpected(fmt::format(
          "Highlight box {} covers no ink: pixel rect {},{}..{},{} has luminance {:.1f} vs page "
          "{:.1f}",
          describe_rect(box), left, top, right, bottom, *ink, *page));
    }
  }
  return {};
}

}  // namespace vorn::cli
