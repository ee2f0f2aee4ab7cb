// Words of Thai, Lao, Khmer and Myanmar broken at a line's end with no hyphen: these scripts
// write no space between words, and a text layout library may wrap a line inside one (pango
// does where its dictionary does not know the word). The rest of such a word moves up to the
// line where it began, as the rest of a hyphenated word does, so that it is stored and found
// whole.
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/pdf/reading_order_internal.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf::reading {

namespace {

// The next line of a column starts within this many font sizes below the line before, in type
// of about its size.
constexpr float kMaxLineGap = 1.0f;
constexpr float kSizeSlack = 0.25f;
// A line of running text reaches this share of the next line's length from its right end, at
// least (a ragged right edge included).
constexpr float kShortLine = 0.2f;

// A letter of these scripts inside a word, or a mark on one: not a digit, nor a sign that closes
// a word (Thai's repetition mark ๆ and its abbreviation mark ฯ, Lao's).
bool goes_on_in_word(char32_t c) {
  if (!unicode::is_word_break_script_char(c) || u_isdigit(static_cast<UChar32>(c))) return false;
  if (c == 0x0E2F || c == 0x0E46 || c == 0x0EAF || c == 0x0EC6) return false;
  return unicode::is_alphanumeric(c) || u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK ||
         u_charType(static_cast<UChar32>(c)) == U_COMBINING_SPACING_MARK;
}

// A line of Thai followed by one of Lao ends a word where the script does.
bool same_script(char32_t a, char32_t b) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode x = uscript_getScript(static_cast<UChar32>(a), &status);
  const UScriptCode y = uscript_getScript(static_cast<UChar32>(b), &status);
  return U_SUCCESS(status) && x == y;
}

// Whether `b` is the line after `a` in the same column: below it, in type of its size, over the
// same stretch of the page.
bool goes_on_below(const Line& a, const Line& b) {
  if (a.vertical || b.vertical || !a.has_extent || !b.has_extent) return false;
  if (std::fabs(a.dx - b.dx) > 0.01f || std::fabs(a.dy - b.dy) > 0.01f) return false;
  const float size = std::max(a.size, b.size);
  if (!(size > 0) || std::fabs(a.size - b.size) > kSizeSlack * size) return false;
  // A line that ends well short of the next one ends its paragraph or is a heading.
  const bool full = a.u1 >= b.u1 - kShortLine * (b.u1 - b.u0);
  return full && b.v0 > a.v0 + 0.5f * size && b.v0 - a.v1 <= kMaxLineGap * size && b.u0 < a.u1 &&
         a.u0 < b.u1;
}

std::string text_of(const std::vector<TextChar>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t k = from; k < to; ++k) unicode::append_utf8(out, chars[k].code);
  return out;
}

// How many chars from the start of `b` go on with the word at the end of `a`: none where the
// line ends between two words as the dictionary reads the two runs joined.
std::size_t rest_of_broken_word(const std::vector<TextChar>& a, const std::vector<TextChar>& b) {
  if (a.empty() || b.empty() || !goes_on_in_word(a.back().code) ||
      !goes_on_in_word(b.front().code) || !u_isalpha(static_cast<UChar32>(b.front().code)) ||
      !same_script(a.back().code, b.front().code)) {
    return 0;
  }
  std::size_t tail = a.size();
  while (tail > 0 && !unicode::is_white_space(a[tail - 1].code)) --tail;
  std::size_t head_end = 0;
  while (head_end < b.size() && !unicode::is_white_space(b[head_end].code)) ++head_end;

  const std::string before = text_of(a, tail, a.size());
  const std::string joined = before + text_of(b, 0, head_end);
  const std::vector<std::size_t> breaks = unicode::dictionary_word_breaks(joined);
  std::size_t end = joined.size();
  for (const std::size_t at : breaks) {
    if (at == before.size()) return 0;
    if (at > before.size()) {
      end = at;
      break;
    }
  }
  // From bytes of the joined text back to chars of `b`.
  std::size_t bytes = before.size(), count = 0;
  while (count < head_end && bytes < end) {
    std::string one;
    unicode::append_utf8(one, b[count].code);
    bytes += one.size();
    ++count;
  }
  // Letters before a stop at a line's start are a list's label ("ช. รายการ", "กข. รายการ"):
  // Thai ends its sentences with a space, not a stop.
  std::size_t letters = 0;
  while (letters < count && goes_on_in_word(b[letters].code)) ++letters;
  if (letters < head_end && !goes_on_in_word(b[letters].code)) return 0;
  return letters;
}

}  // namespace

void join_unspaced_breaks(std::vector<ReadLine>& lines) {
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ReadLine& a = lines[i];
    ReadLine& b = lines[i + 1];
    if (a.rtl || b.rtl || !a.line || !b.line || !goes_on_below(*a.line, *b.line)) continue;
    const std::size_t n = rest_of_broken_word(a.chars, b.chars);
    if (n == 0) continue;
    for (std::size_t k = 0; k < n; ++k) {
      TextChar c = b.chars[k];
      c.starts_line = false;
      c.starts_piece = k == 0;
      a.chars.push_back(c);
    }
    b.chars.erase(b.chars.begin(), b.chars.begin() + static_cast<std::ptrdiff_t>(n));
    while (!b.chars.empty() && unicode::is_white_space(b.chars.front().code)) {
      b.chars.erase(b.chars.begin());
    }
    if (b.chars.empty()) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
    } else {
      b.chars.front().starts_line = true;
    }
  }
}

}  // namespace vorn::pdf::reading
