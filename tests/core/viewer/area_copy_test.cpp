#include "core/viewer/area_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::viewer {
namespace {

TEST(Crop, AtLeastOnePixelAndEmptyPages) {
  std::vector<std::uint8_t> rgba(10 * 4 * 4, 7);
  auto picture = crop_area(10, 4, rgba, {0.5f, 0.5f, 0.5f, 0.5f});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1u);
  EXPECT_EQ(picture->height, 1u);
  picture = crop_area(10, 4, rgba, {-1.0f, 0.0f, 2.0f, 1.0f});
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 10u);
  EXPECT_EQ(picture->rgba.size(), 10u * 4 * 4);
  EXPECT_EQ(crop_area(0, 4, rgba, {0, 0, 1, 1}).error().message, "empty page");
  EXPECT_EQ(crop_area(10, 5, rgba, {0, 0, 1, 1}).error().message, "empty page");
}

TEST(CopyResolution, ImageAndFloat) {
  // 300 x 200 points of a 600 x 400 page: 720 dpi wanted, 300 allowed.
  EXPECT_FLOAT_EQ(image_copy_dpi({0, 0, 0.5f, 0.5f}, 600, 400), 300.0f);
  // 1200 x 100 points: 180 dpi.
  EXPECT_FLOAT_EQ(image_copy_dpi({0, 0, 1.0f, 0.1f}, 1200, 1000), 180.0f);
  EXPECT_FLOAT_EQ(image_copy_dpi({0.5f, 0.5f, 0.5f, 0.5f}, 600, 400), 300.0f);
  EXPECT_FLOAT_EQ(float_dpi({0, 0, 0.5f, 0.5f}, 600, 300, 1.0), 144.0f);
  EXPECT_FLOAT_EQ(float_dpi({0, 0, 0.5f, 0.5f}, 600, 10, 1.0), 72.0f);
  EXPECT_FLOAT_EQ(float_dpi({0, 0, 0.01f, 0.5f}, 600, 3000, 2.0), 600.0f);
}

TEST(SelectionLabel, WordsTablesAndAreas) {
  EXPECT_EQ(selection_label(1, std::nullopt), "1 word");
  EXPECT_EQ(selection_label(12, std::nullopt), "12 words");
  EXPECT_EQ(selection_label(0, std::nullopt), "Area");
  Table table{{"a", "b", "c", "d"}, {"e", "f"}, {"g", "h", "i", "j"}};
  EXPECT_EQ(selection_label(10, table), "3\u00D74");
}

}  // namespace
}  // namespace vorn::viewer
