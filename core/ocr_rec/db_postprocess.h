#pragma once
// Post-processing of a text detector's probability map (differentiable binarisation): the map
// is binarised, its text regions are found in raster order, each region gets the rotated
// rectangle of least area around it, weak boxes are dropped and the rest are widened
// ("unclipped") and scaled back to the image's pixels.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vorn::ocr_rec {

struct Point {
  float x = 0, y = 0;
};

struct DetectionSettings {
  float pixel_threshold = 0.3f;
  float box_threshold = 0.6f;
  std::size_t max_candidates = 1000;
  float unclip_ratio = 1.5f;
  float min_box_side = 3;  // in pixels of the probability map
};

// A text box: four corners (top-left, top-right, bottom-right, bottom-left of the rotated
// rectangle) in image pixels, and its score.
struct DetectedBox {
  std::array<Point, 4> points;
  float score = 0;
};

// A rotated rectangle: centre, side lengths and the direction of the `width` side.
struct RotatedRect {
  Point centre;
  float width = 0, height = 0;
  float cos = 1, sin = 0;
  std::array<Point, 4> corners() const;
};

// The smallest-area rectangle around `points` (at least one point).
RotatedRect min_area_rect(std::span<const Point> points);

// The boxes of a `map_width` x `map_height` probability map, in the order a row-by-row scan
// meets each text region first, scaled to an image of `image_width` x `image_height`.
std::vector<DetectedBox> boxes_from_probability_map(
    std::span<const float> map, std::uint32_t map_width, std::uint32_t map_height,
    const DetectionSettings& settings, std::uint32_t image_width, std::uint32_t image_height);

}  // namespace vorn::ocr_rec
