// Two pages printed side by side on one sheet, found by the band between them that no word
// crosses and by their lines, which do not line up across it.
#include "core/page_layout/sheet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace vorn::page_layout {

namespace {

// The band between the pages: at least this many median word heights wide, its middle within
// this far of the sheet's middle.
constexpr float kMinBand = 3.0f;
constexpr float kMiddleSlack = 0.1f;
// Each page holds at least this many words and runs down at least this share of the text's
// height.
constexpr std::size_t kMinPageWords = 10;
constexpr float kMinPageHeight = 0.4f;
// Lines of the two pages that stand within this many word heights of each other line up; where
// at least this share of the shorter page's lines line up, the sheet is one page of two columns
// or a table.
constexpr float kLevel = 0.25f;
constexpr float kLinedUpShare = 0.5f;

// The vertical middles of the lines that `side`'s words make, top to bottom.
std::vector<float> line_middles(std::span<const OcrWordBox> words, const WordSet& side) {
  std::vector<float> middles;
  for (const WordLine& line : group_words_into_lines(words, side)) {
    float sum = 0.0f;
    for (std::size_t pos : line) sum += (words[pos].rect.y0 + words[pos].rect.y1) * 0.5f;
    middles.push_back(sum / static_cast<float>(line.size()));
  }
  std::ranges::sort(middles, detail::total_less);
  return middles;
}

}  // namespace

std::vector<WritingPart> pages_of_sheet(std::span<const OcrWordBox> words) {
  if (words.size() < 2 * kMinPageWords || text_turn(words) != TextTurn::upright) return {};
  WordSet all(words.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const float m = median_word_height(words, all);
  if (!(m > 0.0f)) return {};
  // The widest stretch across the sheet's middle that no word covers.
  struct Span {
    float x0, x1;
  };
  std::vector<Span> spans;
  spans.reserve(words.size());
  float top = words.front().rect.y0, bottom = words.front().rect.y1;
  for (const OcrWordBox& w : words) {
    if (!std::isfinite(w.rect.x0) || !std::isfinite(w.rect.x1) || !std::isfinite(w.rect.y0) ||
        !std::isfinite(w.rect.y1)) {
      return {};
    }
    spans.push_back({w.rect.x0, w.rect.x1});
    top = std::fmin(top, w.rect.y0);
    bottom = std::fmax(bottom, w.rect.y1);
  }
  std::ranges::sort(spans, {}, &Span::x0);
  float reach = spans.front().x1;
  float best_width = 0.0f, cut = 0.0f;
  for (std::size_t k = 1; k < spans.size(); ++k) {
    const float gap = spans[k].x0 - reach;
    const float middle = (reach + spans[k].x0) * 0.5f;
    if (gap > best_width && std::fabs(middle - 0.5f) <= kMiddleSlack) {
      best_width = gap;
      cut = middle;
    }
    reach = std::fmax(reach, spans[k].x1);
  }
  if (best_width < kMinBand * m) return {};
  WordSet left, right;
  for (std::size_t i = 0; i < words.size(); ++i) {
    ((words[i].rect.x1 <= cut) ? left : right).push_back(i);
  }
  if (left.size() < kMinPageWords || right.size() < kMinPageWords) return {};
  auto height = [&](const WordSet& side) {
    float t = words[side.front()].rect.y0, b = words[side.front()].rect.y1;
    for (std::size_t pos : side) {
      t = std::fmin(t, words[pos].rect.y0);
      b = std::fmax(b, words[pos].rect.y1);
    }
    return b - t;
  };
  if (height(left) < kMinPageHeight * (bottom - top) ||
      height(right) < kMinPageHeight * (bottom - top)) {
    return {};
  }
  const std::vector<float> a = line_middles(words, left), b = line_middles(words, right);
  const std::vector<float>& fewer = a.size() <= b.size() ? a : b;
  const std::vector<float>& more = a.size() <= b.size() ? b : a;
  std::size_t level = 0;
  for (float y : fewer) {
    const auto at = std::ranges::lower_bound(more, y - kLevel * m, detail::total_less);
    if (at != more.end() && *at <= y + kLevel * m) ++level;
  }
  if (static_cast<float>(level) >= kLinedUpShare * static_cast<float>(fewer.size())) return {};
  std::vector<WritingPart> pages(2);
  for (std::size_t page = 0; page < 2; ++page) {
    for (std::size_t pos : page == 0 ? left : right) {
      pages[page].positions.push_back(pos);
      pages[page].words.push_back(words[pos]);
    }
  }
  return pages;
}

}  // namespace vorn::page_layout
