// How the characters the engine reports become lines: each character placed along and across
// its line, the pieces of one line that the engine reports apart (a vertical line cut by its
// ruby) joined, and ruby put right after the line it annotates.
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/pdf/reading_order_internal.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf::reading {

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
// A line raised over another or lowered under it (a chord, a second verse's syllable): at most
// this many font sizes long, its band at most this many sizes beyond the other's.
constexpr float kRaisedLength = 8.0f;
constexpr float kRaisedDistance = 1.5f;
constexpr float kRaisedGap = 0.5f;
// A chord set close over a lyric, inside the line the engine reports for it: its line raised
// at least this many of the lyric's font sizes, at this share of its size at least. A
// superscript stands lower and is smaller.
constexpr float kChordRise = 0.5f;
constexpr float kChordSize = 0.85f;

bool is_mark(char32_t c) {
  if (c < 0x0300) return false;  // no mark comes before the combining diacriticals
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

bool finite(const Quad& q) {
  return std::ranges::all_of(std::array{q.ll, q.lr, q.ul, q.ur}, [](const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
  });
}

// The glyph's extent along and across its line, from its own box where the engine gives one: the
// upright box of a glyph on a tilted line reaches over its neighbours by as much as the glyph is
// tall, and its letters would all stand apart.
Glyph place(const TextChar& c, float dx, float dy) {
  Glyph g;
  g.c = c;
  g.space = unicode::is_white_space(c.code);
  g.mark = is_mark(c.code);
  g.boxed = finite(c.user_box);
  if (g.boxed) {
    const Rect& b = c.user_box;
    const Quad& q = c.user_quad;
    const auto corners = finite(q) ? std::array{q.ll, q.lr, q.ul, q.ur}
                                   : std::array{Point{b.x0, b.y0}, Point{b.x1, b.y0},
                                                Point{b.x0, b.y1}, Point{b.x1, b.y1}};
    bool first = true;
    for (const auto [x, y] : corners) {
      const float u = x * dx + y * dy;
      const float v = x * dy - y * dx;
      g.u0 = first ? u : std::min(g.u0, u);
      g.u1 = first ? u : std::max(g.u1, u);
      g.v0 = first ? v : std::min(g.v0, v);
      g.v1 = first ? v : std::max(g.v1, v);
      first = false;
    }
    g.pen0 = g.u0, g.pen1 = g.u1;
    const float start = c.origin.x * dx + c.origin.y * dy;
    const float end = start + c.advance_x * dx + c.advance_y * dy;
    if (!c.vertical && std::isfinite(start) && std::isfinite(end)) {
      g.pen0 = std::min(start, end), g.pen1 = std::max(start, end);
    }
  }
  g.size = std::isfinite(c.size) && c.size > 0 ? c.size : g.v1 - g.v0;
  if (!(g.size > 0)) g.size = 1;
  return g;
}

// Where the glyph's origin stands across a line of direction (dx, dy), in the sense of `v`.
float across(const Glyph& g, float dx, float dy) { return g.c.origin.x * dy - g.c.origin.y * dx; }

void add_extent(Line& line, const Glyph& g) {
  if (!g.takes_room() || g.space) return;
  if (!line.has_extent) {
    line.u0 = g.u0, line.u1 = g.u1, line.v0 = g.v0, line.v1 = g.v1;
    line.base = across(g, line.dx, line.dy);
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

// A line of the same direction as `line` with the glyphs [from, to) of it.
Line piece_of(const Line& line, std::size_t from, std::size_t to) {
  Line piece;
  piece.dx = line.dx, piece.dy = line.dy;
  piece.vertical = line.vertical;
  piece.glyphs.assign(line.glyphs.begin() + static_cast<std::ptrdiff_t>(from),
                      line.glyphs.begin() + static_cast<std::ptrdiff_t>(to));
  for (const Glyph& g : piece.glyphs) add_extent(piece, g);
  return piece;
}

// Whether a glyph of the line could stand a chord's rise off the line most of its glyphs stand
// on: not where the lines its glyphs of a chord's size stand on all lie closer together than
// that (most lines), nor where no glyph stands on a line at all.
bool may_hold_chord(const Line& line) {
  float lo = 0, hi = 0, smallest = 0;
  bool placed = false, sized_placed = false, sized_unplaced = false;
  for (const Glyph& x : line.glyphs) {
    if (!x.takes_room() || x.space) continue;
    const float at = across(x, line.dx, line.dy);
    const bool sized = x.size >= kChordSize * line.size;
    if (!std::isfinite(at)) {
      // A glyph off every line may stand a chord's rise off any.
      sized_unplaced = sized_unplaced || sized;
      continue;
    }
    lo = placed ? std::min(lo, at) : at;
    hi = placed ? std::max(hi, at) : at;
    placed = true;
    if (sized) {
      smallest = sized_placed ? std::min(smallest, x.size) : x.size;
      sized_placed = true;
    }
  }
  return placed && (sized_unplaced || (sized_placed && hi - lo >= kChordRise * smallest));
}

// The engine reports a chord set close over a lyric (less than a line's height above it) inside
// the lyric's line, between the syllables it stands over: a stretch of glyphs of about the
// lyric's size standing on a line raised (or lowered) by half their size or more, after which
// the lyric goes on where it left off, as the chord has no advance of its own. Such a stretch is
// split out of the line, and the pieces around it are joined again as the engine's raised lines
// are (join_pieces), so that the word under the chord reads whole.
std::vector<Line> split_out_chords(std::vector<Line> lines) {
  std::vector<Line> out;
  out.reserve(lines.size());
  for (Line& line : lines) {
    const std::vector<Glyph>& g = line.glyphs;
    if (line.vertical || !line.has_extent || g.size() < 3) {
      out.push_back(std::move(line));
      continue;
    }
    if (!may_hold_chord(line)) {
      out.push_back(std::move(line));
      continue;
    }
    // The lyric's own line: the one most of its glyphs stand on.
    std::vector<float> bases;
    for (const Glyph& x : g) {
      const float at = across(x, line.dx, line.dy);
      if (x.takes_room() && !x.space && std::isfinite(at)) bases.push_back(at);
    }
    const auto middle = bases.begin() + static_cast<std::ptrdiff_t>(bases.size() / 2);
    std::nth_element(bases.begin(), middle, bases.end());
    const float base = *middle;
    auto raised = [&](const Glyph& x) {
      return x.takes_room() && !x.space && x.size >= kChordSize * line.size &&
             std::fabs(across(x, line.dx, line.dy) - base) >= kChordRise * x.size;
    };
    auto on_line = [&](const Glyph& x) { return x.takes_room() && !x.space && !raised(x); };
    std::size_t from = 0;  // the start of the piece not yet split off
    std::optional<std::size_t> last_on_line;
    for (std::size_t i = 0; i < g.size();) {
      if (!raised(g[i]) || !last_on_line) {
        if (on_line(g[i])) last_on_line = i;
        ++i;
        continue;
      }
      std::size_t end = i;  // past the raised stretch
      while (end < g.size() && !on_line(g[end])) ++end;
      if (end == g.size()) break;
      const Glyph& before = g[*last_on_line];
      const Glyph& after = g[end];
      const float size = std::max(before.size, after.size);
      if (after.pen0 >= before.pen1 - kPieceOverlap * size &&
          after.pen0 <= before.pen1 + kRaisedGap * size) {
        out.push_back(piece_of(line, from, i));
        out.push_back(piece_of(line, i, end));
        from = end;
      }
      i = end;
    }
    if (from == 0) {
      out.push_back(std::move(line));
    } else {
      out.push_back(piece_of(line, from, g.size()));
    }
  }
  return out;
}

}  // namespace

bool same_direction(const Line& a, const Line& b) {
  return a.dx * b.dx + a.dy * b.dy >= kSameDirection;
}

namespace {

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

// Whether the lines reported between a line and a piece that continues it are what interrupts a
// line: its ruby, a raised or lowered mark, all smaller than the line. Lines of the text's own
// size between them are other text, such as a word processor's text box drawn before the body
// that runs up to its edge: the box and the body's lines stand end to end, and stay apart.
bool only_small_lines_between(std::span<const Line> between, const Line& line, const Line& piece) {
  const float size = std::max(line.size, piece.size);
  return std::ranges::all_of(between, [&](const Line& l) { return l.size <= kRubySize * size; });
}

// Whether the lines reported between a line and the piece that goes on after its end are all
// raised over it or lowered under it: short, clear of its band and close beside it, starting within
// its length (chords over a lyric's syllables, a second verse under the first). They interrupt the
// line as ruby does; the text of a box beside the body stands in lines of its own length.
bool only_raised_lines_between(std::span<const Line> between, const Line& line, const Line& piece) {
  // The piece goes on right where the line ends, or after a word space: a chord has no advance
  // of its own. A label beside the text stands farther from it.
  const float size = std::max(line.size, piece.size);
  if (piece.u0 < line.u1 - kPieceOverlap * size || piece.u0 > line.u1 + kRaisedGap * size) {
    return false;
  }
  return std::ranges::all_of(between, [&](const Line& l) {
    if (!l.has_extent || !same_direction(l, line)) return false;
    // Clear of the line's band, or of its size and set on a line half its size off the line's.
    const bool clear =
        l.v1 <= line.v0 + kPieceOverlap * size || l.v0 >= line.v1 - kPieceOverlap * size ||
        (l.size >= kChordSize * line.size && std::fabs(l.base - line.base) >= kChordRise * size);
    const bool close =
        l.v0 - line.v1 <= kRaisedDistance * size && line.v0 - l.v1 <= kRaisedDistance * size;
    return clear && close && l.u1 - l.u0 <= kRaisedLength * size &&
           l.u0 >= line.u0 - kPieceOverlap * size && l.u0 <= piece.u1;
  });
}

// The engine starts a new line wherever the text leaves the current one for another place, so
// a vertical line with ruby comes as pieces of base text between pieces of ruby.
std::vector<Line> join_pieces(std::vector<Line> pieces) {
  std::vector<Line> lines;
  for (Line& piece : pieces) {
    bool joined = false;
    for (std::size_t k = lines.size(); k > 0 && lines.size() - k < kOpenLines; --k) {
      const std::span<const Line> between = std::span(lines).subspan(k);
      if (continues(lines[k - 1], piece) &&
          (only_small_lines_between(between, lines[k - 1], piece) ||
           only_raised_lines_between(between, lines[k - 1], piece))) {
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

}  // namespace

std::vector<Line> group_into_lines(std::span<const TextChar> chars) {
  return place_ruby(join_pieces(split_out_chords(engine_lines(chars))));
}

}  // namespace vorn::pdf::reading
