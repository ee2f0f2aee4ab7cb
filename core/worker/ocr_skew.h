#pragma once
// The skew of a page image, read from the direction of its detected text lines, and line images
// cut out along it. Most scans sit half a degree to two degrees off; an upright cut of a line
// that climbs across such a page takes in the lines above and below it, and the recogniser
// reads the mix as run-together garbage.
#include <cstdint>
#include <optional>
#include <span>

#include "core/ocr/rgb_image.h"
#include "core/ocr_rec/db_postprocess.h"
#include "core/protocol/records.h"

namespace vorn::worker {

// Skews below this (radians, about 0.1 degree) move a full line by less than a pixel or two:
// the lines are cut upright.
inline constexpr float kMinPageSkew = 0.0017f;
// Text turned further than this (radians, about 10 degrees) is not a page fed in askew but
// drawn so: it is cut upright, as tall boxes are read turned.
inline constexpr float kMaxPageSkew = 0.175f;

// A rectangle of the image along the text's direction, in image pixels: `origin` is its top-left
// corner, (cos, sin) the direction of its top edge (y grows downward), `width` along that edge
// and `height` across it.
struct LineFrame {
  ocr_rec::Point origin;
  float cos = 1, sin = 0;
  float width = 0, height = 0;
};

// The direction of the page's text lines as an angle in radians (positive when lines fall to the
// right), from the boxes that are long enough to tell: the median of their angles, each weighted
// by its length. None when no box tells or the angle is below kMinPageSkew or beyond
// kMaxPageSkew.
std::optional<float> estimate_page_skew(std::span<const ocr_rec::DetectedBox> boxes);

// The smallest frame along `angle` that holds every point of `polygon` (at least one point).
LineFrame frame_along(std::span<const ocr_rec::Point> polygon, float angle);

// The frame's pixels as an upright image of ceil(width) x ceil(height), sampled bilinearly;
// samples beyond the image take its nearest edge pixel.
ocr::RgbImage cut_along(const ocr::RgbImage& image, const LineFrame& frame);

// The upright rectangle, normalised to a `image_width` x `image_height` image, around the part of
// the frame from `from` to `to` (fractions of its width) and all of its height.
protocol::NormRect upright_rect_of(const LineFrame& frame, float from, float to,
                                   std::uint32_t image_width, std::uint32_t image_height);

}  // namespace vorn::worker
