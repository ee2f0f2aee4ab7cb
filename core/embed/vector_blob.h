#pragma once
// Embedding vectors as they are stored and compared: signed bytes with one float scale per
// vector, and the chunk vector blob that holds them in the index.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vorn::embed {

// Length of every stored vector, and of the blob that holds one.
inline constexpr std::size_t kVectorDimension = 384;
inline constexpr std::size_t kChunkVectorBlobSize = kVectorDimension + 4;
// Blobs written before the scale was stored hold only the bytes; they were quantised against
// a maximum magnitude of 1.
inline constexpr float kUnscaledBlobScale = 1.0f / 127.0f;

struct QuantizedVector {
  float scale = 0.0f;
  std::vector<std::int8_t> q;  // each in -127..127; value i ~ q[i] * scale
};

QuantizedVector quantize_vector_int8(std::span<const float> values);

// The little-endian scale followed by the quantised bytes, nothing else.
std::vector<std::uint8_t> pack_chunk_vector(std::span<const float> values);

// A stored blob as readers take it: 388 bytes with a finite, non-negative scale, or the older
// 384-byte form without a scale. Anything else is not a vector.
struct ChunkVectorView {
  float scale = 0.0f;
  std::span<const std::int8_t> q;
};
std::optional<ChunkVectorView> read_chunk_vector_blob(std::span<const std::uint8_t> blob);

}  // namespace vorn::embed
