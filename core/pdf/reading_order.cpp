// The line reader: each line of a page through the steps of reading_order_internal.h (lines,
// accents, word gaps, right-to-left order), its glyphs written out in reading order with the
// spaces between words, and the words broken at the lines' ends joined.
#include "core/pdf/reading_order.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/pdf/reading_order_internal.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace reading {

namespace {

// A raised or lowered part of a word: its bottom this far (in heights) from the word's, or the
// line it stands on this far (in font sizes) from the word's. A glyph of a maths line after a
// subscript stands back on the line; a logo's lowered letter (TeX's E) stays in its word.
constexpr float kPieceBaselineShift = 0.5f;
constexpr float kPieceOriginShift = 0.4f;

bool is_presentation_form(char32_t c) {
  return (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

bool is_letter(const Glyph& x) { return is_right_to_left(x.c.code) || is_left_to_right(x.c.code); }

// A line's letters of each direction, and whether the file draws its spaces.
struct LineLetters {
  std::size_t rtl_letters = 0, ltr_letters = 0;
  bool drawn_spaces = false;
};

LineLetters letters_of(const std::vector<Glyph>& g) {
  LineLetters letters;
  for (const Glyph& x : g) {
    if (x.hidden) continue;
    if (is_right_to_left(x.c.code)) ++letters.rtl_letters;
    if (is_left_to_right(x.c.code)) ++letters.ltr_letters;
    letters.drawn_spaces = letters.drawn_spaces || x.space;
  }
  return letters;
}

// Appends the glyphs of `line` in `logical` order to `out` with the spaces between words; a
// raised or lowered part of a word (a superscript) starts a piece of its own. `bidi`: the line
// has right-to-left letters, and two of its letters that are no neighbours in visual order stand
// in different words. `reordered`: the glyphs were drawn in visual order and `logical` is the
// bidirectional order of them.
void append_words(const Line& line, const std::vector<Glyph>& g,
                  const std::vector<std::size_t>& logical,
                  const std::vector<std::ptrdiff_t>& visual_at,
                  const std::vector<char>& break_after, bool bidi, bool reordered, ReadLine& out) {
  std::optional<std::size_t> previous;  // last glyph that took room
  struct WordBand {
    float bottom = 0, v0 = 0, v1 = 0;
    float origin = 0, size = 0;  // across the line, of its first glyph
  };
  auto origin_across = [&](const Glyph& x) {
    return x.c.origin.x * line.dy - x.c.origin.y * line.dx;
  };
  std::optional<WordBand> word;
  for (const std::size_t i : logical) {
    const Glyph& x = g[i];
    if (x.hidden) continue;
    bool piece = false;
    if (x.takes_room()) {
      if (previous && !g[*previous].space && !x.space) {
        const std::ptrdiff_t a = visual_at[*previous], b = visual_at[i];
        const bool neighbours = a >= 0 && b >= 0 && (a - b == 1 || b - a == 1);
        bool apart = bidi;
        if (neighbours) {
          apart = break_after[static_cast<std::size_t>(std::min(a, b))] != 0;
        } else if (reordered && a >= 0 && b >= 0 && !(is_letter(g[*previous]) && is_letter(x))) {
          // A bracket or full stop and the word it stands at, across the run of the other
          // direction between them: apart where the run's end touching either has a gap.
          const auto lo = static_cast<std::size_t>(std::min(a, b));
          const auto hi = static_cast<std::size_t>(std::max(a, b));
          apart = break_after[lo] != 0 || break_after[hi - 1] != 0;
        }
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
          const float shift = std::fabs(origin_across(x) - word->origin);
          if (std::fabs(x.v1 - word->bottom) > kPieceBaselineShift * reference ||
              shift > kPieceOriginShift * std::max(word->size, x.size)) {
            piece = true;
            word.reset();
          }
        }
        if (!word) {
          word = WordBand{x.v1, x.v0, x.v1, origin_across(x), x.size};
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
}

// A glyph the file maps to no character (the engine reads it as U+FFFD) is left out of the
// text, after its place has told the word gaps around it: a snippet or a copy showing
// replacement characters shows nothing the page does. A word of nothing else goes with the
// space before it.
void leave_out_unmapped(ReadLine& line) {
  std::vector<TextChar>& chars = line.chars;
  const auto unmapped = [](const TextChar& c) { return c.code == unicode::kReplacementChar; };
  if (std::none_of(chars.begin(), chars.end(), unmapped)) return;
  std::vector<TextChar> kept;
  kept.reserve(chars.size());
  bool left_out = false;  // glyphs were left out since the last one kept
  bool piece = false;     // and one of them started a piece, as the next one kept does then
  for (TextChar& c : chars) {
    if (unmapped(c)) {
      left_out = true;
      piece = piece || c.starts_piece;
      continue;
    }
    const bool space = unicode::is_white_space(c.code);
    if (space && left_out && (kept.empty() || unicode::is_white_space(kept.back().code))) continue;
    if (!space && piece && !kept.empty()) c.starts_piece = true;
    left_out = piece = false;
    kept.push_back(c);
  }
  if (left_out && !kept.empty() && unicode::is_white_space(kept.back().code)) kept.pop_back();
  chars = std::move(kept);
}

// Scripts written without spaces between words: a zero-width space there is the only mark of a
// word's end.
bool written_without_spaces(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x0F00 && c <= 0x0FFF) ||
         (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
}

// What a browser draws inside a word where it may break it, and that shows nothing there: a soft
// hyphen (a break shows it only at a line's end, where `join_broken_words` reads it), the
// zero-width space that stands for one (between letters of a script written with spaces), a
// word joiner. Left out inside a line, so the word reads whole in the viewer's words and copies
// as in the stored text, and the index does not split it there.
bool shows_nothing_inside(const std::vector<TextChar>& chars, std::size_t i,
                          const TextChar* before) {
  const char32_t c = chars[i].code;
  if (i + 1 >= chars.size()) return false;
  if (c == kSoftHyphen || c == 0x2060 || c == 0xFEFF) return true;
  if (c != 0x200B || !before) return false;
  // Before the hyphen a break shows at a line's end, the space stands for that break too.
  const char32_t a = before->code, b = chars[i + 1].code;
  const bool hyphen = unicode::is_hyphen(b);
  return unicode::is_alphanumeric(a) && (unicode::is_alphanumeric(b) || hyphen) &&
         !written_without_spaces(a) && !written_without_spaces(b);
}

void leave_out_breaks_inside(ReadLine& line) {
  std::vector<TextChar>& chars = line.chars;
  const auto invisible = [](const TextChar& c) {
    return c.code == kSoftHyphen || c.code == 0x200B || c.code == 0x2060 || c.code == 0xFEFF;
  };
  if (std::none_of(chars.begin(), chars.end(), invisible)) return;
  std::vector<TextChar> kept;
  kept.reserve(chars.size());
  bool piece = false;
  bool breaks_marked = false;  // the word being read had a soft hyphen, or a space for one
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (invisible(chars[i]) &&
        shows_nothing_inside(chars, i, kept.empty() ? nullptr : &kept.back())) {
      piece = piece || chars[i].starts_piece;
      breaks_marked = breaks_marked || chars[i].code == kSoftHyphen || chars[i].code == 0x200B;
      continue;
    }
    if (unicode::is_white_space(chars[i].code)) breaks_marked = false;
    kept.push_back(chars[i]);
    if (piece) kept.back().starts_piece = true;
    piece = false;
  }
  // A word whose places to break the file marks, broken at the line's end by a hyphen, broke at
  // one of them (wkhtmltopdf draws the hyphen alone there): the hyphen shows only the break,
  // whatever the pieces around it.
  std::size_t end = kept.size();
  while (end > 0 && unicode::is_white_space(kept[end - 1].code)) --end;
  if (breaks_marked && end >= 2 && unicode::is_hyphen(kept[end - 1].code) &&
      unicode::is_alphanumeric(kept[end - 2].code)) {
    kept[end - 1].code = kSoftHyphen;
  }
  chars = std::move(kept);
}

ReadLine read_line(const Line& line) {
  std::vector<Glyph> glyphs = line.glyphs;
  const std::vector<Glyph>& g = glyphs;
  ReadLine out;
  out.line = &line;
  if (!line.vertical &&
      std::any_of(g.begin(), g.end(), [](const Glyph& x) { return is_right_to_left(x.c.code); })) {
    read_zero_width_spaces(glyphs);
  }
  if (!line.vertical) read_spaces_drawn_over(glyphs);
  const LineLetters letters = letters_of(g);
  const bool bidi = letters.rtl_letters > 0 && !line.vertical;
  // A ligature's further letters stand where its glyph ends and take no room of their own: in
  // right-to-left text they would stand between the glyph and the one it joins.
  if (bidi) {
    for (Glyph& x : glyphs) x.mark = x.mark || x.c.continues_glyph;
  }
  if (!bidi && !line.vertical) {
    mark_accents_over_letters(glyphs);
    put_marks_after_their_letters(glyphs);
  }
  const bool drawn_visually = !bidi || drawn_in_visual_order(g);
  const std::vector<std::size_t> visual = glyphs_left_to_right(g, drawn_visually);
  const std::vector<char> break_after = word_breaks(g, visual, letters.drawn_spaces);
  std::vector<std::ptrdiff_t> visual_at(g.size(), -1);
  for (std::size_t k = 0; k < visual.size(); ++k) {
    visual_at[visual[k]] = static_cast<std::ptrdiff_t>(k);
  }
  if (bidi) {
    out.rtl =
        line_reads_right_to_left(g, visual, break_after, letters.rtl_letters, letters.ltr_letters);
  }
  std::vector<std::size_t> logical;
  if (bidi && drawn_visually) {
    logical = logical_order(glyphs, visual_at, break_after, out.rtl);
  } else {
    logical.resize(g.size());
    std::iota(logical.begin(), logical.end(), std::size_t{0});
  }
  append_words(line, g, logical, visual_at, break_after, bidi, bidi && drawn_visually, out);
  leave_out_unmapped(out);
  leave_out_breaks_inside(out);
  return out;
}

}  // namespace

}  // namespace reading

std::vector<TextChar> order_for_reading(std::span<const TextChar> chars) {
  const std::vector<reading::Line> lines = reading::group_into_lines(chars);
  std::vector<reading::ReadLine> read;
  read.reserve(lines.size());
  for (const reading::Line& line : lines) {
    reading::ReadLine r = reading::read_line(line);
    if (!r.chars.empty()) read.push_back(std::move(r));
  }
  reading::join_broken_words(read);
  reading::join_unspaced_breaks(read);
  std::vector<TextChar> out;
  out.reserve(chars.size() + chars.size() / 4);
  for (reading::ReadLine& line : read) {
    line.chars.front().starts_line = true;
    out.insert(out.end(), line.chars.begin(), line.chars.end());
  }
  return out;
}

}  // namespace vorn::pdf
