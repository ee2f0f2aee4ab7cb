#include "core/pdf/reading_order.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

// Two directions closer than 3 degrees are one direction.
constexpr float kSameDirection = 0.9986f;
// A line the engine reports may continue one of the lines it reported this many lines before.
constexpr std::size_t kOpenLines = 8;
// Pieces of one line: their bands across the line overlap by half the thinner one, their
// centres lie this close (in the thicker one's heights), and they stand at most this far apart
// along the line (in font sizes).
constexpr float kPieceCentreOffset = 0.3f;
constexpr float kPieceGap = 1.0f;
constexpr float kPieceOverlap = 0.3f;
// Ruby: at most this share of its base's font size, beside the base before it (above a
// horizontal line, right of a vertical one) within this many base sizes.
constexpr float kRubySize = 0.77f;
constexpr float kRubyDistance = 0.6f;
constexpr std::ptrdiff_t kRubyReach = 8;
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
// An accent drawn as a glyph of its own is this wide at least, in font sizes.
constexpr float kMinAccentWidth = 0.1f;
// A line without drawn spaces is set by positioning alone (TeX): letter spacing there stays
// within a quarter size (soul's \so), so a line of single letters set wider apart still has its
// words.
constexpr float kMaxSpacingWithoutSpaces = 0.25f;
// A glyph this far behind the one before it starts a new word (text drawn out of order).
constexpr float kBackwardsGap = -0.5f;
// CJK glyphs run together unless they stand this far apart.
constexpr float kCjkWordGap = 1.0f;
// A raised or lowered part of a word: its bottom this far (in heights) from the word's.
constexpr float kPieceBaselineShift = 0.5f;
// The line after a broken word: its top at most this many font sizes below the line's bottom.
constexpr float kNextLineDistance = 1.0f;

bool is_mark(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

bool is_right_to_left(char32_t c) {
  return unicode::strong_direction(c) == unicode::StrongDirection::right_to_left;
}

bool is_left_to_right(char32_t c) {
  return unicode::strong_direction(c) == unicode::StrongDirection::left_to_right;
}

// Punctuation, symbols and spaces: characters that take their direction from their neighbours.
bool is_neutral(char32_t c) {
  switch (u_charDirection(static_cast<UChar32>(c))) {
    case U_OTHER_NEUTRAL:
    case U_WHITE_SPACE_NEUTRAL:
    case U_COMMON_NUMBER_SEPARATOR:
    case U_EUROPEAN_NUMBER_SEPARATOR:
    case U_EUROPEAN_NUMBER_TERMINATOR:
    case U_SEGMENT_SEPARATOR:
    case U_BLOCK_SEPARATOR:
      return true;
    default:
      return false;
  }
}

bool is_presentation_form(char32_t c) {
  return (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

bool is_hyphen(char32_t c) { return c == U'-' || c == 0x2010 || c == kSoftHyphen; }

// CJK letters and the punctuation of CJK text (its symbols block, fullwidth and vertical forms).
bool is_cjk_like(char32_t c) {
  return unicode::is_cjk_char(c) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE10 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF65);
}

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// One character placed on its line: `u` runs along the line in reading direction, `v` across
// it in the direction the lines follow each other (down an upright page, leftwards across
// vertical Japanese), both in points.
struct Glyph {
  TextChar c;
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  float size = 0;      // the font size, or the glyph's height where the engine gives none
  bool boxed = false;  // the engine gave a box
  bool space = false;
  bool mark = false;  // a combining mark, drawn over or beside its letter
  bool takes_room() const { return boxed && !mark; }
};

struct Line {
  float dx = 1, dy = 0;  // direction in user space (y up)
  bool vertical = false;
  std::vector<Glyph> glyphs;  // in the order drawn, pieces in the order they continue each other
  // Extent of the glyphs that take room and are not spaces; `has_extent` false when none.
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  float size = 0;  // the largest font size
  bool has_extent = false;
  std::optional<std::size_t> ruby_of;  // the line it annotates
  float thickness() const { return v1 - v0; }
};

Glyph place(const TextChar& c, float dx, float dy) {
  Glyph g;
  g.c = c;
  g.space = unicode::is_white_space(c.code);
  g.mark = is_mark(c.code);
  g.boxed = finite(c.user_box);
  if (g.boxed) {
    const Rect& b = c.user_box;
    bool first = true;
    for (const auto [x, y] : {std::pair{b.x0, b.y0}, {b.x1, b.y0}, {b.x0, b.y1}, {b.x1, b.y1}}) {
      const float u = x * dx + y * dy;
      const float v = x * dy - y * dx;
      g.u0 = first ? u : std::min(g.u0, u);
      g.u1 = first ? u : std::max(g.u1, u);
      g.v0 = first ? v : std::min(g.v0, v);
      g.v1 = first ? v : std::max(g.v1, v);
      first = false;
    }
  }
  g.size = std::isfinite(c.size) && c.size > 0 ? c.size : g.v1 - g.v0;
  if (!(g.size > 0)) g.size = 1;
  return g;
}

void add_extent(Line& line, const Glyph& g) {
  if (!g.takes_room() || g.space) return;
  if (!line.has_extent) {
    line.u0 = g.u0, line.u1 = g.u1, line.v0 = g.v0, line.v1 = g.v1;
    line.has_extent = true;
  } else {
    line.u0 = std::min(line.u0, g.u0), line.u1 = std::max(line.u1, g.u1);
    line.v0 = std::min(line.v0, g.v0), line.v1 = std::max(line.v1, g.v1);
  }
  line.size = std::max(line.size, g.size);
}

// The lines as the engine reports them.
std::vector<Line> engine_lines(std::span<const TextChar> chars) {
  std::vector<Line> lines;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const TextChar& c = chars[i];
    if (i == 0 || c.starts_line) {
      Line line;
      const float length = std::hypot(c.dir_x, c.dir_y);
      if (std::isfinite(length) && length > 1e-6f) {
        line.dx = c.dir_x / length;
        line.dy = c.dir_y / length;
      }
      line.vertical = c.vertical;
      lines.push_back(std::move(line));
    }
    Line& line = lines.back();
    line.glyphs.push_back(place(c, line.dx, line.dy));
    add_extent(line, line.glyphs.back());
  }
  return lines;
}

bool same_direction(const Line& a, const Line& b) {
  return a.dx * b.dx + a.dy * b.dy >= kSameDirection;
}

// Whether `piece` continues `line`: the same direction and band, end to end along the line.
bool continues(const Line& line, const Line& piece) {
  if (!line.has_extent || !piece.has_extent || !same_direction(line, piece)) return false;
  const float thin = std::min(line.thickness(), piece.thickness());
  const float thick = std::max(line.thickness(), piece.thickness());
  const float overlap = std::min(line.v1, piece.v1) - std::max(line.v0, piece.v0);
  if (!(overlap >= 0.5f * thin)) return false;
  const float centres = std::fabs((line.v0 + line.v1) - (piece.v0 + piece.v1)) * 0.5f;
  if (!(centres <= kPieceCentreOffset * thick)) return false;
  const float size = std::max(line.size, piece.size);
  const float gap = std::max(piece.u0 - line.u1, line.u0 - piece.u1);
  return gap <= kPieceGap * size && gap >= -kPieceOverlap * std::min(line.size, piece.size);
}

void append(Line& line, Line&& piece) {
  const bool before = piece.u1 <= line.u0 + kPieceOverlap * piece.size;
  line.glyphs.insert(before ? line.glyphs.begin() : line.glyphs.end(),
                     std::make_move_iterator(piece.glyphs.begin()),
                     std::make_move_iterator(piece.glyphs.end()));
  line.vertical = line.vertical || piece.vertical;
  line.u0 = std::min(line.u0, piece.u0), line.u1 = std::max(line.u1, piece.u1);
  line.v0 = std::min(line.v0, piece.v0), line.v1 = std::max(line.v1, piece.v1);
  line.size = std::max(line.size, piece.size);
}

// The engine starts a new line wherever the text leaves the current one for another place, so
// a vertical line with ruby comes as pieces of base text between pieces of ruby.
std::vector<Line> join_pieces(std::vector<Line> pieces) {
  std::vector<Line> lines;
  for (Line& piece : pieces) {
    bool joined = false;
    for (std::size_t k = lines.size(); k > 0 && lines.size() - k < kOpenLines; --k) {
      if (continues(lines[k - 1], piece)) {
        append(lines[k - 1], std::move(piece));
        joined = true;
        break;
      }
    }
    if (!joined) lines.push_back(std::move(piece));
  }
  return lines;
}

bool mostly_cjk(const Line& line) {
  std::size_t cjk = 0, letters = 0;
  for (const Glyph& g : line.glyphs) {
    if (!unicode::is_letter_or_digit(g.c.code)) continue;
    ++letters;
    if (unicode::is_cjk_char(g.c.code)) ++cjk;
  }
  return letters > 0 && 2 * cjk >= letters;
}

bool is_ruby_of(const Line& ruby, const Line& base) {
  if (!ruby.has_extent || !base.has_extent || !same_direction(ruby, base)) return false;
  if (!(ruby.size <= kRubySize * base.size)) return false;
  // Before the base across the line, close to it, and within its length.
  if (!(ruby.v1 <= base.v0 + 0.25f * ruby.thickness())) return false;
  if (!(base.v0 - ruby.v1 <= kRubyDistance * base.size)) return false;
  return ruby.u0 >= base.u0 - 0.5f * base.size && ruby.u1 <= base.u1 + 0.5f * base.size;
}

// Ruby goes after the line it annotates, its pieces along that line joined into one line.
std::vector<Line> place_ruby(std::vector<Line> lines) {
  const auto count = static_cast<std::ptrdiff_t>(lines.size());
  bool any = false;
  // A line that ruby annotates is no ruby itself, and ruby annotates no other ruby.
  std::vector<bool> annotated(lines.size(), false);
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    Line& line = lines[static_cast<std::size_t>(i)];
    if (annotated[static_cast<std::size_t>(i)] || !mostly_cjk(line)) continue;
    for (std::ptrdiff_t d = 1; d <= kRubyReach && !line.ruby_of; ++d) {
      for (const std::ptrdiff_t j : {i + d, i - d}) {
        if (j < 0 || j >= count) continue;
        const Line& base = lines[static_cast<std::size_t>(j)];
        if (!base.ruby_of && is_ruby_of(line, base)) {
          line.ruby_of = static_cast<std::size_t>(j);
          annotated[static_cast<std::size_t>(j)] = true;
          any = true;
          break;
        }
      }
    }
  }
  if (!any) return lines;
  std::vector<std::vector<std::size_t>> ruby_of_line(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].ruby_of) ruby_of_line[*lines[i].ruby_of].push_back(i);
  }
  std::vector<Line> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].ruby_of) continue;
    out.push_back(std::move(lines[i]));
    std::vector<std::size_t>& rubies = ruby_of_line[i];
    if (rubies.empty()) continue;
    std::stable_sort(rubies.begin(), rubies.end(),
                     [&](std::size_t a, std::size_t b) { return lines[a].u0 < lines[b].u0; });
    Line ruby = std::move(lines[rubies.front()]);
    for (std::size_t k = 1; k < rubies.size(); ++k) {
      Line& next = lines[rubies[k]];
      ruby.glyphs.insert(ruby.glyphs.end(), std::make_move_iterator(next.glyphs.begin()),
                         std::make_move_iterator(next.glyphs.end()));
      ruby.u1 = std::max(ruby.u1, next.u1);
      ruby.v0 = std::min(ruby.v0, next.v0), ruby.v1 = std::max(ruby.v1, next.v1);
    }
    ruby.ruby_of = out.size() - 1;
    out.push_back(std::move(ruby));
  }
  return out;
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

// Logical order of glyphs drawn in visual order (left to right), by the inverse bidirectional
// algorithm: the order whose display gives what the page shows. `word` numbers the words the
// glyphs belong to (none for spaces). The algorithm reads directions from characters alone,
// so the brackets and slashes of a left-to-right word inside right-to-left text ("\emph{x}")
// would turn around; each word is handed to it as a word of its own direction instead. Glyphs
// of right-to-left words are mirrored back, as the page shows "(" drawn as ")".
std::vector<std::size_t> logical_from_visual(std::vector<Glyph>& glyphs,
                                             const std::vector<std::ptrdiff_t>& word, bool rtl) {
  enum class Direction : char { neutral, left, right };
  std::unordered_map<std::ptrdiff_t, Direction> direction;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (word[i] < 0) continue;
    const char32_t c = glyphs[i].c.code;
    Direction& d = direction[word[i]];
    if (is_right_to_left(c)) {
      d = Direction::right;
    } else if (is_left_to_right(c) && d == Direction::neutral) {
      d = Direction::left;
    }
  }
  std::vector<UChar> text;
  std::vector<std::size_t> glyph_of_unit;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    char32_t c = glyphs[i].c.code;
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = unicode::kReplacementChar;
    const Direction d = word[i] < 0 ? Direction::neutral : direction[word[i]];
    if (d == Direction::left) {
      c = U'a';
    } else if (d == Direction::right && is_neutral(c)) {
      glyphs[i].c.code = static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c)));
      c = 0x05D0;  // a right-to-left letter in its place
    }
    if (c >= 0x10000) {
      text.push_back(static_cast<UChar>(0xD800 + ((c - 0x10000) >> 10)));
      text.push_back(static_cast<UChar>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      glyph_of_unit.push_back(i);
      glyph_of_unit.push_back(i);
    } else {
      text.push_back(static_cast<UChar>(c));
      glyph_of_unit.push_back(i);
    }
  }
  std::vector<std::size_t> order(glyphs.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(text.size()), 0, &status);
  if (U_FAILURE(status) || !bidi) return order;
  ubidi_setReorderingMode(bidi, UBIDI_REORDER_INVERSE_LIKE_DIRECT);
  ubidi_setPara(bidi, text.data(), static_cast<int32_t>(text.size()), rtl ? UBIDI_RTL : UBIDI_LTR,
                nullptr, &status);
  std::vector<int32_t> map(text.size());
  if (U_SUCCESS(status)) ubidi_getVisualMap(bidi, map.data(), &status);
  ubidi_close(bidi);
  if (U_FAILURE(status)) return order;
  order.clear();
  for (const int32_t unit : map) {
    if (unit < 0 || static_cast<std::size_t>(unit) >= glyph_of_unit.size()) continue;
    const std::size_t g = glyph_of_unit[static_cast<std::size_t>(unit)];
    if (order.empty() || order.back() != g) order.push_back(g);
  }
  return order;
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

// The combining mark of a spacing accent, or 0 when `c` is none.
char32_t combining_form_of_accent(char32_t c) {
  switch (c) {
    case U'`':
      return 0x0300;
    case 0x00B4:
      return 0x0301;
    case 0x02C6:
      return 0x0302;
    case 0x02DC:
      return 0x0303;
    case 0x00AF:
      return 0x0304;
    case 0x02D8:
      return 0x0306;
    case 0x02D9:
      return 0x0307;
    case 0x00A8:
      return 0x0308;
    case 0x02DA:
      return 0x030A;
    case 0x02DD:
      return 0x030B;
    case 0x02C7:
      return 0x030C;
    case 0x00B8:
      return 0x0327;
    case 0x02DB:
      return 0x0328;
    default:
      return 0;
  }
}

// A font without an accented letter gets it from TeX as the spacing accent drawn over the letter:
// a spacing accent whose middle stands over a letter beside it is that letter's mark.
void mark_accents_over_letters(std::vector<Glyph>& g) {
  for (std::size_t i = 0; i < g.size(); ++i) {
    const char32_t combining = combining_form_of_accent(g[i].c.code);
    if (combining == 0 || !g[i].takes_room()) continue;
    const float middle = (g[i].u0 + g[i].u1) * 0.5f;
    for (const std::size_t k : {i + 1, i - 1}) {
      if (k >= g.size() || !g[k].takes_room() || !unicode::is_alphabetic(g[k].c.code)) continue;
      if (middle > g[k].u0 && middle < g[k].u1) {
        g[i].c.code = combining;
        g[i].mark = true;
        break;
      }
    }
  }
}

// TeX draws an accent before the letter it stands over, which the text then gives as a combining
// mark before its letter; Unicode wants it after. A mark of a left-to-right line closer to the
// letter after it than to the one before moves behind that letter.
void put_marks_after_their_letters(std::vector<Glyph>& g) {
  auto centre = [](const Glyph& x) { return (x.u0 + x.u1) * 0.5f; };
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (!g[i].mark || !g[i].boxed) continue;
    // A mark of no width (an OpenType font's) is drawn after its letter already.
    if (g[i].u1 - g[i].u0 < kMinAccentWidth * g[i].size) continue;
    std::optional<std::size_t> before;
    for (std::size_t k = i; k-- > 0;) {
      if (g[k].takes_room()) {
        before = k;
        break;
      }
    }
    std::size_t after = i + 1;
    while (after < g.size() && !g[after].takes_room()) ++after;
    if (after == g.size() || g[after].space) continue;
    const float c = centre(g[i]);
    if (before && std::fabs(c - centre(g[*before])) <= std::fabs(c - centre(g[after]))) continue;
    // The marks from i on come after their letter.
    std::rotate(g.begin() + static_cast<std::ptrdiff_t>(i),
                g.begin() + static_cast<std::ptrdiff_t>(after),
                g.begin() + static_cast<std::ptrdiff_t>(after + 1));
    i = after;
  }
}

// A read line: its characters in logical order, words apart by spaces.
struct ReadLine {
  std::vector<TextChar> chars;
  const Line* line = nullptr;
  bool rtl = false;  // the line reads right to left
};

ReadLine read_line(const Line& line) {
  std::vector<Glyph> glyphs = line.glyphs;
  const std::vector<Glyph>& g = glyphs;
  ReadLine out;
  out.line = &line;
  std::size_t rtl_letters = 0, ltr_letters = 0;
  bool drawn_spaces = false;
  for (const Glyph& x : g) {
    if (is_right_to_left(x.c.code)) ++rtl_letters;
    if (is_left_to_right(x.c.code)) ++ltr_letters;
    drawn_spaces = drawn_spaces || x.space;
  }
  const bool bidi = rtl_letters > 0 && !line.vertical;
  if (!bidi && !line.vertical) {
    mark_accents_over_letters(glyphs);
    put_marks_after_their_letters(glyphs);
  }

  // Right-to-left text drawn last letter first (visual order) or first letter first.
  bool drawn_visually = true;
  if (bidi) {
    std::size_t forwards = 0, backwards = 0;
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < g.size(); ++i) {
      if (!g[i].takes_room() || !is_right_to_left(g[i].c.code)) continue;
      if (last) {
        const float step = (g[i].u0 + g[i].u1) - (g[*last].u0 + g[*last].u1);
        if (step > 0) ++forwards;
        if (step < 0) ++backwards;
      }
      last = i;
    }
    drawn_visually = forwards >= backwards;
  }
  // The glyphs that take room, left to right along the line.
  std::vector<std::size_t> visual;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (g[i].takes_room()) visual.push_back(i);
  }
  if (bidi && !drawn_visually) {
    std::stable_sort(visual.begin(), visual.end(), [&](std::size_t a, std::size_t b) {
      return g[a].u0 + g[a].u1 < g[b].u0 + g[b].u1;
    });
  }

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
  std::vector<std::ptrdiff_t> visual_at(g.size(), -1);
  for (std::size_t k = 0; k < visual.size(); ++k) {
    visual_at[visual[k]] = static_cast<std::ptrdiff_t>(k);
  }
  // The line reads right to left when more of its words do (a line of Persian with a command
  // in it), or as many and more of its letters.
  if (bidi) {
    std::size_t rtl_words = 0, ltr_words = 0;
    bool word_started = false;
    for (std::size_t k = 0; k < visual.size(); ++k) {
      const Glyph& x = g[visual[k]];
      if (x.space) {
        word_started = false;
        continue;
      }
      if (!word_started && (is_right_to_left(x.c.code) || is_left_to_right(x.c.code))) {
        ++(is_right_to_left(x.c.code) ? rtl_words : ltr_words);
        word_started = true;
      }
      if (break_after[k]) word_started = false;
    }
    out.rtl = rtl_words != ltr_words ? rtl_words > ltr_words : rtl_letters >= ltr_letters;
  }

  std::vector<std::size_t> logical;
  if (bidi && drawn_visually) {
    // The words the glyphs belong to, in the order drawn (which is the visual one here).
    std::vector<std::ptrdiff_t> word(g.size(), -1);
    std::ptrdiff_t current = 0;
    for (std::size_t i = 0; i < g.size(); ++i) {
      if (g[i].space) {
        ++current;
        continue;
      }
      word[i] = current;
      const std::ptrdiff_t k = visual_at[i];
      if (k >= 0 && break_after[static_cast<std::size_t>(k)]) ++current;
    }
    logical = logical_from_visual(glyphs, word, out.rtl);
  } else {
    logical.resize(g.size());
    std::iota(logical.begin(), logical.end(), std::size_t{0});
  }

  // The glyphs in logical order with the spaces between words; a raised or lowered part of a
  // word (a superscript) starts a piece of its own.
  std::optional<std::size_t> previous;  // last glyph that took room
  struct WordBand {
    float bottom = 0, v0 = 0, v1 = 0;
  };
  std::optional<WordBand> word;
  for (const std::size_t i : logical) {
    const Glyph& x = g[i];
    bool piece = false;
    if (x.takes_room()) {
      if (previous && !g[*previous].space && !x.space) {
        const std::ptrdiff_t a = visual_at[*previous], b = visual_at[i];
        const bool neighbours = a >= 0 && b >= 0 && (a - b == 1 || b - a == 1);
        const bool apart =
            neighbours ? break_after[static_cast<std::size_t>(std::min(a, b))] != 0 : bidi;
        if (apart) {
          out.chars.push_back(space_between(g[*previous], x));
          word.reset();
        }
      }
      if (x.space) {
        word.reset();
      } else if (!line.vertical) {
        const float height = std::max(std::max(x.v1 - x.v0, x.size), 1.0f);
        if (word) {
          const float reference = std::max(word->v1 - word->v0, height);
          if (std::fabs(x.v1 - word->bottom) > kPieceBaselineShift * reference) {
            piece = true;
            word.reset();
          }
        }
        if (!word) {
          word = WordBand{x.v1, x.v0, x.v1};
        } else {
          word->v0 = std::min(word->v0, x.v0);
          word->v1 = std::max(word->v1, x.v1);
        }
      }
      previous = i;
    }
    TextChar c = x.c;
    c.starts_line = false;
    c.starts_piece = piece;
    c.vertical = line.vertical;
    if (is_presentation_form(c.code)) {
      std::string form;
      unicode::append_utf8(form, c.code);
      const std::string letters = unicode::normalize_nfkc(form);
      for (std::size_t at = 0; at < letters.size();) {
        c.code = unicode::decode_utf8(letters, at);
        out.chars.push_back(c);
        c.starts_piece = false;
      }
      continue;
    }
    out.chars.push_back(c);
  }
  return out;
}

// Words of a page or a document, folded, for telling a word broken at a line's end from a
// compound broken at its own hyphen: how often each occurs whole, and in pieces apart by hyphens.
class Vocabulary {
 public:
  // Feeds the next character; `breaks` ends the word before it (a new line or piece).
  void feed(char32_t code, bool breaks = false) {
    if (breaks) end_word();
    if (unicode::is_alphanumeric(code)) {
      unicode::append_utf8(word_, code);
      unicode::append_utf8(part_, code);
    } else if (is_hyphen(code) && !word_.empty()) {
      end_part();
      word_.push_back('-');
    } else {
      end_word();
    }
  }

  // Leaves the word being fed out, as no evidence for itself.
  void skip_word() { skipped_ = true; }

  void end_word() {
    end_part();
    while (!word_.empty() && word_.back() == '-') word_.pop_back();
    if (!skipped_) {
      const bool compound = parts_.size() > 1;
      for (std::string& part : parts_) {
        std::string folded = unicode::to_lower(part);
        if (compound) ++in_compounds_[folded];
        ++count_[std::move(folded)];
      }
      if (compound) ++count_[unicode::to_lower(word_)];
    }
    parts_.clear();
    word_.clear();
    skipped_ = false;
  }

  // Whole, or as a piece of a compound.
  int occurrences(const std::string& word) const { return lookup(count_, word); }
  // As a piece of a compound.
  int in_compounds(const std::string& word) const { return lookup(in_compounds_, word); }

 private:
  void end_part() {
    if (!part_.empty()) parts_.push_back(std::move(part_));
    part_.clear();
  }

  static int lookup(const std::unordered_map<std::string, int>& counts, const std::string& word) {
    const auto found = counts.find(unicode::to_lower(word));
    return found == counts.end() ? 0 : found->second;
  }

  std::unordered_map<std::string, int> count_;
  std::unordered_map<std::string, int> in_compounds_;
  std::vector<std::string> parts_;
  std::string word_;
  std::string part_;
  bool skipped_ = false;
};

enum class BreakReading { compound, broken, unknown };

// What the words around a hyphen at a line's end between `head` and `tail` say of it: the word
// with its hyphen makes it a compound, the word whole the break of one word.
BreakReading read_break(const Vocabulary& vocabulary, const std::string& head,
                        const std::string& tail) {
  if (vocabulary.occurrences(head + "-" + tail) > 0) return BreakReading::compound;
  if (vocabulary.occurrences(head + tail) > 0) return BreakReading::broken;
  return BreakReading::unknown;
}

// Without such evidence: a compound when both pieces are words used elsewhere, `own` being
// what the break itself adds to their counts, and one of them also forms other compounds
// ("self-", "non-", "-like"). Pieces that are words but form no compound are as often the
// syllables of one ("some-times", "with-out", German "Programm-struktur").
bool pieces_are_words(const Vocabulary& vocabulary, const std::string& head,
                      const std::string& tail, int own) {
  return vocabulary.occurrences(head) > own && vocabulary.occurrences(tail) > own &&
         (vocabulary.in_compounds(head) > 0 || vocabulary.in_compounds(tail) > 0);
}

std::string text_of(std::span<const TextChar> chars) {
  std::string out;
  for (const TextChar& c : chars) unicode::append_utf8(out, c.code);
  return out;
}

// Whether `next` is the line that follows `line` in the same column of running text.
bool follows_in_column(const ReadLine& line, const ReadLine& next) {
  const Line& a = *line.line;
  const Line& b = *next.line;
  if (a.vertical || b.vertical || a.ruby_of || b.ruby_of || line.rtl || next.rtl) return false;
  if (!a.has_extent || !b.has_extent || !same_direction(a, b)) return false;
  const float size = std::max(a.size, b.size);
  return b.v0 > a.v0 && b.v0 - a.v1 <= kNextLineDistance * size && b.u0 < a.u1 &&
         b.u0 >= a.u0 - 3.0f * size;
}

// Joins words broken by a hyphen at a line's end: the rest of the word moves up to the line
// where it began.
void join_broken_words(std::vector<ReadLine>& lines) {
  std::optional<Vocabulary> vocabulary;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    while (i + 1 < lines.size()) {
      std::vector<TextChar>& a = lines[i].chars;
      std::vector<TextChar>& b = lines[i + 1].chars;
      if (a.size() < 2 || b.empty() || !follows_in_column(lines[i], lines[i + 1])) break;
      TextChar& hyphen = a.back();
      const char32_t before = a[a.size() - 2].code;
      if (!is_hyphen(hyphen.code) || !unicode::is_alphanumeric(before)) break;
      std::size_t first = 0;
      while (first < b.size() && unicode::is_white_space(b[first].code)) ++first;
      if (first == b.size() || !unicode::is_alphanumeric(b[first].code)) break;
      std::size_t end = first;
      while (end < b.size() && !unicode::is_white_space(b[end].code)) ++end;

      // The broken word's two pieces: the letters and digits on each side of the hyphen.
      std::size_t start = a.size() - 1;
      while (start > 0 && unicode::is_alphanumeric(a[start - 1].code)) --start;
      const std::string head = text_of(std::span(a).subspan(start, a.size() - 1 - start));
      std::size_t letters_end = first;
      while (letters_end < end && unicode::is_alphanumeric(b[letters_end].code)) ++letters_end;
      const std::string tail = text_of(std::span(b).subspan(first, letters_end - first));

      bool soft = hyphen.code == kSoftHyphen;
      if (!soft && unicode::is_alphabetic(before) &&
          u_islower(static_cast<UChar32>(b[first].code)) &&
          (start == 0 || !is_hyphen(a[start - 1].code))) {
        if (!vocabulary) {
          vocabulary.emplace();
          for (const ReadLine& line : lines) {
            for (const TextChar& c : line.chars) {
              vocabulary->feed(c.code, c.starts_line || c.starts_piece);
            }
            vocabulary->end_word();
          }
        }
        switch (read_break(*vocabulary, head, tail)) {
          case BreakReading::compound:
            soft = false;
            break;
          case BreakReading::broken:
            soft = true;
            break;
          case BreakReading::unknown:
            // The pieces at the break count once each.
            soft = !pieces_are_words(*vocabulary, head, tail, 1);
            hyphen.guessed_break = true;
            break;
        }
      }
      if (soft) hyphen.code = kSoftHyphen;
      std::vector<TextChar> rest(b.begin() + static_cast<std::ptrdiff_t>(end), b.end());
      for (std::size_t k = first; k < end; ++k) {
        TextChar c = b[k];
        c.starts_line = false;
        c.starts_piece = k == first;
        a.push_back(c);
      }
      while (!rest.empty() && unicode::is_white_space(rest.front().code)) rest.erase(rest.begin());
      if (rest.empty()) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
        continue;  // the line after that may continue the joined word's line too
      }
      rest.front().starts_line = true;
      b = std::move(rest);
      break;
    }
  }
}

}  // namespace

std::vector<TextChar> order_for_reading(std::span<const TextChar> chars) {
  const std::vector<Line> lines = place_ruby(join_pieces(engine_lines(chars)));
  std::vector<ReadLine> read;
  read.reserve(lines.size());
  for (const Line& line : lines) {
    ReadLine r = read_line(line);
    if (!r.chars.empty()) read.push_back(std::move(r));
  }
  join_broken_words(read);
  std::vector<TextChar> out;
  out.reserve(chars.size() + chars.size() / 4);
  for (ReadLine& line : read) {
    line.chars.front().starts_line = true;
    out.insert(out.end(), line.chars.begin(), line.chars.end());
  }
  return out;
}

void settle_guessed_breaks(std::span<std::string* const> texts) {
  const std::string_view mark = "\u00AD";
  const bool any = std::any_of(texts.begin(), texts.end(), [&](const std::string* text) {
    return text->find(mark) != std::string::npos;
  });
  if (!any) return;

  // The guessed words themselves are no evidence: each would count for its own reading.
  Vocabulary vocabulary;
  for (const std::string* text : texts) {
    for (std::size_t at = 0; at < text->size();) {
      const char32_t c = unicode::decode_utf8(*text, at);
      if (c == kSoftHyphen) {
        vocabulary.skip_word();
      } else {
        vocabulary.feed(c);
      }
    }
    vocabulary.end_word();
  }

  for (std::string* text : texts) {
    if (text->find(mark) == std::string::npos) continue;
    std::string out;
    out.reserve(text->size());
    std::size_t head_start = 0;  // where the run of letters and digits before `at` starts
    for (std::size_t at = 0; at < text->size();) {
      const std::size_t here = at;
      const char32_t c = unicode::decode_utf8(*text, at);
      if (c != kSoftHyphen) {
        if (!unicode::is_alphanumeric(c)) head_start = out.size() + (at - here);
        out.append(*text, here, at - here);
        continue;
      }
      const std::string head = out.substr(std::min(head_start, out.size()));
      std::string tail;
      for (std::size_t k = at; k < text->size();) {
        const std::size_t from = k;
        if (!unicode::is_alphanumeric(unicode::decode_utf8(*text, k))) break;
        tail.append(*text, from, k - from);
      }
      BreakReading reading = read_break(vocabulary, head, tail);
      if (reading == BreakReading::unknown) {
        reading = pieces_are_words(vocabulary, head, tail, 0) ? BreakReading::compound
                                                              : BreakReading::broken;
      }
      if (reading == BreakReading::compound) {
        out.push_back('-');
        head_start = out.size();
      }
    }
    *text = std::move(out);
  }
}

}  // namespace vorn::pdf
