#include "core/embed/vector_blob.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vorn::embed {

namespace {

static_assert(std::endian::native == std::endian::little, "blob scales are little-endian");

}  // namespace

QuantizedVector quantize_vector_int8(std::span<const float> values) {
  QuantizedVector out;
  out.q.assign(values.size(), 0);
  float m = 0.0f;
  for (float v : values) {
    if (!std::isnan(v)) m = std::max(m, std::fabs(v));
  }
  if (values.empty() || m <= 1e-12f || std::isinf(m)) return out;
  out.scale = m / 127.0f;
  const float f = 127.0f / m;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isnan(values[i])) continue;
    // std::round rounds halves away from zero.
    const float r = std::clamp(std::round(values[i] * f), -127.0f, 127.0f);
    out.q[i] = static_cast<std::int8_t>(r);
  }
  return out;
}

std::vector<std::uint8_t> pack_chunk_vector(std::span<const float> values) {
  const QuantizedVector v = quantize_vector_int8(values);
  std::vector<std::uint8_t> blob(4 + v.q.size());
  std::memcpy(blob.data(), &v.scale, 4);
  if (!v.q.empty()) std::memcpy(blob.data() + 4, v.q.data(), v.q.size());
  return blob;
}

std::optional<ChunkVectorView> read_chunk_vector_blob(std::span<const std::uint8_t> blob) {
  const auto* bytes = reinterpret_cast<const std::int8_t*>(blob.data());
  if (blob.size() == kVectorDimension) {
    return ChunkVectorView{kUnscaledBlobScale, {bytes, kVectorDimension}};
  }
  if (blob.size() != kChunkVectorBlobSize) return std::nullopt;
  float scale = 0.0f;
  std::memcpy(&scale, blob.data(), 4);
  // Negative zero compares equal to zero and is taken.
  if (!std::isfinite(scale) || scale < 0.0f) return std::nullopt;
  return ChunkVectorView{scale, {bytes + 4, kVectorDimension}};
}

}  // namespace vorn::embed
