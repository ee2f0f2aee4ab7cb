// Where one word of a line ends and the next begins: the gaps between neighbouring glyphs
// judged against the line's own letter spacing, font by font, with leaders (dots or rules
// repeated to a page number) apart from the letters, CJK text by its own rule; and the space put
// between two words where the page draws none.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/pdf/reading_order_internal.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf::reading {

namespace {

// Word gaps, in font sizes, judged against the line's own letter spacing: the gap below which
// this share of the gaps of one font on the line lie (most gaps are inside words). A gap wider
// than that spacing by kWordGap parts two words: a Latin word space is a fifth of a size or more,
// kerning and the small glue of a URL stay below a seventh; Arabic words stand a sixth of a size
// apart, so a gap beside a right-to-left letter parts at a tenth (their letters join with no
// gap at all).
constexpr float kSpacingQuantile = 0.3f;
constexpr float kWordGap = 0.15f;
constexpr float kRightToLeftWordGap = 0.1f;
// A font's spacing is read from its own gaps once it has this many on the line, else from the
// line's.
constexpr std::size_t kMinFontGaps = 3;
// Glyph boxes wider than the glyphs' advances overlap their neighbours, so a font's spacing can
// be below nothing; it is not taken as lower than this.
constexpr float kMinSpacing = -0.35f;
// A line without drawn spaces is set by positioning alone (TeX): letter spacing there stays
// within a quarter size (soul's \so), so a line of single letters set wider apart still has its
// words.
constexpr float kMaxSpacingWithoutSpaces = 0.25f;
// A glyph this far behind the one before it starts a new word (text drawn out of order).
constexpr float kBackwardsGap = -0.5f;
// CJK glyphs run together unless they stand this far apart.
constexpr float kCjkWordGap = 1.0f;
// A drawn space whose neighbours stand at most this far apart (in font sizes) has no width.
constexpr float kZeroWidthSpaceGap = 0.05f;

// CJK letters and the punctuation of CJK text (its symbols block, fullwidth and vertical forms).
bool is_cjk_like(char32_t c) {
  return unicode::is_cjk_char(c) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE10 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF65);
}

float spacing_of(std::vector<float> gaps, float low, float high) {
  const auto at = static_cast<std::ptrdiff_t>(kSpacingQuantile * static_cast<float>(gaps.size()));
  std::nth_element(gaps.begin(), gaps.begin() + at, gaps.end());
  return std::clamp(gaps[static_cast<std::size_t>(at)], low, high);
}

// What a gap's spacing is judged against: the gaps of the same font, and among them a leader's
// (dots or rules repeated to a page number, set far wider than the letters) apart from the rest.
struct GapKind {
  std::uint32_t font = 0;
  bool leader = false;
  bool operator==(const GapKind&) const = default;
};

GapKind gap_kind(const TextChar& a, const TextChar& b) {
  return {a.font, a.code == b.code && !unicode::is_alphanumeric(a.code)};
}

struct GapKindHash {
  std::size_t operator()(const GapKind& k) const {
    return std::hash<std::uint64_t>()((std::uint64_t{k.font} << 1) | (k.leader ? 1u : 0u));
  }
};

// The gaps, in font sizes, from which two glyphs of one line stand in different words: judged
// against the gaps of their kind on the line, so that letter-spaced text keeps its words, a font
// whose boxes overlap still has them, a dot leader does not hide the word gaps beside it, and
// Arabic, whose words stand closer than Latin ones, has them too.
class WordGaps {
 public:
  WordGaps(const std::vector<std::pair<GapKind, float>>& gaps, bool drawn_spaces) {
    const float high = drawn_spaces ? std::numeric_limits<float>::max() : kMaxSpacingWithoutSpaces;
    std::vector<float> all;
    std::unordered_map<GapKind, std::vector<float>, GapKindHash> by_kind;
    for (const auto& [kind, gap] : gaps) {
      if (!kind.leader) all.push_back(gap);
      by_kind[kind].push_back(gap);
    }
    if (!all.empty()) line_spacing_ = spacing_of(std::move(all), 0.0f, high);
    for (auto& [kind, kind_gaps] : by_kind) {
      if (kind_gaps.size() >= kMinFontGaps) {
        spacing_[kind] = spacing_of(std::move(kind_gaps), kMinSpacing, high);
      }
    }
  }
  // `right_to_left`: the gap has a right-to-left letter on one side.
  float threshold(const GapKind& kind, bool right_to_left) const {
    const auto found = spacing_.find(kind);
    return (found == spacing_.end() ? line_spacing_ : found->second) +
           (right_to_left ? kRightToLeftWordGap : kWordGap);
  }

 private:
  float line_spacing_ = 0.0f;
  std::unordered_map<GapKind, float, GapKindHash> spacing_;
};

}  // namespace

std::vector<char> word_breaks(const std::vector<Glyph>& g, const std::vector<std::size_t>& visual,
                              bool drawn_spaces) {
  // Word breaks between neighbours on the line. Between CJK letters and punctuation marks only a
  // wide gap parts words: CJK text has no spaces, and its punctuation stands apart by design.
  auto cjk_pair = [](const Glyph& a, const Glyph& b) {
    return is_cjk_like(a.c.code) && is_cjk_like(b.c.code);
  };
  std::vector<std::pair<GapKind, float>> gaps;
  for (std::size_t k = 0; k + 1 < visual.size(); ++k) {
    const Glyph& a = g[visual[k]];
    const Glyph& b = g[visual[k + 1]];
    // A gap beside a CJK letter is set by design, not by the line's spacing.
    if (a.space || b.space || is_cjk_like(a.c.code) || is_cjk_like(b.c.code)) continue;
    const float gap = (b.u0 - a.u1) / std::max(a.size, b.size);
    if (std::isfinite(gap) && gap >= kBackwardsGap) gaps.emplace_back(gap_kind(a.c, b.c), gap);
  }
  const WordGaps word_gaps(gaps, drawn_spaces);
  std::vector<char> break_after(visual.size(), 0);
  for (std::size_t k = 0; k + 1 < visual.size(); ++k) {
    const Glyph& a = g[visual[k]];
    const Glyph& b = g[visual[k + 1]];
    if (a.space || b.space) continue;
    const float gap = (b.u0 - a.u1) / std::max(a.size, b.size);
    if (!std::isfinite(gap)) continue;
    const bool right_to_left = is_right_to_left(a.c.code) || is_right_to_left(b.c.code);
    break_after[k] =
        cjk_pair(a, b)
            ? gap > kCjkWordGap
            : (gap > word_gaps.threshold(gap_kind(a.c, b.c), right_to_left) || gap < kBackwardsGap);
  }
  return break_after;
}

// XeTeX draws a Persian half-space (the zero-width non-joiner), and the marks that keep the
// parts of a right-to-left section number ("۶.۱.۴") in their order, as a space glyph that the
// next glyph is drawn over, where a word space leaves a sixth of a size between the words.
void read_zero_width_spaces(std::vector<Glyph>& g) {
  auto neighbour = [&](std::size_t from, std::ptrdiff_t step) -> const Glyph* {
    for (auto j = static_cast<std::ptrdiff_t>(from) + step;
         j >= 0 && j < static_cast<std::ptrdiff_t>(g.size()); j += step) {
      const Glyph& x = g[static_cast<std::size_t>(j)];
      if (x.takes_room()) return x.space ? nullptr : &x;
    }
    return nullptr;
  };
  // A joiner drawn as itself (LuaTeX's) takes no room of its own either.
  for (Glyph& x : g) {
    if (x.c.code == 0x200C || x.c.code == 0x200D) x.mark = true;
  }
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (!g[i].space || !g[i].takes_room()) continue;
    const Glyph* a = neighbour(i, -1);
    const Glyph* b = neighbour(i, 1);
    if (!a || !b || is_left_to_right(a->c.code) || is_left_to_right(b->c.code)) continue;
    // Drawn in either direction: the gap between them is the larger of the two differences.
    const float apart = std::max(b->u0 - a->u1, a->u0 - b->u1) / std::max(a->size, b->size);
    if (!(apart <= kZeroWidthSpaceGap)) continue;
    const bool letters = is_right_to_left(a->c.code) && is_right_to_left(b->c.code) &&
                         unicode::is_alphabetic(a->c.code) && unicode::is_alphabetic(b->c.code);
    g[i].space = false;
    g[i].mark = true;
    g[i].hidden = !letters;
    // A right-to-left mark keeps the glyphs apart for the bidirectional order as the space did.
    g[i].c.code = letters ? 0x200C : 0x200F;
  }
}

// One space between two words, at the middle of the gap between them.
TextChar space_between(const Glyph& a, const Glyph& b) {
  TextChar s = a.c;
  s.code = U' ';
  s.starts_line = false;
  s.starts_piece = false;
  auto middle = [](const Rect& p, const Rect& q) {
    const float px = (p.x0 + p.x1) * 0.5f, py = (p.y0 + p.y1) * 0.5f;
    const float qx = (q.x0 + q.x1) * 0.5f, qy = (q.y0 + q.y1) * 0.5f;
    return Rect{std::min(px, qx), std::min(py, qy), std::max(px, qx), std::max(py, qy)};
  };
  s.box = middle(a.c.box, b.c.box);
  s.user_box = middle(a.c.user_box, b.c.user_box);
  return s;
}

}  // namespace vorn::pdf::reading
