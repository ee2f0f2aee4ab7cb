// From a probability map to text boxes: regions in raster order, weak and small regions
// dropped, boxes widened and scaled, turned regions giving turned boxes.
#include "core/ocr_rec/db_postprocess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vorn::ocr_rec {
namespace {

struct Map {
  std::uint32_t w, h;
  std::vector<float> p;
  Map(std::uint32_t w_, std::uint32_t h_) : w(w_), h(h_), p(static_cast<std::size_t>(w_) * h_) {}
  void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, float v) {
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) p[static_cast<std::size_t>(y) * w + x] = v;
  }
};

float edge_angle_degrees(const Point& a, const Point& b) {
  return std::atan2(b.y - a.y, b.x - a.x) * 180 / std::numbers::pi_v<float>;
}

TEST(DbPostprocess, MinAreaRectFindsTheTurnedRectangle) {
  const float angle = 30 * std::numbers::pi_v<float> / 180;
  const float c = std::cos(angle), s = std::sin(angle);
  std::vector<Point> pts;
  for (float u : {0.0f, 40.0f})
    for (float v : {0.0f, 10.0f}) pts.push_back({100 + u * c - v * s, 50 + u * s + v * c});
  pts.push_back({100 + 20 * c - 5 * s, 50 + 20 * s + 5 * c});  // an inner point changes nothing
  const RotatedRect r = min_area_rect(pts);
  EXPECT_NEAR(r.width * r.height, 400, 0.1);
  EXPECT_NEAR(std::max(r.width, r.height), 40, 0.01);
  EXPECT_NEAR(r.centre.x, 100 + 20 * c - 5 * s, 0.01);
  EXPECT_NEAR(r.centre.y, 50 + 20 * s + 5 * c, 0.01);
}

TEST(DbPostprocess, BoxesComeInRasterOrderWidenedAndScaled) {
  Map m(200, 100);
  m.fill(150, 5, 191, 15, 0.9f);  // starts highest, though right of the next
  m.fill(20, 10, 80, 20, 0.9f);   // 60 x 10
  m.fill(100, 50, 180, 60, 0.95f);
  m.fill(20, 80, 61, 90, 0.5f);  // text by the threshold, too weak as a box
  m.fill(5, 60, 7, 62, 1.0f);    // too small
  const auto boxes = boxes_from_probability_map(m.p, m.w, m.h, {}, 400, 200);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NEAR(boxes[0].points[0].x, 2 * 150 - 12, 3);
  EXPECT_NEAR(boxes[1].points[0].x, 2 * 20 - 12, 3);
  EXPECT_NEAR(boxes[2].points[0].x, 2 * 100 - 12, 3);

  // The 60 x 10 region: pixel centres span 59 x 9, widened by 59 * 9 * 1.5 / 136 on each
  // side, then doubled to the image.
  const float d = 59.0f * 9 * 1.5f / 136;
  const DetectedBox& a = boxes[1];
  EXPECT_NEAR(a.score, 0.9f, 1e-5);
  EXPECT_NEAR(a.points[0].x, std::round(2 * (20 - d)), 1);  // top-left
  EXPECT_NEAR(a.points[0].y, std::round(2 * (10 - d)), 1);
  EXPECT_NEAR(a.points[2].x, std::round(2 * (79 + d)), 1);  // bottom-right
  EXPECT_NEAR(a.points[2].y, std::round(2 * (19 + d)), 1);
  EXPECT_LT(a.points[0].x, a.points[1].x);
  EXPECT_LT(a.points[1].y, a.points[2].y);

  DetectionSettings one;
  one.max_candidates = 1;
  EXPECT_EQ(boxes_from_probability_map(m.p, m.w, m.h, one, 400, 200).size(), 1u);
}

TEST(DbPostprocess, TurnedRegionGivesATurnedBoxClampedToTheImage) {
  Map m(160, 120);
  const float angle = 20 * std::numbers::pi_v<float> / 180;
  const float c = std::cos(angle), s = std::sin(angle);
  for (std::uint32_t y = 0; y < m.h; ++y) {
    for (std::uint32_t x = 0; x < m.w; ++x) {
      const float dx = x - 80.0f, dy = y - 60.0f;
      const float u = dx * c + dy * s, v = -dx * s + dy * c;
      if (std::abs(u) <= 40 && std::abs(v) <= 7) m.p[y * m.w + x] = 0.8f;
    }
  }
  m.fill(150, 0, 160, 12, 0.9f);  // touches the right edge
  const auto boxes = boxes_from_probability_map(m.p, m.w, m.h, {}, 160, 120);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NEAR(edge_angle_degrees(boxes[1].points[0], boxes[1].points[1]), 20, 2);
  for (const Point& p : boxes[0].points) {
    EXPECT_LE(p.x, 160.0f);
    EXPECT_GE(p.y, 0.0f);
  }
}

TEST(DbPostprocess, EmptyOrBlankMapGivesNothing) {
  Map blank(64, 32);
  EXPECT_TRUE(boxes_from_probability_map(blank.p, 64, 32, {}, 64, 32).empty());
  EXPECT_TRUE(boxes_from_probability_map({}, 0, 0, {}, 10, 10).empty());
}

}  // namespace
}  // namespace vorn::ocr_rec
