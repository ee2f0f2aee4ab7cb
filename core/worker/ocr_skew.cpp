#include "core/worker/ocr_skew.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/page_layout/word_lines.h"

namespace vorn::worker {

namespace {

// A box tells the text's direction when it is at least this many times longer than high: the
// angle of a short word's box is as much the shape of its letters as the line's.
constexpr float kLongBoxRatio = 3;
constexpr float kSideTolerance = 0.01f;  // pixels

float clamp_to_side(float v, std::uint32_t side) {
  return std::clamp(v, 0.0f, static_cast<float>(side - 1));
}

}  // namespace

std::optional<float> estimate_page_skew(std::span<const ocr_rec::DetectedBox> boxes) {
  std::vector<page_layout::WeightedValue> votes;
  for (const ocr_rec::DetectedBox& box : boxes) {
    // Corners top-left, top-right, bottom-right, bottom-left.
    const ocr_rec::Point& tl = box.points[0];
    const ocr_rec::Point& tr = box.points[1];
    const ocr_rec::Point& bl = box.points[3];
    const float along = std::hypot(tr.x - tl.x, tr.y - tl.y);
    const float across = std::hypot(bl.x - tl.x, bl.y - tl.y);
    if (!(along >= kLongBoxRatio * across) || !(along > 0)) continue;
    const float angle = std::atan2(tr.y - tl.y, tr.x - tl.x);
    if (!(std::abs(angle) <= kMaxPageSkew)) continue;
    // Longer lines tell the angle more exactly (their corners sit on whole pixels) and suffer
    // most from a wrong one.
    votes.push_back({angle, along});
  }
  const std::optional<float> median = page_layout::weighted_median(votes);
  if (!median || !(std::abs(*median) >= kMinPageSkew)) return std::nullopt;
  return median;
}

LineFrame frame_along(std::span<const ocr_rec::Point> polygon, float angle) {
  LineFrame frame;
  frame.cos = std::cos(angle);
  frame.sin = std::sin(angle);
  float min_a = std::numeric_limits<float>::infinity(), max_a = -min_a;
  float min_b = min_a, max_b = -min_a;
  for (const ocr_rec::Point& p : polygon) {
    // Along the line, and across it (downward).
    const float a = p.x * frame.cos + p.y * frame.sin;
    const float b = -p.x * frame.sin + p.y * frame.cos;
    min_a = std::min(min_a, a);
    max_a = std::max(max_a, a);
    min_b = std::min(min_b, b);
    max_b = std::max(max_b, b);
  }
  frame.origin = {min_a * frame.cos - min_b * frame.sin, min_a * frame.sin + min_b * frame.cos};
  frame.width = max_a - min_a;
  frame.height = max_b - min_b;
  return frame;
}

ocr::RgbImage cut_along(const ocr::RgbImage& image, const LineFrame& frame) {
  // Whole pixels that hold the frame; a side that misses a whole number by a rounding error
  // gets no extra column of the neighbours' pixels.
  const auto side = [](float v) {
    return static_cast<std::uint32_t>(std::max(0.0f, std::ceil(v - kSideTolerance)));
  };
  ocr::RgbImage out;
  out.width = side(frame.width);
  out.height = side(frame.height);
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 3, 255);
  if (image.width == 0 || image.height == 0) return out;
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  std::uint8_t* dst = out.pixels.data();
  for (std::uint32_t j = 0; j < out.height; ++j) {
    const float b = static_cast<float>(j) + 0.5f;
    for (std::uint32_t i = 0; i < out.width; ++i, dst += 3) {
      // The centre of the output pixel, in the image's pixel grid (pixel k's centre is k).
      const float a = static_cast<float>(i) + 0.5f;
      const float x =
          clamp_to_side(frame.origin.x + a * frame.cos - b * frame.sin - 0.5f, image.width);
      const float y =
          clamp_to_side(frame.origin.y + a * frame.sin + b * frame.cos - 0.5f, image.height);
      const auto x0 = static_cast<std::uint32_t>(x), y0 = static_cast<std::uint32_t>(y);
      const std::uint32_t x1 = std::min(x0 + 1, image.width - 1);
      const std::uint32_t y1 = std::min(y0 + 1, image.height - 1);
      const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
      const std::uint8_t* p00 = image.pixels.data() + y0 * stride + x0 * 3;
      const std::uint8_t* p01 = image.pixels.data() + y0 * stride + x1 * 3;
      const std::uint8_t* p10 = image.pixels.data() + y1 * stride + x0 * 3;
      const std::uint8_t* p11 = image.pixels.data() + y1 * stride + x1 * 3;
      for (int c = 0; c < 3; ++c) {
        const float top = p00[c] + (p01[c] - p00[c]) * fx;
        const float low = p10[c] + (p11[c] - p10[c]) * fx;
        dst[c] = static_cast<std::uint8_t>(
            std::lround(std::clamp(top + (low - top) * fy, 0.0f, 255.0f)));
      }
    }
  }
  return out;
}

protocol::NormRect upright_rect_of(const LineFrame& frame, float from, float to,
                                   std::uint32_t image_width, std::uint32_t image_height) {
  const float a[] = {from * frame.width, to * frame.width};
  const float b[] = {0, frame.height};
  float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x;
  float min_y = min_x, max_y = -min_x;
  for (float along : a) {
    for (float across : b) {
      const float x = frame.origin.x + along * frame.cos - across * frame.sin;
      const float y = frame.origin.y + along * frame.sin + across * frame.cos;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  const auto norm = [](float v, std::uint32_t side) {
    return side == 0 ? 0.0f : std::clamp(v / static_cast<float>(side), 0.0f, 1.0f);
  };
  return {norm(min_x, image_width), norm(min_y, image_height), norm(max_x, image_width),
          norm(max_y, image_height)};
}

}  // namespace vorn::worker
