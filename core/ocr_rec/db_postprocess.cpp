#include "core/ocr_rec/db_postprocess.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace vorn::ocr_rec {

namespace {

float cross(const Point& o, const Point& a, const Point& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Counter-clockwise convex hull (monotone chain); collinear points are dropped.
std::vector<Point> convex_hull(std::vector<Point> pts) {
  std::sort(pts.begin(), pts.end(),
            [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  pts.erase(std::unique(pts.begin(), pts.end(),
                        [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
            pts.end());
  if (pts.size() < 3) return pts;
  std::vector<Point> hull(2 * pts.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  hull.resize(k - 1);
  return hull;
}

// The corners in the order top-left, top-right, bottom-right, bottom-left: the two leftmost
// points make the left side, the upper of each pair comes first.
std::array<Point, 4> order_corners(std::array<Point, 4> p) {
  std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
  const auto [tl, bl] = p[1].y > p[0].y ? std::pair{p[0], p[1]} : std::pair{p[1], p[0]};
  const auto [tr, br] = p[3].y > p[2].y ? std::pair{p[2], p[3]} : std::pair{p[3], p[2]};
  return {tl, tr, br, bl};
}

// Mean probability inside the box, over the box's bounding rectangle of map pixels.
float box_score(std::span<const float> map, std::uint32_t w, std::uint32_t h,
                const std::array<Point, 4>& box) {
  float min_x = box[0].x, max_x = box[0].x, min_y = box[0].y, max_y = box[0].y;
  for (const Point& p : box) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const auto clamp_to = [](float v, std::uint32_t limit) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, static_cast<float>(limit - 1)));
  };
  const std::uint32_t x0 = clamp_to(std::floor(min_x), w), x1 = clamp_to(std::ceil(max_x), w);
  const std::uint32_t y0 = clamp_to(std::floor(min_y), h), y1 = clamp_to(std::ceil(max_y), h);
  // Corners on whole pixels, as a polygon fill on the pixel grid sees them.
  std::array<Point, 4> q;
  for (int i = 0; i < 4; ++i) q[i] = {std::trunc(box[i].x), std::trunc(box[i].y)};
  const float orientation = cross(q[0], q[1], q[2]) + cross(q[0], q[2], q[3]);
  const float sign = orientation < 0 ? -1.0f : 1.0f;
  double sum = 0;
  std::size_t count = 0;
  for (std::uint32_t y = y0; y <= y1; ++y) {
    for (std::uint32_t x = x0; x <= x1; ++x) {
      const Point p{static_cast<float>(x), static_cast<float>(y)};
      bool inside = true;
      for (int i = 0; i < 4 && inside; ++i) inside = sign * cross(q[i], q[(i + 1) % 4], p) >= 0;
      if (!inside) continue;
      sum += map[static_cast<std::size_t>(y) * w + x];
      ++count;
    }
  }
  return count ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
}

}  // namespace

std::array<Point, 4> RotatedRect::corners() const {
  const float hw = width / 2, hh = height / 2;
  const Point u{cos * hw, sin * hw};
  const Point v{-sin * hh, cos * hh};
  return {Point{centre.x - u.x - v.x, centre.y - u.y - v.y},
          Point{centre.x + u.x - v.x, centre.y + u.y - v.y},
          Point{centre.x + u.x + v.x, centre.y + u.y + v.y},
          Point{centre.x - u.x + v.x, centre.y - u.y + v.y}};
}

RotatedRect min_area_rect(std::span<const Point> points) {
  const std::vector<Point> hull = convex_hull({points.begin(), points.end()});
  if (hull.size() == 1) return {hull[0], 0, 0, 1, 0};
  RotatedRect best;
  float best_area = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const Point& a = hull[i];
    const Point& b = hull[(i + 1) % hull.size()];
    const float len = std::hypot(b.x - a.x, b.y - a.y);
    if (len == 0) continue;
    const float ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    float min_u = std::numeric_limits<float>::infinity(), max_u = -min_u;
    float min_v = min_u, max_v = -min_u;
    for (const Point& p : hull) {
      const float pu = p.x * ux + p.y * uy;
      const float pv = -p.x * uy + p.y * ux;
      min_u = std::min(min_u, pu);
      max_u = std::max(max_u, pu);
      min_v = std::min(min_v, pv);
      max_v = std::max(max_v, pv);
    }
    const float area = (max_u - min_u) * (max_v - min_v);
    if (area < best_area) {
      best_area = area;
      const float cu = (min_u + max_u) / 2, cv = (min_v + max_v) / 2;
      best.centre = {cu * ux - cv * uy, cu * uy + cv * ux};
      best.width = max_u - min_u;
      best.height = max_v - min_v;
      best.cos = ux;
      best.sin = uy;
    }
  }
  return best;
}

std::vector<DetectedBox> boxes_from_probability_map(
    std::span<const float> map, std::uint32_t map_width, std::uint32_t map_height,
    const DetectionSettings& settings, std::uint32_t image_width, std::uint32_t image_height) {
  std::vector<DetectedBox> boxes;
  const std::size_t size = static_cast<std::size_t>(map_width) * map_height;
  if (size == 0 || map.size() < size) return boxes;

  // 0: background, 1: text not yet visited, 2: visited.
  std::vector<std::uint8_t> mask(size);
  for (std::size_t i = 0; i < size; ++i) mask[i] = map[i] > settings.pixel_threshold ? 1 : 0;

  std::vector<std::size_t> stack;
  std::vector<Point> extremes;
  std::size_t regions = 0;
  const auto w = static_cast<std::int64_t>(map_width), h = static_cast<std::int64_t>(map_height);
  for (std::size_t seed = 0; seed < size && regions < settings.max_candidates; ++seed) {
    if (mask[seed] != 1) continue;
    ++regions;
    // Flood the 8-connected region and keep the leftmost and rightmost pixel of each row:
    // the region's hull is the hull of those.
    std::vector<std::pair<std::int64_t, std::int64_t>> row_span(
        map_height, {std::numeric_limits<std::int64_t>::max(), -1});
    std::int64_t top = h, bottom = -1;
    stack.assign(1, seed);
    mask[seed] = 2;
    while (!stack.empty()) {
      const std::size_t at = stack.back();
      stack.pop_back();
      const std::int64_t x = static_cast<std::int64_t>(at % map_width);
      const std::int64_t y = static_cast<std::int64_t>(at / map_width);
      auto& span = row_span[static_cast<std::size_t>(y)];
      span.first = std::min(span.first, x);
      span.second = std::max(span.second, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dx = -1; dx <= 1; ++dx) {
          const std::int64_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const std::size_t n = static_cast<std::size_t>(ny * w + nx);
          if (mask[n] == 1) {
            mask[n] = 2;
            stack.push_back(n);
          }
        }
      }
    }
    extremes.clear();
    for (std::int64_t y = top; y <= bottom; ++y) {
      const auto& span = row_span[static_cast<std::size_t>(y)];
      if (span.second < 0) continue;
      extremes.push_back({static_cast<float>(span.first), static_cast<float>(y)});
      extremes.push_back({static_cast<float>(span.second), static_cast<float>(y)});
    }

    const RotatedRect rect = min_area_rect(extremes);
    if (std::min(rect.width, rect.height) < settings.min_box_side) continue;
    const std::array<Point, 4> box = order_corners(rect.corners());
    const float score = box_score(map, map_width, map_height, box);
    if (score < settings.box_threshold) continue;

    // Widen each side by area * ratio / perimeter: the rectangle grown by that distance is the
    // tightest rectangle around the box offset with round corners.
    const float perimeter = 2 * (rect.width + rect.height);
    const float distance = rect.width * rect.height * settings.unclip_ratio / perimeter;
    RotatedRect grown = rect;
    grown.width += 2 * distance;
    grown.height += 2 * distance;
    if (std::min(grown.width, grown.height) < settings.min_box_side + 2) continue;

    DetectedBox out;
    out.score = score;
    out.points = order_corners(grown.corners());
    for (Point& p : out.points) {
      p.x = std::clamp(std::round(p.x / static_cast<float>(map_width) * image_width), 0.0f,
                       static_cast<float>(image_width));
      p.y = std::clamp(std::round(p.y / static_cast<float>(map_height) * image_height), 0.0f,
                       static_cast<float>(image_height));
    }
    boxes.push_back(out);
  }
  return boxes;
}

}  // namespace vorn::ocr_rec
