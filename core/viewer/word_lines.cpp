#include "core/viewer/word_lines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/unicode/unicode.h"

namespace vorn::viewer {

namespace detail {

namespace {

// Maps a float to an integer whose signed order is the IEEE total order of the float.
std::int32_t total_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  bits ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  return bits;
}

}  // namespace

bool total_less(float a, float b) { return total_key(a) < total_key(b); }

const OcrWordBox& word_at(std::span<const OcrWordBox> words, std::size_t pos) {
  if (pos >= words.size()) {
    std::fprintf(stderr, "word position %zu is beyond the word list of %zu words\n", pos,
                 words.size());
    std::abort();
  }
  return words[pos];
}

}  // namespace detail

namespace {

using detail::word_at;

float centre_y(const NormRect& r) { return (r.y0 + r.y1) * 0.5f; }

}  // namespace

float median_word_height(std::span<const OcrWordBox> words, std::span<const std::size_t> set) {
  if (set.empty()) return 0.0f;
  std::vector<float> heights;
  heights.reserve(set.size());
  for (std::size_t pos : set) {
    const NormRect& r = word_at(words, pos).rect;
    heights.push_back(r.y1 - r.y0);
  }
  std::sort(heights.begin(), heights.end(), detail::total_less);
  return heights[heights.size() / 2];
}

std::vector<WordLine> group_words_into_lines(std::span<const OcrWordBox> words,
                                             std::span<const std::size_t> set) {
  const float tolerance = 0.5f * median_word_height(words, set);
  WordSet sorted(set.begin(), set.end());
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
    return detail::total_less(centre_y(words[a].rect), centre_y(words[b].rect));
  });

  std::vector<WordLine> lines;
  // Only the line opened last can be joined; its mean centre drifts as words join it.
  float sum = 0.0f;
  float count = 0.0f;
  for (std::size_t pos : sorted) {
    const float c = centre_y(words[pos].rect);
    if (!lines.empty() && std::fabs(c - sum / count) <= tolerance) {
      lines.back().push_back(pos);
      sum += c;
      count += 1.0f;
    } else {
      lines.push_back({pos});
      sum = c;
      count = 1.0f;
    }
  }
  for (WordLine& line : lines) {
    if (line.size() < 2) continue;
    std::stable_sort(line.begin(), line.end(), [&](std::size_t a, std::size_t b) {
      return detail::total_less(words[a].rect.x0, words[b].rect.x0);
    });
  }
  return lines;
}

WordSet find_words_in_rect(std::span<const OcrWordBox> words, const NormRect& rect) {
  WordSet inside;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const NormRect& r = words[i].rect;
    const float cx = (r.x0 + r.x1) * 0.5f;
    const float cy = centre_y(r);
    if (rect.x0 <= cx && cx <= rect.x1 && rect.y0 <= cy && cy <= rect.y1) inside.push_back(i);
  }
  return inside;
}

std::string words_to_text(std::span<const OcrWordBox> words, std::span<const std::size_t> set) {
  std::string text;
  bool first_line = true;
  for (const WordLine& line : group_words_into_lines(words, set)) {
    if (!first_line) text += '\n';
    first_line = false;
    bool first_word = true;
    for (std::size_t pos : line) {
      if (!first_word) text += ' ';
      first_word = false;
      text += words[pos].text;
    }
  }
  return text;
}

std::vector<NormRect> word_line_boxes(std::span<const OcrWordBox> words,
                                      std::span<const std::size_t> set) {
  std::vector<NormRect> boxes;
  for (const WordLine& line : group_words_into_lines(words, set)) {
    NormRect box = words[line.front()].rect;
    // fmin/fmax keep the running value where a word's coordinate is NaN.
    for (std::size_t k = 1; k < line.size(); ++k) {
      const NormRect& r = words[line[k]].rect;
      box.x0 = std::fmin(box.x0, r.x0);
      box.y0 = std::fmin(box.y0, r.y0);
      box.x1 = std::fmax(box.x1, r.x1);
      box.y1 = std::fmax(box.y1, r.y1);
    }
    boxes.push_back(box);
  }
  return boxes;
}

std::vector<OcrWordBox> split_line_boxes(std::span<const OcrWordBox> boxes) {
  std::vector<OcrWordBox> out;
  out.reserve(boxes.size());
  for (const OcrWordBox& box : boxes) {
    // A word of the line: its bytes and its code points [begin, end) in the line's text.
    struct Piece {
      std::size_t begin_byte, end_byte, begin, end;
    };
    std::vector<Piece> pieces;
    std::size_t offset = 0;
    std::size_t i = 0;
    const std::string& text = box.text;
    while (i < text.size()) {
      const std::size_t at = i;
      const char32_t c = unicode::decode_utf8(text, i);
      const bool blank = c == U' ' || c == U'\t' || c == 0xA0 || c == 0x3000;
      if (!blank) {
        if (pieces.empty() || pieces.back().end != offset) {
          pieces.push_back(Piece{at, i, offset, offset + 1});
        } else {
          pieces.back().end_byte = i;
          pieces.back().end = offset + 1;
        }
      }
      ++offset;
    }
    if (pieces.size() < 2 || offset == 0) {
      out.push_back(box);
      continue;
    }
    // Along the line's longer side: a line of a turned page stands upright.
    const NormRect& r = box.rect;
    const bool across = (r.x1 - r.x0) >= (r.y1 - r.y0);
    const float from = across ? r.x0 : r.y0;
    const float length = across ? r.x1 - r.x0 : r.y1 - r.y0;
    const auto total = static_cast<float>(offset);
    for (const Piece& piece : pieces) {
      NormRect part = r;
      const float a = from + length * static_cast<float>(piece.begin) / total;
      const float b = from + length * static_cast<float>(piece.end) / total;
      if (across) {
        part.x0 = a;
        part.x1 = b;
      } else {
        part.y0 = a;
        part.y1 = b;
      }
      out.push_back(
          OcrWordBox{text.substr(piece.begin_byte, piece.end_byte - piece.begin_byte), part});
    }
  }
  return out;
}

}  // namespace vorn::viewer
