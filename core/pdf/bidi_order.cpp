// The order of right-to-left text: whether a line's right-to-left letters are drawn last letter
// first, which way the line reads, and the logical order of glyphs drawn in visual order by the
// Unicode bidirectional algorithm (ICU), each word handed to it in its own direction.
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/pdf/reading_order_internal.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf::reading {

namespace {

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
  // A ligature's further letters follow its first in the text's order already: they go with it.
  auto continues = [&](std::size_t i) { return i > 0 && glyphs[i].c.continues_glyph; };
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (continues(i)) continue;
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
  // A bracket of no word takes the direction of the text around it: in right-to-left text it
  // is drawn mirrored, as those of right-to-left words are.
  for (std::size_t u = 0; U_SUCCESS(status) && u < text.size(); ++u) {
    const std::size_t i = glyph_of_unit[u];
    if (word[i] >= 0 || !is_neutral(glyphs[i].c.code)) continue;
    if (ubidi_getLevelAt(bidi, static_cast<int32_t>(u)) % 2 == 1) {
      glyphs[i].c.code =
          static_cast<char32_t>(u_charMirror(static_cast<UChar32>(glyphs[i].c.code)));
    }
  }
  ubidi_close(bidi);
  if (U_FAILURE(status)) return order;
  order.clear();
  std::vector<char> placed(glyphs.size(), 0);
  for (const int32_t unit : map) {
    if (unit < 0 || static_cast<std::size_t>(unit) >= glyph_of_unit.size()) continue;
    const std::size_t g = glyph_of_unit[static_cast<std::size_t>(unit)];
    if (placed[g]) continue;
    placed[g] = 1;
    order.push_back(g);
    for (std::size_t k = g + 1; k < glyphs.size() && continues(k); ++k) order.push_back(k);
  }
  return order;
}

// Punctuation at either end of a word, drawn in the font of the line's right-to-left letters and
// not in the word's own, is of the text around the word: the brackets and the full stop of
// "(\lr{definition})." in Persian text, set in the Persian font around a Latin word. It is left
// out of the word, so the text around it gives it its direction.
void leave_out_edge_punctuation(const std::vector<Glyph>& g, std::vector<std::ptrdiff_t>& word) {
  auto strong = [&](std::size_t i) {
    return is_left_to_right(g[i].c.code) || is_right_to_left(g[i].c.code);
  };
  std::unordered_set<std::uint32_t> right_to_left_fonts;
  for (const Glyph& x : g) {
    if (is_right_to_left(x.c.code)) right_to_left_fonts.insert(x.c.font);
  }
  for (std::size_t start = 0; start < g.size();) {
    std::size_t end = start + 1;
    while (end < g.size() && word[end] == word[start]) ++end;
    if (word[start] >= 0) {
      std::optional<std::size_t> first, last;
      for (std::size_t i = start; i < end; ++i) {
        if (!strong(i)) continue;
        if (!first) first = i;
        last = i;
      }
      for (std::size_t i = start; first && i < end; ++i) {
        const std::size_t letter = i < *first ? *first : *last;
        if ((i < *first || i > *last) && is_neutral(g[i].c.code) &&
            g[i].c.font != g[letter].c.font && right_to_left_fonts.contains(g[i].c.font)) {
          word[i] = -1;
        }
      }
    }
    start = end;
  }
}

}  // namespace

// Right-to-left text drawn last letter first (visual order) or first letter first.
bool drawn_in_visual_order(const std::vector<Glyph>& g) {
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
  return forwards >= backwards;
}

std::vector<std::size_t> glyphs_left_to_right(const std::vector<Glyph>& g, bool drawn_visually) {
  std::vector<std::size_t> visual;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (g[i].takes_room()) visual.push_back(i);
  }
  if (!drawn_visually) {
    std::stable_sort(visual.begin(), visual.end(), [&](std::size_t a, std::size_t b) {
      return g[a].u0 + g[a].u1 < g[b].u0 + g[b].u1;
    });
  }
  return visual;
}

// The line reads right to left when more of its words do (a line of Persian with a command
// in it), or as many and more of its letters.
bool line_reads_right_to_left(const std::vector<Glyph>& g, const std::vector<std::size_t>& visual,
                              const std::vector<char>& break_after, std::size_t rtl_letters,
                              std::size_t ltr_letters) {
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
  return rtl_words != ltr_words ? rtl_words > ltr_words : rtl_letters >= ltr_letters;
}

std::vector<std::size_t> logical_order(std::vector<Glyph>& glyphs,
                                       const std::vector<std::ptrdiff_t>& visual_at,
                                       const std::vector<char>& break_after, bool rtl) {
  const std::vector<Glyph>& g = glyphs;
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
  leave_out_edge_punctuation(g, word);
  return logical_from_visual(glyphs, word, rtl);
}

}  // namespace vorn::pdf::reading
