#include "core/embed/chunk_spans.h"

#include <algorithm>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::embed {

namespace {

bool is_separator(char32_t c) { return c == 0x200B || unicode::is_white_space(c); }

std::vector<ChunkSpan> split_words(std::string_view text) {
  std::vector<ChunkSpan> words;
  std::size_t word_start = 0;
  bool in_word = false;
  auto end_word = [&](std::size_t at) {
    if (in_word) words.push_back({word_start, at});
    in_word = false;
  };
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(text, i);
    if (is_separator(c)) {
      end_word(at);
    } else if (unicode::is_cjk_char(c)) {
      end_word(at);
      words.push_back({at, i});
    } else if (!in_word) {
      in_word = true;
      word_start = at;
    }
  }
  end_word(text.size());
  return words;
}

}  // namespace

std::vector<ChunkSpan> split_chunk_spans(std::string_view text) {
  const std::vector<ChunkSpan> words = split_words(text);
  const std::size_t n = words.size();
  std::vector<ChunkSpan> chunks;
  if (n < 3) return chunks;
  for (std::size_t first = 0;; first += kChunkStride) {
    const std::size_t last = std::min(first + kChunkWords, n) - 1;
    chunks.push_back({words[first].start, words[last].end});
    if (last == n - 1) break;
  }
  return chunks;
}

}  // namespace vorn::embed
