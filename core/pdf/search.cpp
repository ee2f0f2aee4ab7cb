#include "core/pdf/search.h"

#include <algorithm>
#include <cmath>

#include "core/pdf/reading_order.h"
#include "core/query/words.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

constexpr std::size_t kLineBreak = static_cast<std::size_t>(-1);

struct Unit {
  char32_t code;      // folded unless matching case; every white space run becomes ' '
  std::size_t index;  // into the chars, or kLineBreak
};

bool is_combining_accent(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

// The page and the term are compared in the compatibility form the index keeps (NFKC: a
// full-width "ａ" is an "a", a ligature "ﬁ" is "fi"), and without "Match case" also folded as the
// search folds them (case, and accents on Latin letters), one base character and the accents
// after it at a time, so that each unit still knows the character it came from and both sides
// fold alike.
template <typename Emit>
void fold_cluster(std::u32string_view cluster, std::size_t index, bool match_case, Emit&& emit) {
  std::string text;
  for (char32_t c : cluster) unicode::append_utf8(text, c);
  const std::string compatible = unicode::normalize_nfkc(text);
  const std::string folded = match_case ? compatible : query::fold_case_and_diacritics(compatible);
  for (std::size_t i = 0; i < folded.size();) emit(Unit{unicode::decode_utf8(folded, i), index});
}

std::vector<Unit> page_units(const std::vector<TextChar>& chars, bool match_case) {
  std::vector<Unit> units;
  units.reserve(chars.size());
  std::u32string cluster;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].starts_line && !units.empty()) units.push_back({U' ', kLineBreak});
    const char32_t c = chars[i].code;
    // A hyphen the page only guessed at may be the break of one word: the stored text, read
    // with the whole document, may have joined it.
    if (c == kSoftHyphen || chars[i].guessed_break) {
      units.push_back({kSoftHyphen, i});
    } else if (unicode::is_white_space(c)) {
      if (!units.empty() && units.back().code == U' ') continue;
      units.push_back({U' ', i});
    } else if (c < 0x80 && match_case) {
      units.push_back({c, i});
    } else {
      cluster.assign(1, c);
      while (i + 1 < chars.size() && !chars[i + 1].starts_line &&
             is_combining_accent(chars[i + 1].code)) {
        cluster.push_back(chars[++i].code);
      }
      fold_cluster(cluster, i + 1 - cluster.size(), match_case,
                   [&](Unit u) { units.push_back(u); });
    }
  }
  return units;
}

std::u32string term_units(std::string_view term, bool match_case) {
  std::u32string out;
  std::u32string cluster;
  auto flush = [&] {
    if (cluster.empty()) return;
    fold_cluster(cluster, 0, match_case, [&](Unit u) { out.push_back(u.code); });
    cluster.clear();
  };
  for (std::size_t i = 0; i < term.size();) {
    const char32_t c = unicode::decode_utf8(term, i);
    if (unicode::is_white_space(c)) {
      flush();
      if (!out.empty() && out.back() != U' ') out.push_back(U' ');
    } else {
      if (!is_combining_accent(c)) flush();
      cluster.push_back(c);
    }
  }
  flush();
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

Rect unite(const Rect& a, const Rect& b) {
  return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
              std::max(a.y1, b.y1)};
}

// Off the page's axes by more than this (as the sine of the angle).
constexpr float kTilted = 0.05f;

// The glyphs from `first` to `last` of one line as they stand on it.
TextMatch::Shape shape_of(const TextChar& first, const TextChar& last, int glyphs) {
  TextMatch::Shape shape;
  shape.glyphs = glyphs;
  const float length = std::hypot(first.dir_x, first.dir_y);
  if (!(length > 0)) return shape;
  const float dx = first.dir_x / length, dy = first.dir_y / length;
  shape.tilted = std::min(std::fabs(dx), std::fabs(dy)) > kTilted;
  shape.length = (last.user_quad.lr.x - first.user_quad.ll.x) * dx +
                 (last.user_quad.lr.y - first.user_quad.ll.y) * dy;
  shape.height = std::hypot(first.user_quad.ul.x - first.user_quad.ll.x,
                            first.user_quad.ul.y - first.user_quad.ll.y);
  return shape;
}

}  // namespace

std::vector<TextMatch> find_text(const std::vector<TextChar>& chars, std::string_view term,
                                 bool match_case, bool whole_word) {
  std::vector<TextMatch> matches;
  const std::u32string needle = term_units(term, match_case);
  if (needle.empty()) return matches;
  const std::vector<Unit> units = page_units(chars, match_case);
  // Where the page's text joined a word broken at a line's end, the hyphen the break shows
  // (a soft hyphen) matches a hyphen of the term, the break of a compound at its own hyphen; it
  // is passed over otherwise, as no part of the word it breaks.
  auto is_hyphen = [](char32_t c) { return unicode::is_hyphen(c); };
  // A word goes on through the marks it is spelt with (a virama after the consonant of a
  // two-letter Hindi word), as the index reads it.
  auto in_word = [&](std::size_t k) {
    return query::is_index_word_char(units[k].code) || units[k].code == kSoftHyphen;
  };
  std::vector<std::size_t> passed_over;
  std::size_t at = 0;
  while (at < units.size()) {
    passed_over.clear();
    std::size_t end = at;
    bool hit = units[at].code != kSoftHyphen;
    for (std::size_t k = 0; k < needle.size() && hit; ++k, ++end) {
      while (end < units.size() && units[end].code == kSoftHyphen && !is_hyphen(needle[k])) {
        passed_over.push_back(end++);
      }
      hit = end < units.size() && (units[end].code == needle[k] ||
                                   (units[end].code == kSoftHyphen && is_hyphen(needle[k])));
    }
    if (hit && whole_word) {
      const bool before_ok = at == 0 || !in_word(at - 1);
      const bool after_ok = end == units.size() || !in_word(end);
      hit = before_ok && after_ok;
    }
    if (!hit) {
      ++at;
      continue;
    }
    TextMatch match;
    bool open_line = false;
    const TextChar* line_first = nullptr;
    const TextChar* line_last = nullptr;
    int glyphs = 0;
    auto close_line = [&] {
      if (line_first) match.shapes.push_back(shape_of(*line_first, *line_last, glyphs));
      line_first = nullptr;
      glyphs = 0;
    };
    for (std::size_t k = at; k < end; ++k) {
      if (std::find(passed_over.begin(), passed_over.end(), k) != passed_over.end()) continue;
      const std::size_t index = units[k].index;
      if (index == kLineBreak) {
        open_line = false;
        continue;
      }
      const TextChar& c = chars[index];
      if (c.starts_line || c.starts_piece) open_line = false;
      if (unicode::is_white_space(c.code)) continue;
      if (!open_line) {
        close_line();
        match.rects.push_back(c.box);
        line_first = &c;
        open_line = true;
      } else {
        match.rects.back() = unite(match.rects.back(), c.box);
      }
      line_last = &c;
      ++glyphs;
    }
    close_line();
    if (!match.rects.empty()) matches.push_back(std::move(match));
    at = end;
  }
  return matches;
}

namespace {

bool centre_inside(const TextChar& c, const Rect& rect) {
  const float cx = (c.box.x0 + c.box.x1) / 2;
  const float cy = (c.box.y0 + c.box.y1) / 2;
  return cx >= rect.x0 && cx <= rect.x1 && cy >= rect.y0 && cy <= rect.y1;
}

}  // namespace

int count_chars_in(const std::vector<TextChar>& chars, const Rect& rect) {
  int n = 0;
  for (const TextChar& c : chars) {
    if (centre_inside(c, rect) && !unicode::is_zero_width_char(c.code)) ++n;
  }
  return n;
}

std::string text_in_rect(const std::vector<TextChar>& chars, const Rect& rect) {
  std::string text;
  for (const TextChar& c : chars) {
    if (!centre_inside(c, rect) || c.code == kSoftHyphen) continue;
    if (c.starts_line && !text.empty()) text += ' ';
    unicode::append_utf8(text, c.code);
  }
  return std::string(unicode::trim(text));
}

}  // namespace vorn::pdf
