#pragma once
// Float sizes to whole pixels the way every renderer of the worker does it: to the nearest
// integer with halves away from zero, saturating (not-a-number gives 0).
#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::worker {

inline std::int32_t round_to_pixels(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(r);
}

// A bitmap side: rounded as above and never below 1 pixel.
inline std::int32_t round_to_side(double v) {
  const std::int32_t r = round_to_pixels(v);
  return r < 1 ? 1 : r;
}

}  // namespace vorn::worker
