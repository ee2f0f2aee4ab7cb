// Blocks drawn apart from the text around them (a word processor's text box, drawn before or
// after the body that runs around it): found in the order the page draws its words and laid out
// as stories of their own.
#include "core/page_layout/stories.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

#include "core/unicode/unicode.h"

namespace vorn::page_layout {

namespace {

// Lines drawn one after the other, each just below the one before and within the block's
// width, are one block; a block's lines stand at most this many median word heights apart.
constexpr float kBlockLineGap = 2.0f;
// Text within this many median word heights above or below a block stands over or under it.
constexpr float kAsideReach = 2.5f;
// A page drawn in so many pieces follows no order that could set a block apart.
constexpr std::size_t kMaxDrawnBlocks = 200;
// Body text wraps round a box when its lines above or below the box run across this share of the
// box's width at least (a formula's number beside it, with a letter above it, does not).
constexpr float kWrapCover = 0.8f;
// A space between two words of a line is at most this many median word heights wide.
constexpr float kWordSpace = 0.5f;
// A bullet stands at most this many median word heights left of its item's text.
constexpr float kBulletGap = 3.0f;

// A stretch of the word list, in the order the page draws its words, that a reader reads as one
// piece of text: its lines follow each other down the page.
struct DrawnBlock {
  std::size_t first = 0, last = 0;  // positions, both included
  NormRect extent;
};

// Whether a word holds no letter or digit: a list's bullet or dash, no text.
bool only_marks(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (unicode::is_alphanumeric(unicode::decode_utf8(text, at))) return false;
  }
  return true;
}

// Whether the mark at `i` is the bullet of a line of `block`, drawn after the line's text (a
// browser draws a bullet that the page's style places after its item): level with one of the
// block's lines and just left of its start. The search looks this many words back.
constexpr std::size_t kBulletReach = 500;
bool bullet_of_block(std::span<const OcrWordBox> words, std::span<const OcrWordBox> boxes,
                     const DrawnBlock& block, std::size_t i, float m) {
  const NormRect& r = boxes[i].rect;
  const float centre = (r.y0 + r.y1) * 0.5f;
  if (!only_marks(words[i].text) || !(centre >= block.extent.y0 && centre <= block.extent.y1)) {
    return false;
  }
  const std::size_t from = block.last - std::min(block.last - block.first, kBulletReach);
  for (std::size_t k = block.last + 1; k-- > from;) {
    const NormRect& w = boxes[k].rect;
    const float gap = w.x0 - r.x1;
    if (shares_extent(r.y0, r.y1, w.y0, w.y1) && gap >= 0.0f && gap <= kBulletGap * m &&
        !only_marks(words[k].text)) {
      return true;
    }
  }
  return false;
}

std::vector<DrawnBlock> drawn_blocks(std::span<const OcrWordBox> words,
                                     std::span<const OcrWordBox> boxes, float m) {
  std::vector<DrawnBlock> blocks;
  NormRect line;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const NormRect& r = boxes[i].rect;
    if (!blocks.empty()) {
      DrawnBlock& block = blocks.back();
      const NormRect& before = boxes[i - 1].rect;
      const bool along = shares_extent(before.y0, before.y1, r.y0, r.y1) && r.x0 >= before.x0;
      const bool next_line = r.y0 > line.y0 && r.y0 - line.y1 <= kBlockLineGap * m &&
                             r.x0 <= block.extent.x1 && r.x1 >= block.extent.x0;
      if (along || next_line) {
        if (along) {
          widen(line, r);
        } else {
          line = r;
        }
        widen(block.extent, r);
        block.last = i;
        continue;
      }
      // The drawing goes on below the line the block's text ended with.
      if (bullet_of_block(words, boxes, block, i, m)) {
        widen(block.extent, r);
        block.last = i;
        continue;
      }
    }
    blocks.push_back(DrawnBlock{i, i, r});
    line = r;
  }
  return blocks;
}

// The share of the width of `box` that the intervals (within it) cover.
float covered_share(std::vector<std::pair<float, float>> intervals, const NormRect& box) {
  const float width = box.x1 - box.x0;
  if (!(width > 0.0f)) return 0.0f;
  std::ranges::sort(intervals);
  float covered = 0.0f, reached = box.x0;
  for (const auto& [lo, hi] : intervals) {
    const float from = std::fmax(lo, reached);
    if (hi > from) covered += hi - from;
    reached = std::fmax(reached, hi);
  }
  return covered / width;
}

// Whether `block` (of `blocks`) is drawn apart from the text around it: text stands level with it
// on its left or right, and all of the text around it is drawn before the block, or all of it
// after, not partly before and partly after as the lines of a page drawn in reading order are;
// and the block stands inside that text: text stands just above and just below it too, or one
// block of text at least twice its size runs beside it and, just above or below it, across its
// whole width and on into the text beside it (the body wrapping round a box at its top or
// bottom). A
// footnote or a column's last lines are never apart, nor is the next column beside a column.
bool drawn_apart(std::span<const OcrWordBox> boxes, std::span<const DrawnBlock> blocks,
                 std::size_t at, float m) {
  const DrawnBlock& block = blocks[at];
  const float reach = kAsideReach * m;
  const NormRect& b = block.extent;
  bool beside = false, above = false, below = false, before = false, after = false;
  // Per block around it: the nearest edges of its text beside the block on the left and on the
  // right, its text just above or below the block (`band`, across it or not) and the parts of
  // that text within the block's width.
  struct Around {
    float left = -std::numeric_limits<float>::infinity();
    float right = std::numeric_limits<float>::infinity();
    std::vector<std::pair<float, float>> band, across;
  };
  std::vector<Around> around(blocks.size());
  std::size_t k = 0;  // the block of word i
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    while (i > blocks[k].last) ++k;
    if (k == at) continue;
    const NormRect& r = boxes[i].rect;
    const float centre = (r.y0 + r.y1) * 0.5f;
    const bool level = centre >= b.y0 && centre <= b.y1;
    const bool across = r.x0 < b.x1 && r.x1 > b.x0;
    const bool in_band =
        (centre < b.y0 && b.y0 - r.y1 <= reach) || (centre > b.y1 && r.y0 - b.y1 <= reach);
    const bool is_beside = level && !across;
    const bool is_above = across && centre < b.y0 && b.y0 - r.y1 <= reach;
    const bool is_below = across && centre > b.y1 && r.y0 - b.y1 <= reach;
    const bool overlaps = across && level;
    Around& a = around[k];
    if (in_band) a.band.emplace_back(r.x0, r.x1);
    if (!is_beside && !is_above && !is_below && !overlaps) continue;
    beside = beside || is_beside;
    above = above || is_above;
    below = below || is_below;
    if (is_beside && r.x1 <= b.x0) a.left = std::fmax(a.left, r.x1);
    if (is_beside && r.x0 >= b.x1) a.right = std::fmin(a.right, r.x0);
    if (is_above || is_below) a.across.emplace_back(std::fmax(r.x0, b.x0), std::fmin(r.x1, b.x1));
    (i < block.first ? before : after) = true;
    if (before && after) return false;
  }
  if (!beside) return false;
  if (above && below) return true;
  // Text just above or below the block runs on over the middle of the space between the block
  // and the text beside it: one line across both, as the body wrapping round a box runs on below
  // it, not a column's last lines beside a note in its margin.
  auto runs_on = [&](const std::vector<std::pair<float, float>>& band, float x) {
    return std::ranges::any_of(band, [&](const auto& w) {
      return w.first - kWordSpace * m <= x && x <= w.second + kWordSpace * m;
    });
  };
  // The body wrapping round a box stands next to it: a block whose text beside the box has
  // other text between them (the first of three columns beside the third) does not wrap it.
  float nearest_left = -std::numeric_limits<float>::infinity();
  float nearest_right = std::numeric_limits<float>::infinity();
  for (const Around& a : around) {
    nearest_left = std::fmax(nearest_left, a.left);
    nearest_right = std::fmin(nearest_right, a.right);
  }
  const std::size_t size = block.last - block.first + 1;
  for (std::size_t j = 0; j < blocks.size(); ++j) {
    const Around& a = around[j];
    const std::size_t words = blocks[j].last - blocks[j].first + 1;
    const bool wraps = (std::isfinite(a.left) && a.left >= nearest_left &&
                        runs_on(a.band, (a.left + b.x0) * 0.5f)) ||
                       (std::isfinite(a.right) && a.right <= nearest_right &&
                        runs_on(a.band, (b.x1 + a.right) * 0.5f));
    if (wraps && words >= 2 * size && covered_share(a.across, b) >= kWrapCover) return true;
  }
  return false;
}

// Whether a block's words hold no letter or digit: a list's bullets or dashes, no text.
bool only_marks(std::span<const OcrWordBox> words, const DrawnBlock& block) {
  for (std::size_t i = block.first; i <= block.last; ++i) {
    if (!only_marks(words[i].text)) return false;
  }
  return true;
}

}  // namespace

PartLayout lay_out_part(std::span<const OcrWordBox> words, bool vertical) {
  PartLayout part;
  const Orientation o = orientation_of(words, vertical);
  std::vector<std::vector<std::size_t>> asides;
  if (!vertical && words.size() >= 2) {
    std::vector<OcrWordBox> turned;
    std::span<const OcrWordBox> boxes = words;
    if (o.turn != TextTurn::upright || o.mirrored) {
      turned = layout_boxes(words, o);
      boxes = turned;
    }
    std::vector<std::size_t> all(words.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    const float m = median_word_height(boxes, all);
    const std::vector<DrawnBlock> blocks = drawn_blocks(words, boxes, m);
    if (blocks.size() >= 2 && blocks.size() <= kMaxDrawnBlocks) {
      for (std::size_t k = 0; k < blocks.size(); ++k) {
        const DrawnBlock& block = blocks[k];
        // The body is the larger part of the page; a list's bullets drawn apart from its items
        // stand on the items' lines.
        const std::size_t size = block.last - block.first + 1;
        if (2 * size >= words.size() || only_marks(words, block) ||
            !drawn_apart(boxes, blocks, k, m)) {
          continue;
        }
        std::vector<std::size_t> aside(size);
        std::iota(aside.begin(), aside.end(), block.first);
        asides.push_back(std::move(aside));
      }
    }
  }
  if (asides.empty()) {
    part.layouts.push_back(layout_page(words, o));
    return part;
  }
  part.story_of.assign(words.size(), 0);
  part.local_of.assign(words.size(), 0);
  for (std::size_t k = 0; k < asides.size(); ++k) {
    for (std::size_t pos : asides[k]) part.story_of[pos] = k + 1;
  }
  part.stories.resize(asides.size() + 1);
  for (std::size_t k = 1; k < part.stories.size(); ++k) part.stories[k].aside = true;
  for (std::size_t pos = 0; pos < words.size(); ++pos) {
    Story& story = part.stories[part.story_of[pos]];
    part.local_of[pos] = story.positions.size();
    story.positions.push_back(pos);
    story.words.push_back(words[pos]);
  }
  for (const Story& story : part.stories) part.layouts.push_back(layout_page(story.words, o));
  return part;
}

}  // namespace vorn::page_layout
