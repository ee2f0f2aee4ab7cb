// Where one word of a line ends and the next begins: the gaps between neighbouring glyphs, along
// the baseline where the pen moves, judged against the letter spacing of the font before them
// and of the word they stand in, with leaders (dots or rules repeated to a page number) apart
// from the letters, Chinese and Japanese text by its own rule; and the space put between two
// words where the page draws none.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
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
// than that spacing by kWordGap parts two words: a Latin word space is a fifth of a size or more
// (TeX shrinks it to 0.22 at most), kerning and the small glue of a URL stay below a seventh;
// Arabic words stand a sixth of a size apart, so a gap beside a right-to-left letter parts at a
// tenth (their letters join with no gap at all).
constexpr float kSpacingQuantile = 0.3f;
constexpr float kWordGap = 1.0f / 7.0f;
constexpr float kRightToLeftWordGap = 0.1f;
// A font's spacing is read from the gaps between its own glyphs once it has this many on the
// line, else from the line's; the line's from the gaps inside its fonts once there are this
// many.
constexpr std::size_t kMinFontGaps = 3;
constexpr std::size_t kMinLineGaps = 2;
// Tight tracking sets a font's glyphs closer than their advances, so its spacing can be below
// nothing; it is not taken as lower than this.
constexpr float kMinSpacing = -0.35f;
// A line without drawn spaces is set by positioning alone (TeX): letter spacing there stays
// within a quarter size (soul's \so), so a line of single letters set wider apart still has its
// words.
constexpr float kMaxSpacingWithoutSpaces = 0.25f;
// Where a line draws its spaces, a word's own letter spacing is read beside them (see
// `spacing_before_spaces`); wider than this it is no spacing but a glyph placed apart. The gaps
// of a letter-spaced word differ by kAlikeGaps at most.
constexpr float kMaxSpacingBeforeSpace = 1.0f;
constexpr float kAlikeGaps = 0.05f;
// A glyph this far behind the one before it starts a new word (text drawn out of order).
constexpr float kBackwardsGap = -0.5f;
// CJK glyphs run together unless they stand this far apart.
constexpr float kCjkWordGap = 1.0f;
// A drawn space whose neighbours stand at most this far apart (in font sizes) has no width,
// unless they stand apart by this share of its own advance.
constexpr float kZeroWidthSpaceGap = 0.05f;
constexpr float kSpaceMovedPen = 0.5f;

bool is_hangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
         (c >= 0xFFA0 && c <= 0xFFDC);
}

// Chinese and Japanese letters and the punctuation of CJK text (its symbols block, fullwidth and
// vertical forms): text without word spaces. Korean has them, so Hangul is read as other
// letters are.
bool is_cjk_like(char32_t c) {
  if (is_hangul(c)) return false;
  return unicode::is_cjk_char(c) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE10 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF65);
}

// The gap between two neighbours on a line, in font sizes: from where the pen leaves the first
// to where the second starts.
float gap_between(const Glyph& a, const Glyph& b) {
  return (b.pen0 - a.pen1) / std::max(a.size, b.size);
}

// Glyphs stand closer than nothing where most of their gaps do (tight tracking), not where a
// kern or two does: below nothing, the spacing is not taken as lower than the median gap.
float spacing_of(std::vector<float> gaps, float low, float high) {
  const auto at = static_cast<std::ptrdiff_t>(kSpacingQuantile * static_cast<float>(gaps.size()));
  std::nth_element(gaps.begin(), gaps.begin() + at, gaps.end());
  float spacing = gaps[static_cast<std::size_t>(at)];
  if (spacing < 0.0f) {
    const auto middle = static_cast<std::ptrdiff_t>(gaps.size() / 2);
    std::nth_element(gaps.begin(), gaps.begin() + middle, gaps.end());
    spacing = std::max(spacing, std::min(gaps[static_cast<std::size_t>(middle)], 0.0f));
  }
  return std::clamp(spacing, low, high);
}

// What a gap's spacing is judged against: the gaps between glyphs of one font, and among them
// a leader's (dots or rules repeated to a page number, set far wider than the letters) apart
// from the rest.
struct GapKind {
  std::uint32_t font = 0;
  bool leader = false;
  bool operator==(const GapKind&) const = default;
};

bool is_leader(const TextChar& a, const TextChar& b) {
  return a.code == b.code && !unicode::is_alphanumeric(a.code);
}

struct GapKindHash {
  std::size_t operator()(const GapKind& k) const {
    return std::hash<std::uint64_t>()((std::uint64_t{k.font} << 1) | (k.leader ? 1u : 0u));
  }
};

// One gap between neighbours on a line, in font sizes.
struct Gap {
  GapKind kind;  // of the glyph before it
  float size = 0;
  bool inside_font_text = false;  // both glyphs are letters or digits of one font
};

// The gaps, in font sizes, from which two glyphs of one line stand in different words: judged
// against the gaps of their kind on the line, so that letter-spaced text keeps its words, a
// tightly tracked font still has them, a dot leader does not hide the word gaps beside it, and
// Arabic, whose words stand closer than Latin ones, has them too. Spacing is read from the gaps
// between letters and digits of one font: a gap where the font changes is as often a word space
// (a comma before a typewriter word, a digit or a symbol of a formula before a word) as not, and
// a punctuation mark stands apart by its own design (the thin space after a comma in a formula,
// before a colon in French). Only a line with fewer than two such gaps has its spacing read from
// all of them; a leader's, from the leader's gaps.
class WordGaps {
 public:
  WordGaps(const std::vector<Gap>& gaps, bool drawn_spaces) {
    const float high = drawn_spaces ? std::numeric_limits<float>::max() : kMaxSpacingWithoutSpaces;
    std::vector<float> line, inside_fonts;
    std::unordered_map<GapKind, std::vector<float>, GapKindHash> by_kind;
    for (const Gap& gap : gaps) {
      if (gap.kind.leader) {
        by_kind[gap.kind].push_back(gap.size);
        continue;
      }
      line.push_back(gap.size);
      if (!gap.inside_font_text) continue;
      inside_fonts.push_back(gap.size);
      by_kind[gap.kind].push_back(gap.size);
    }
    if (inside_fonts.size() >= kMinLineGaps) line = std::move(inside_fonts);
    if (!line.empty()) line_spacing_ = spacing_of(std::move(line), 0.0f, high);
    for (auto& [kind, kind_gaps] : by_kind) {
      if (kind_gaps.size() >= kMinFontGaps) {
        spacing_[kind] = spacing_of(std::move(kind_gaps), kMinSpacing, high);
      }
    }
  }
  // The letter spacing a gap between `a` and `b` is judged against: that of the font before it,
  // as a file adds its spacing after each glyph of that font. Where the font changes, the gap is
  // the spacing of the one and a word space or none before the other.
  float spacing(const TextChar& a, const TextChar& b) const {
    return spacing_for({a.font, is_leader(a, b)});
  }

 private:
  float spacing_for(const GapKind& kind) const {
    const auto found = spacing_.find(kind);
    return found == spacing_.end() ? line_spacing_ : found->second;
  }

  float line_spacing_ = 0.0f;
  std::unordered_map<GapKind, float, GapKindHash> spacing_;
};

// The narrowest and the widest gap between the glyphs visual[start, end); none when fewer than
// two glyphs.
std::optional<std::pair<float, float>> gaps_within(const std::vector<Glyph>& g,
                                                   const std::vector<std::size_t>& visual,
                                                   std::size_t start, std::size_t end) {
  if (end < start + 2) return std::nullopt;
  std::pair<float, float> range{std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::lowest()};
  for (std::size_t k = start; k + 1 < end; ++k) {
    const float gap = gap_between(g[visual[k]], g[visual[k + 1]]);
    if (!std::isfinite(gap)) return std::nullopt;
    range.first = std::min(range.first, gap), range.second = std::max(range.second, gap);
  }
  return range;
}

// Per place in `visual`, the letter spacing its word is set with where the line draws its
// spaces. The line's own spacing may not show it: a few letter-spaced words among ordinary ones
// (the start of a wrapped line) are a stretch of the line, and they are words all the same. A
// word processor's character spacing goes after every glyph, so a word set with it stands as
// far from the space after it as its letters stand apart, or farther where the line is
// justified; its narrowest gap is then its spacing. A space drawn at the end of the word gap
// (as pdfTeX draws its own) stands far from the word too, but an ordinary word's narrowest gap
// is none. The line's last word, with no space after it, shows its spacing by its own gaps when
// there are two or more and all alike, else it is set as the word before it.
std::vector<float> spacing_before_spaces(const std::vector<Glyph>& g,
                                         const std::vector<std::size_t>& visual) {
  constexpr float kNone = -std::numeric_limits<float>::infinity();
  std::vector<float> spacing(visual.size(), kNone);
  float previous = kNone;
  for (std::size_t start = 0; start < visual.size();) {
    std::size_t end = start;
    while (end < visual.size() && !g[visual[end]].space) ++end;
    const auto inside = gaps_within(g, visual, start, end);
    float word = previous;
    if (end > start && end < visual.size()) {
      word = gap_between(g[visual[end - 1]], g[visual[end]]);
    } else if (inside && end >= start + 3 && inside->second - inside->first <= kAlikeGaps) {
      word = inside->first;
    }
    if (inside) word = std::min(word, inside->first);
    if (!std::isfinite(word) || word > kMaxSpacingBeforeSpace) word = kNone;
    std::fill(spacing.begin() + static_cast<std::ptrdiff_t>(start),
              spacing.begin() + static_cast<std::ptrdiff_t>(end), word);
    if (end > start) previous = word;
    start = end;
    while (start < visual.size() && g[visual[start]].space) ++start;
  }
  return spacing;
}

}  // namespace

std::vector<char> word_breaks(const std::vector<Glyph>& g, const std::vector<std::size_t>& visual,
                              bool drawn_spaces) {
  // Word breaks between neighbours on the line. Between CJK letters and punctuation marks only a
  // wide gap parts words: CJK text has no spaces, and its punctuation stands apart by design.
  auto cjk_pair = [](const Glyph& a, const Glyph& b) {
    return is_cjk_like(a.c.code) && is_cjk_like(b.c.code);
  };
  std::vector<Gap> gaps;
  for (std::size_t k = 0; k + 1 < visual.size(); ++k) {
    const Glyph& a = g[visual[k]];
    const Glyph& b = g[visual[k + 1]];
    // A gap beside a CJK letter is set by design, not by the line's spacing.
    if (a.space || b.space || is_cjk_like(a.c.code) || is_cjk_like(b.c.code)) continue;
    const float gap = gap_between(a, b);
    if (!std::isfinite(gap) || gap < kBackwardsGap) continue;
    const bool letters = unicode::is_alphanumeric(a.c.code) && unicode::is_alphanumeric(b.c.code);
    gaps.push_back({{a.c.font, is_leader(a.c, b.c)}, gap, letters && a.c.font == b.c.font});
  }
  const WordGaps word_gaps(gaps, drawn_spaces);
  const std::vector<float> word_spacing =
      drawn_spaces && !visual.empty()
          ? spacing_before_spaces(g, visual)
          : std::vector<float>(visual.size(), -std::numeric_limits<float>::infinity());
  std::vector<char> break_after(visual.size(), 0);
  for (std::size_t k = 0; k + 1 < visual.size(); ++k) {
    const Glyph& a = g[visual[k]];
    const Glyph& b = g[visual[k + 1]];
    if (a.space || b.space) continue;
    const float gap = gap_between(a, b);
    if (!std::isfinite(gap)) continue;
    if (cjk_pair(a, b)) {
      break_after[k] = gap > kCjkWordGap;
      continue;
    }
    // A gap beside a right-to-left letter parts words sooner.
    const bool right_to_left = is_right_to_left(a.c.code) || is_right_to_left(b.c.code);
    const float threshold = std::max(word_gaps.spacing(a.c, b.c), word_spacing[k]) +
                            (right_to_left ? kRightToLeftWordGap : kWordGap);
    break_after[k] = gap > threshold || gap < kBackwardsGap;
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

// A browser draws a soft hyphen inside a word as the font's space glyph and the next glyph where
// that space starts: the glyphs beside it touch, and it parts nothing. A space between glyphs of
// a left-to-right line that stand at most a twentieth of a size apart is read for the order of
// its neighbours only, unless they stand apart by half the space's own advance: that space moved
// the pen, however small it is for the size (a Type 3 font's glyph space need not be a thousandth
// of it), and is a word gap.
void read_spaces_drawn_over(std::vector<Glyph>& g) {
  const Glyph* before = nullptr;  // the last glyph that takes room and is no space
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (!g[i].takes_room()) continue;
    if (!g[i].space) {
      before = &g[i];
      continue;
    }
    if (!before || is_right_to_left(before->c.code)) continue;
    const Glyph* after = nullptr;
    for (std::size_t k = i + 1; k < g.size(); ++k) {
      if (!g[k].takes_room()) continue;
      if (!g[k].space) after = &g[k];
      break;
    }
    if (!after || is_right_to_left(after->c.code)) continue;
    if (!(std::fabs(gap_between(*before, *after)) <= kZeroWidthSpaceGap)) continue;
    const float advance = g[i].pen1 - g[i].pen0;
    if (advance > 0 && after->pen0 - before->pen1 >= kSpaceMovedPen * advance) continue;
    g[i].space = false;
    g[i].mark = true;
    g[i].hidden = true;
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
