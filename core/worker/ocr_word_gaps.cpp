#include "core/worker/ocr_word_gaps.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::worker {

namespace {

// A word gap is at least this share of the line's picture's height and of its x-height. Letters
// within a word stand at most a sixth of the picture's height and under half an x-height apart
// (a serif "1" beside another digit the widest); word gaps the recogniser ran together measured
// 0.27 and 0.64 and more. Either share alone lets noise or a line whose x-height is misread split
// a word; both together have not.
constexpr float kGapOfHeight = 0.22f;
constexpr float kGapOfXHeight = 0.55f;
// Narrower gaps are pixels of a coarse picture, not gaps one can measure.
constexpr std::uint32_t kMinGapPixels = 3;
// A word gap is also this many times the line's middle gap. A heading set letter-spaced
// ("U N I V E R S I T Y") stands its letters as far apart as a text's words, all alike; only a
// gap wider than most of its line's parts words.
constexpr float kGapOfMiddleGap = 2.0f;
// Rows whose ink reaches this share of the most inked row's make the x-height band.
constexpr float kXBandShare = 0.4f;

// A space goes only between two letters or digits of scripts that space their words, and not
// between two digits. Beside punctuation the gap is the mark's own (a typewriter face's "." and
// ",", a full stop of CJK); CJK's letters are words of the index each, with gaps inside and
// beside some ("一"); and figures are set on one width, so a "1" stands as far from its
// neighbours as words do ("100.0000").
bool may_part(char32_t a, char32_t b) {
  const auto spaced_letter = [](char32_t c) {
    return unicode::is_alphanumeric(c) && !unicode::is_cjk_char(c) &&
           !unicode::is_word_break_script_char(c);
  };
  const auto digit = [](char32_t c) { return unicode::is_numeric(c); };
  return spaced_letter(a) && spaced_letter(b) && !(digit(a) && digit(b));
}

// The middle of the line's gaps by their width in pixels.
float middle_gap(const std::vector<LineInk::Gap>& gaps) {
  std::vector<std::uint32_t> widths;
  for (const LineInk::Gap& g : gaps) widths.push_back(g.pixels);
  std::ranges::nth_element(widths, widths.begin() + widths.size() / 2);
  return static_cast<float>(widths[widths.size() / 2]);
}

}  // namespace

LineInk measure_line_ink(const ocr::RgbImage& line) {
  LineInk ink;
  ink.height = line.height;
  const std::uint32_t w = line.width, h = line.height;
  if (w == 0 || h == 0 || line.pixels.size() < std::size_t{w} * h * 3) return ink;
  // Ink is what is darker than halfway between the picture's darkest and lightest grey.
  std::uint8_t lo = 255, hi = 0;
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
    lo = std::min(lo, line.pixels[i * 3 + 1]);
    hi = std::max(hi, line.pixels[i * 3 + 1]);
  }
  if (hi <= lo) return ink;
  const int threshold = (lo + hi) / 2;
  std::vector<bool> inked(w, false);
  std::vector<std::uint32_t> row_ink(h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = line.pixels.data() + std::size_t{y} * w * 3;
    for (std::uint32_t x = 0; x < w; ++x) {
      if (row[x * 3 + 1] < threshold) {
        inked[x] = true;
        ++row_ink[y];
      }
    }
  }
  const std::uint32_t most = *std::ranges::max_element(row_ink);
  for (const std::uint32_t r : row_ink) {
    if (static_cast<float>(r) >= kXBandShare * static_cast<float>(most)) ++ink.x_height;
  }
  const auto first = std::ranges::find(inked, true);
  if (first == inked.end()) return ink;
  std::uint32_t x = static_cast<std::uint32_t>(first - inked.begin());
  while (x < w) {
    if (inked[x]) {
      ++x;
      continue;
    }
    std::uint32_t end = x;
    while (end < w && !inked[end]) ++end;
    if (end == w) break;  // the blank after the last ink is no gap
    ink.gaps.push_back({static_cast<float>(x) / static_cast<float>(w),
                        static_cast<float>(end) / static_cast<float>(w), end - x});
    x = end;
  }
  return ink;
}

void space_wide_gaps(ocr_rec::RecognizedLine& line, const LineInk& ink) {
  const auto height = static_cast<float>(ink.height);
  const auto x_height = static_cast<float>(ink.x_height);
  if (ink.x_height == 0 || ink.gaps.empty()) return;
  const float typical = middle_gap(ink.gaps);
  const auto wide = [&](const LineInk::Gap& g) {
    const auto px = static_cast<float>(g.pixels);
    return g.pixels >= kMinGapPixels && px >= kGapOfHeight * height &&
           px >= kGapOfXHeight * x_height && px >= kGapOfMiddleGap * typical;
  };
  if (std::ranges::none_of(ink.gaps, wide)) return;
  std::vector<char32_t> chars;
  for (std::size_t i = 0; i < line.text.size();)
    chars.push_back(unicode::decode_utf8(line.text, i));
  if (chars.size() != line.chars.size() || chars.size() < 2) return;
  const auto middle_of = [](float x0, float x1) { return (x0 + x1) / 2; };
  // A gap parts one pair of words. The recogniser places a character a step or so off its ink,
  // so a space it read may stand beside the gap it stands for ("wil|l be"): the gap nearest each
  // space it read is that space's, and gives no second one.
  std::vector<bool> taken(ink.gaps.size(), false);
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (!unicode::is_white_space(chars[k])) continue;
    const float at = middle_of(line.chars[k].x0, line.chars[k].x1);
    const auto nearest = std::ranges::min_element(ink.gaps, {}, [&](const LineInk::Gap& g) {
      return std::abs(middle_of(g.x0, g.x1) - at);
    });
    taken[static_cast<std::size_t>(nearest - ink.gaps.begin())] = true;
  }
  std::string text;
  std::vector<ocr_rec::CharSpan> spans;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (k > 0 && may_part(chars[k - 1], chars[k])) {
      const float left = middle_of(line.chars[k - 1].x0, line.chars[k - 1].x1);
      const float right = middle_of(line.chars[k].x0, line.chars[k].x1);
      for (std::size_t g = 0; g < ink.gaps.size(); ++g) {
        const LineInk::Gap& gap = ink.gaps[g];
        const float middle = middle_of(gap.x0, gap.x1);
        if (taken[g] || middle <= left || middle >= right || !wide(gap)) continue;
        taken[g] = true;
        text.push_back(' ');
        spans.push_back({gap.x0, gap.x1});
        break;
      }
    }
    unicode::append_utf8(text, chars[k]);
    spans.push_back(line.chars[k]);
  }
  line.text = std::move(text);
  line.chars = std::move(spans);
}

}  // namespace vorn::worker
