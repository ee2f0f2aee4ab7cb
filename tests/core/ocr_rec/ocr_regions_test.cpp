// Region renders for OCR: resolution and cut-out geometry, placements, and reading a region
// of a real page back onto the page.
#include "core/worker/ocr_regions.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/worker/ocr_engine.h"
#include "tests/core/ocr_rec/test_pages.h"

namespace vorn::worker {
namespace {

TEST(OcrRegions, ResolutionAimsAt1600PixelsWithinTheRequestAnd300Dpi) {
  // 100 x 50 points on a 600 x 800 page: 1152 dpi wanted, 300 used.
  const auto small =
      plan_region_render(600, 800, 150, {0.1f, 0.1f, 0.1f + 100.0f / 600, 0.1f + 50.0f / 800});
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->page_width, 2500);
  EXPECT_EQ(small->page_height, 3333);
  EXPECT_NEAR(small->box.right - small->box.left, 417, 1);
  EXPECT_NEAR(small->box.bottom - small->box.top, 208, 1);
  // 800 points wide: 144 dpi is below the request, so 150 dpi.
  const auto wide = plan_region_render(1000, 800, 150, {0.0f, 0.0f, 0.8f, 0.5f});
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->page_width, 2083);
  EXPECT_EQ(wide->page_height, 1667);
}

TEST(OcrRegions, CutOutsBelowEightPixelsArePassedOver) {
  // At 300 dpi a 612 x 792 page is 2550 x 3300 pixels.
  const float px = 1.0f / 2550, py = 1.0f / 3300;
  struct Case {
    const char* what;
    protocol::NormRect region;
    bool rendered;
  };
  const Case cases[] = {
      {"7 pixels high", {0.5f, 0.5f, 0.5f + 100 * px, 0.5f + 6.5f * py}, false},
      {"8 x 8 pixels", {100 * px, 100 * py, 108 * px, 108 * py}, true},
      {"x1 before x0", {0.6f, 0.1f, 0.4f, 0.2f}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_region_render(612, 792, 300, c.region).has_value(), c.rendered) << c.what;
  }
  const auto right = plan_region_render(612, 792, 150, {0.5f, 0.2f, 1.0f, 0.3f});
  ASSERT_TRUE(right.has_value());
  EXPECT_EQ(right->box.right, right->page_width);
  EXPECT_FLOAT_EQ(right->placement.x + right->placement.width, 1.0f);
}

TEST(OcrRegions, WordBoxesMoveOntoThePage) {
  EXPECT_EQ(place_on_page({0, 0, 1, 1}, {0.25f, 0.5f, 0.5f, 0.25f}),
            (protocol::NormRect{0.25f, 0.5f, 0.75f, 0.75f}));
  const protocol::NormRect moved =
      place_on_page({0.5f, 0.5f, 1.0f, 1.0f}, {0.2f, 0.4f, 0.5f, 0.25f});
  EXPECT_FLOAT_EQ(moved.x0, 0.45f);
  EXPECT_FLOAT_EQ(moved.y0, 0.525f);
  EXPECT_FLOAT_EQ(moved.x1, 0.7f);
  EXPECT_FLOAT_EQ(moved.y1, 0.65f);
  EXPECT_EQ(place_on_page({0.2f, 0.2f, 0.4f, 0.4f}, {0.9f, 0.9f, 0.5f, 0.5f}),
            (protocol::NormRect{1.0f, 1.0f, 1.0f, 1.0f}));
}

TEST(OcrRegions, RegionOfARealPageIsReadAndPlacedOnThePage) {
  testing::init_test_runtime();
  const std::string pdf = testing::make_text_pdf(
      612, 792, {{80, 120, 12, "Caption above"}, {320, 500, 11, "Figure 3 axis label"}});
  auto engine = pdf::Engine::create();
  ASSERT_TRUE(engine.has_value());
  auto doc = (*engine)->open_memory(std::make_shared<const std::string>(pdf));
  ASSERT_TRUE(doc.has_value());
  auto page = doc->load_page(0);
  ASSERT_TRUE(page.has_value());

  // The second region is too small to render and is passed over.
  const std::vector<protocol::NormRect> regions = {{0.45f, 0.55f, 0.95f, 0.7f},
                                                   {0.1f, 0.1f, 0.1f + 1e-3f, 0.2f}};
  OcrRegionSequence sequence = render_ocr_regions(*page, 150, regions);
  auto first = sequence.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(sequence.next().has_value());
  // 306 points wide: 1600 * 72 / 306 = 376 dpi, limited to 300.
  EXPECT_NEAR(first->image.width, 0.5 * 612 * 300 / 72, 2);
  EXPECT_NEAR(first->placement.x, 0.45f, 1e-3);

  auto ocr = create_ocr_engine(testing::models_dir(), false);
  ASSERT_TRUE(ocr.has_value()) << ocr.error().message;
  auto words = ocr_page_image(*ocr, first->image);
  ASSERT_TRUE(words.has_value()) << words.error().message;
  // The line's words, left to right, the first where the page draws the line.
  std::string text;
  for (const protocol::OcrWordBox& word : *words) text += (text.empty() ? "" : " ") + word.text;
  EXPECT_EQ(text, "Figure 3 axis label");
  ASSERT_FALSE(words->empty());
  const protocol::NormRect on_page = place_on_page(words->front().rect, first->placement);
  EXPECT_NEAR(on_page.x0, 320.0f / 612, 0.01);
  EXPECT_NEAR(on_page.y0, 500.0f / 792, 0.01);
}

}  // namespace
}  // namespace vorn::worker
