#include "core/cli/preview_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vorn::cli {
namespace {

using protocol::NormRect;

// A white 10 × 10 bitmap with a black 2 × 2 square at pixels (4..5, 4..5).
std::vector<std::uint8_t> page_with_ink() {
  std::vector<std::uint8_t> rgba(10 * 10 * 4, 255);
  for (int y = 4; y <= 5; ++y) {
    for (int x = 4; x <= 5; ++x) {
      for (int c = 0; c < 3; ++c) rgba[(x + 10 * y) * 4 + c] = 0;
    }
  }
  return rgba;
}

TEST(PreviewGeometry, ChecksInOrderWithTheirMessages) {
  const std::vector<std::uint8_t> ink = page_with_ink();
  const struct {
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgba;
    std::vector<NormRect> boxes;
    std::optional<std::string> failure_start;  // none: passes
  } cases[] = {
      {0, 10, {}, {{0.4f, 0.4f, 0.6f, 0.6f}}, "Preview bitmap is empty"},
      {10,
       10,
       std::vector<std::uint8_t>(399),
       {{0.4f, 0.4f, 0.6f, 0.6f}},
       "Preview RGBA buffer does not match 10x10\n  found: 399\n  expected: 400"},
      {10, 10, ink, {}, "Expected highlight boxes for the searched term"},
      {10, 10, ink, {{0.4f, 0.4f, 0.6f, 0.6f}}, std::nullopt},
      // A 1 × 1 pixel box reads exactly its one dark pixel.
      {10, 10, ink, {{0.45f, 0.45f, 0.5f, 0.5f}}, std::nullopt},
      // x1 × width equal to the width is inside: the right column becomes width - 1.
      {10, 10, ink, {{0.4f, 0.4f, 1.0f, 0.6f}}, std::nullopt},
      {10, 10, ink, {{0.4f, 0.4f, 1.01f, 0.6f}}, "Highlight box NormRect { x0: 0.4,"},
      {10,
       10,
       ink,
       {{0.5f, 0.4f, 0.5f, 0.6f}},
       "Highlight box NormRect { x0: 0.5, y0: 0.4, x1: 0.5, y1: 0.6 } maps outside the 10x10 "
       "bitmap or has no area"},
      {10, 10, ink, {{-0.1f, 0.4f, 0.5f, 0.6f}}, "Highlight box NormRect { x0: -0.1,"},
      {10, 10, ink, {{0.4f, 0.4f, 0.6f, 1.2f}}, "Highlight box NormRect { x0: 0.4,"},
      {10,
       10,
       ink,
       {{0.0f, 0.0f, 0.2f, 0.2f}},
       "Highlight box NormRect { x0: 0, y0: 0, x1: 0.2, y1: 0.2 } covers no ink: pixel rect "
       "0,0..1,1 has luminance 255.0 vs page 244.8"},
      // The second box fails even though the first passes.
      {10, 10, ink, {{0.4f, 0.4f, 0.6f, 0.6f}, {0.0f, 0.0f, 0.1f, 0.1f}}, "Highlight box"},
  };
  for (const auto& c : cases) {
    const CheckResult result = verify_preview_geometry(c.width, c.height, c.rgba, c.boxes);
    if (!c.failure_start) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      ASSERT_FALSE(result.has_value()) << *c.failure_start;
      EXPECT_TRUE(result.error().starts_with(*c.failure_start)) << result.error();
    }
  }
}

TEST(PreviewGeometry, InkMustBeMoreThanTenLevelsDarker) {
  // Two grey levels 20 apart over a 2 × 1 bitmap: the page average is exactly 10 above the dark
  // pixel, which is not enough.
  const std::vector<std::uint8_t> rgba = {100, 100, 100, 255, 120, 120, 120, 255};
  const auto result = verify_preview_geometry(2, 1, rgba, {{0.0f, 0.0f, 0.5f, 1.0f}});
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().find("has luminance 100.0 vs page 110.0"), std::string::npos);
}

TEST(MeanLuminance, WeightsChannelsAndRefusesPixelsOutsideTheBuffer) {
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 9, 0, 255, 0, 9, 0, 0, 255, 9, 0, 0, 0, 9};
  EXPECT_NEAR(*mean_luminance(rgba, 2, 0, 0, 0, 0), 76.245f, 1e-3);
  EXPECT_NEAR(*mean_luminance(rgba, 2, 1, 0, 1, 0), 149.685f, 1e-3);
  EXPECT_NEAR(*mean_luminance(rgba, 2, 0, 0, 1, 1), (76.245f + 149.685f + 29.07f) / 4, 1e-3);
  EXPECT_TRUE(std::isnan(*mean_luminance(rgba, 2, 1, 0, 0, 0)));
  EXPECT_FALSE(mean_luminance(rgba, 2, 0, 0, 1, 2).has_value());
}

}  // namespace
}  // namespace vorn::cli
