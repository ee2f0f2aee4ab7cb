// Accents and combining marks on left-to-right lines: a spacing accent that TeX draws over a
// letter becomes that letter's combining mark, and a mark drawn before its letter moves behind
// it, where Unicode wants it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/pdf/reading_order_internal.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf::reading {

namespace {

// An accent drawn as a glyph of its own is this wide at least, in font sizes.
constexpr float kMinAccentWidth = 0.1f;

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

// Whether the mark at `i` begins a glyph whose further chars hold a letter (a coeng and the
// consonant under it), not only marks and selectors (an accent and its variation selector).
bool begins_letters_glyph(const std::vector<Glyph>& g, std::size_t i) {
  for (std::size_t k = i + 1; k < g.size() && g[k].c.continues_glyph; ++k) {
    if (!g[k].mark && unicode::is_alphabetic(g[k].c.code)) return true;
  }
  return false;
}

}  // namespace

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
// letter after it than to the one before moves behind that letter; one that begins a glyph of
// several chars is none.
void put_marks_after_their_letters(std::vector<Glyph>& g) {
  auto centre = [](const Glyph& x) { return (x.u0 + x.u1) * 0.5f; };
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (!g[i].mark || !g[i].boxed) continue;
    // A mark of no width (an OpenType font's) is drawn after its letter already.
    if (g[i].u1 - g[i].u0 < kMinAccentWidth * g[i].size) continue;
    // A mark that begins a glyph of several chars is in its place among them, and takes the
    // glyph's room: the file maps the glyph to its chars in their order (LibreOffice's Khmer
    // coeng and the consonant under it, "្ស", one glyph that moves the pen after the letter it
    // joins), where the word goes on.
    if (begins_letters_glyph(g, i)) {
      g[i].mark = false;
      continue;
    }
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

}  // namespace vorn::pdf::reading
