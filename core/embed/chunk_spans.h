#pragma once
// Page text cut into overlapping word windows for embedding; each chunk is a byte range of the
// text so that it can be found again in the stored page text.
#include <cstddef>
#include <string_view>
#include <vector>

namespace vorn::embed {

inline constexpr std::size_t kChunkWords = 160;
inline constexpr std::size_t kChunkStride = 128;

// Byte offsets [start, end) on character boundaries.
struct ChunkSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ChunkSpan&, const ChunkSpan&) = default;
};

// Words are runs between white space (or U+200B); every CJK character is a word of its own.
// Texts of fewer than three words give no chunks.
std::vector<ChunkSpan> split_chunk_spans(std::string_view text);

}  // namespace vorn::embed
