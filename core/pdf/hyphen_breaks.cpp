// Words broken by a hyphen at a line's end: the rest of the word joins the line where it
// began, the hyphen kept where the word has it anyway ("well-known") and made soft where it only
// shows the break. One rule tells the two apart, by the words around the break, leaving the
// pieces of every break out of them: the page's words where one page is read alone, the whole
// document's once every page is read.
#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/page_layout/word_lines.h"
#include "core/pdf/break_vocabulary.h"
#include "core/pdf/reading_order.h"
#include "core/pdf/reading_order_internal.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

using unicode::is_hyphen;
using vocab::count_letters;
using vocab::is_mark;
using vocab::is_word_char;
using vocab::Vocabulary;

bool starts_upper_case(const std::string& word) {
  std::size_t at = 0;
  return !word.empty() && u_isupper(static_cast<UChar32>(unicode::decode_utf8(word, at)));
}

bool has_lower_case(std::string_view word) {
  for (std::size_t at = 0; at < word.size();) {
    if (u_islower(static_cast<UChar32>(unicode::decode_utf8(word, at)))) return true;
  }
  return false;
}

// Whether a word (all of it between spaces, `break_at` the byte of the break) is a web address
// or a file name of several parts, which a line breaks after its own hyphens and never
// hyphenates: it holds "://", "www." or "#", a dotted name before a slash ("ctan.org/pkg"), or a
// dot before a letter ("de.pdf") and another hyphen.
bool is_address(std::string_view word, std::size_t break_at) {
  if (word.find("://") != std::string_view::npos || word.find("www.") != std::string_view::npos ||
      word.find('#') != std::string_view::npos) {
    return true;
  }
  auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  bool dot = false;
  for (std::size_t at = 0; at < word.size(); ++at) {
    if (word[at] == '.' && at > 0 && at + 1 < word.size() &&
        std::isalnum(static_cast<unsigned char>(word[at - 1])) &&
        std::isalpha(static_cast<unsigned char>(word[at + 1]))) {
      dot = true;
    } else if (word[at] == '/') {
      // The name before the slash, back to the last character no name holds.
      std::size_t start = at;
      while (start > 0 && (name_char(word[start - 1]) || word[start - 1] == '.')) --start;
      const std::string_view name = word.substr(start, at - start);
      if (name.find('.') != std::string_view::npos) return true;
    }
  }
  const std::size_t other_hyphen = word.find('-');
  return dot && other_hyphen != std::string_view::npos && other_hyphen != break_at;
}

// Whether the hyphen at a line's end between `head` and `tail` (the letters and digits on each
// side of it) is a compound's own, by the words of `vocabulary`. The more common of the word's
// two forms in the document decides: with its hyphen a compound, whole the break of one word
// ("copyright" written whole hundreds of times beside a few "copy-right"), as many of each a
// compound. Without either the hyphen stays in a word with another hyphen after the break
// (`hyphen_after`: a compound broken at one of its own, "up-to-date", "Fribourg-en-Brisgau")
// where a piece beside the break is a word or the one after it is short, in
// an address, beside a piece of one letter (no syllable: "Pd-N-heterocyclic"), before a piece
// that starts with a capital and goes on in lower case or follows one in lower case
// ("non-English", "non-ASCII"; an all-capitals word's rest is no such piece), in capitals where
// either piece is a word used elsewhere (no syllable of "STA-DIA" is), and in lower case between
// pieces that are both words used elsewhere when one of them also forms other compounds ("self-",
// "non-", "-like") or the document writes them as a phrase twice or more ("math mode" beside
// "math-mode");
// pieces in lower case that are words but form no compound are as often the syllables of one
// ("some-times", "with-out", German "Programm-struktur").
// The letters of a compound's piece short enough to be no syllable that another hyphen ends
// ("to", "en", "the").
constexpr std::size_t kShortCompoundPiece = 3;
// A phrase written this often is the document's habit, not two words that met by chance ("some
// times").
constexpr int kMinPhrases = 2;
// The letters of a first piece short enough to be a prefix or a syllable as often as a word
// ("re", "in", "out", "left").
constexpr std::size_t kShortFirstPiece = 4;
// A stem that runs over the break takes at least this many letters of the piece after it.
constexpr std::size_t kMinStemLetters = 2;
constexpr std::size_t kMinStemHead = 3;

// Whether the document writes whole a word that runs from `head` over half of `tail` or more, but
// not all of it: an ending of an agglutinative language after the break, or a case ending of a
// compound ("metin-den" beside "metinde", Finnish "asia-sanaa" beside "asiasana"), is the break of
// a word it writes whole in another form.
bool writes_stem_across(const Vocabulary& vocabulary, const std::string& head,
                        const std::string& tail) {
  // A piece of two letters is as often a word of its own before a compound's hyphen ("no-boxed"
  // beside "nobox"); before a capital the stem is evidence as written ("Signatur-Namen" beside
  // "Signaturname" is a compound's).
  if (count_letters(head) < kMinStemHead) return false;
  const bool capital = starts_upper_case(tail) && has_lower_case(head + tail);
  std::vector<std::size_t> ends;  // after each letter of `tail`
  for (std::size_t at = 0; at < tail.size();) {
    unicode::decode_utf8(tail, at);
    ends.push_back(at);
  }
  const std::size_t letters = ends.size();
  for (std::size_t n = std::max<std::size_t>(kMinStemLetters, (letters + 1) / 2); n < letters;
       ++n) {
    const std::string stem = head + tail.substr(0, ends[n - 1]);
    if ((capital ? vocabulary.as_written(stem) : vocabulary.occurrences(stem)) > 0) return true;
  }
  return false;
}

bool keeps_hyphen(const Vocabulary& vocabulary, const std::string& head, const std::string& tail,
                  bool address, bool hyphen_after) {
  const int hyphenated = vocabulary.occurrences(head + "-" + tail);
  // Before a capital the word whole is evidence as written ("PostScript", not "Fußzeile" for
  // "Fuß-Zeile"), or in capitals throughout ("WARRANTY").
  const std::string whole = head + tail;
  const bool capital = starts_upper_case(tail) && has_lower_case(whole);
  const int joined = capital ? vocabulary.as_written(whole) : vocabulary.occurrences(whole);
  // After a short word a document writes both forms of one word as often ("re-written" beside
  // "rewritten"): the piece is a prefix or a syllable, and the word whole is its reading. Before a
  // capital it is a compound's, as a command's name writes it whole ("Meta-Comment" beside
  // "\MetaComment").
  if (joined > 0 && !capital && count_letters(head) <= kShortFirstPiece) {
    return hyphenated > joined;
  }
  if (hyphenated > 0 || joined > 0) return hyphenated >= joined;
  if (writes_stem_across(vocabulary, head, tail)) return false;
  // A compound broken at one of its own goes on with a word or a short piece ("up-to-date",
  // "Fribourg-en-Brisgau"), or breaks after a word ("design-implementation-application"); a
  // syllable after a syllable is a word's break ("method-ology-independent").
  const bool compound_after =
      hyphen_after && (count_letters(tail) <= kShortCompoundPiece ||
                       vocabulary.occurrences(tail) > 0 || vocabulary.occurrences(head) > 0);
  if (compound_after || address || count_letters(head) == 1 || count_letters(tail) == 1 ||
      (starts_upper_case(tail) && (has_lower_case(tail) || has_lower_case(head)))) {
    return true;
  }
  const bool head_word = vocabulary.occurrences(head) > 0;
  const bool tail_word = vocabulary.occurrences(tail) > 0;
  // In capitals a piece that is a word of the document is as often a name's part
  // ("ARABIC-FATHATAN", "ARABIC-HAMZA") as a syllable.
  if (!has_lower_case(whole)) return head_word || tail_word;
  return head_word && tail_word &&
         (vocabulary.in_compounds(head) > 0 || vocabulary.in_compounds(tail) > 0 ||
          vocabulary.phrases(head, tail) >= kMinPhrases);
}

// Whether a word holds a hyphen.
bool has_hyphen(std::string_view word) {
  for (std::size_t at = 0; at < word.size();) {
    if (is_hyphen(unicode::decode_utf8(word, at))) return true;
  }
  return false;
}

// A conjunction after a line-end hyphen: the hyphen is a suspended one ("Vor- und
// Frühgeschichte", "pre- and post-war"), which stays with the word before it.
bool is_conjunction(std::string_view word) { return page_layout::is_suspending_conjunction(word); }

// How a hyphen at a line's end before a conjunction reads, by the words of `vocabulary`: a
// suspended one (none), unless the document writes the word whole ("oper- and" beside "operand",
// "Kür- bis") or with that hyphen ("bitops-bitwise- and" beside "bitops-bitwise-and"), whichever
// it writes more often (true: the hyphen stays). `lead` is all of the word before the break, its
// own hyphens included.
std::optional<bool> reads_past_conjunction(const Vocabulary& vocabulary, const std::string& lead,
                                           const std::string& tail) {
  const int hyphenated = vocabulary.occurrences(lead + "-" + tail);
  const int joined = vocabulary.occurrences(lead + tail);
  if (hyphenated == 0 && joined == 0) return std::nullopt;
  return hyphenated >= joined;
}

// The run of letters and digits (and marks over them) that ends at byte `end` of `text`, with
// the hyphens between them where `with_hyphens` (all of a word before a break, its own hyphens
// included).
std::string run_before(std::string_view text, std::size_t end, bool with_hyphens = false) {
  std::size_t start = end;
  while (start > 0) {
    std::size_t k = start - 1;
    while (k > 0 && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    std::size_t next = k;
    const char32_t c = unicode::decode_utf8(text, next);
    if (!is_word_char(c) && !(with_hyphens && is_hyphen(c))) break;
    start = k;
  }
  while (start < end && text[start] == '-') ++start;
  return std::string(text.substr(start, end - start));
}

// The run of letters and digits that starts at byte `start` of `text`.
std::string letters_after(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size()) {
    std::size_t next = end;
    if (!is_word_char(unicode::decode_utf8(text, next))) break;
    end = next;
  }
  return std::string(text.substr(start, end - start));
}

}  // namespace

namespace reading {

namespace {

// The line after a broken word: its top at most this many font sizes below the line's bottom.
constexpr float kNextLineDistance = 1.0f;
// Lines read between a broken word's pieces that stand in the margin beside the text (margin
// notes, index entries in the margin, line numbers): at most this many are passed over.
constexpr std::size_t kMaxAsides = 3;
// Pieces of one row stand at most this many font sizes apart: the word gaps of a line justified
// wide, not the gutter between columns set side by side.
constexpr float kRowGap = 2.0f;
// A column whose last row ends in a broken word that the next column goes on with: at least
// this many rows, and the next column's first row no more than this many font sizes lower than
// its top.
constexpr std::size_t kMinColumnRows = 3;
constexpr float kColumnTopSlack = 2.0f;
// A row in type this many times the size of a column's text is a heading.
constexpr float kHeadingSize = 1.2f;

std::string text_of(std::span<const TextChar> chars) {
  std::string out;
  for (const TextChar& c : chars) unicode::append_utf8(out, c.code);
  return out;
}

// A row of running text as the page shows it: the lines read one after the other in one band,
// left to right. The engine reports a line of widely justified words in pieces.
struct Row {
  const Line* line = nullptr;  // the first piece
  float u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  float size = 0;
  bool running = false;  // every piece reads left to right in a column of running text
  // Where a piece of spaces after the row's last piece ends.
  float gap_end = -std::numeric_limits<float>::infinity();
};

bool in_running_text(const ReadLine& line) {
  const Line& a = *line.line;
  return !a.vertical && !a.ruby_of && !line.rtl && a.has_extent;
}

// The row of each line: `row_of[i]` indexes `rows`.
struct Rows {
  std::vector<Row> rows;
  std::vector<std::size_t> row_of;
};

Rows rows_of(const std::vector<ReadLine>& lines) {
  Rows out;
  out.row_of.reserve(lines.size());
  for (const ReadLine& line : lines) {
    const Line& a = *line.line;
    // A piece of nothing but spaces that the engine reports apart, in the band of the row before
    // it and right after it, is a gap of that row, however wide justifying made it: the row
    // goes on past it.
    if (!a.has_extent && !a.glyphs.empty() && !out.rows.empty() && out.rows.back().running) {
      Row& row = out.rows.back();
      float u0 = a.glyphs.front().u0, u1 = a.glyphs.front().u1;
      float v0 = a.glyphs.front().v0, v1 = a.glyphs.front().v1;
      for (const Glyph& g : a.glyphs) {
        u0 = std::min(u0, g.u0), u1 = std::max(u1, g.u1);
        v0 = std::min(v0, g.v0), v1 = std::max(v1, g.v1);
      }
      const float overlap = std::min(row.v1, v1) - std::max(row.v0, v0);
      if (same_direction(*row.line, a) && overlap >= 0.5f * std::min(row.v1 - row.v0, v1 - v0) &&
          u0 >= row.u1 - 0.3f * row.size &&
          u0 <= std::max(row.u1, row.gap_end) + kRowGap * row.size) {
        row.gap_end = std::max(row.gap_end, u1);
        out.row_of.push_back(out.rows.size() - 1);
        continue;
      }
    }
    const bool running = in_running_text(line);
    if (running && !out.rows.empty() && out.rows.back().running) {
      Row& row = out.rows.back();
      const float thin = std::min(row.v1 - row.v0, a.v1 - a.v0);
      const float overlap = std::min(row.v1, a.v1) - std::max(row.v0, a.v0);
      const float size = std::max(row.size, a.size);
      if (same_direction(*row.line, a) && overlap >= 0.5f * thin && a.u0 >= row.u1 - 0.3f * size &&
          a.u0 <= std::max(row.u1, row.gap_end) + kRowGap * size) {
        row.u1 = std::max(row.u1, a.u1);
        row.v0 = std::min(row.v0, a.v0);
        row.v1 = std::max(row.v1, a.v1);
        row.size = std::max(row.size, a.size);
        out.row_of.push_back(out.rows.size() - 1);
        continue;
      }
    }
    out.rows.push_back(Row{&a, a.u0, a.u1, a.v0, a.v1, a.size, running});
    out.row_of.push_back(out.rows.size() - 1);
  }
  return out;
}

bool similar_size(const Row& a, const Row& b) {
  return std::abs(a.size - b.size) <= 0.1f * std::max(a.size, b.size);
}

// Whether `b` is the row that follows `a` in the same column of running text. It may start
// further left where `a` starts after an indent as long as it reaches well into `a`.
bool follows_in_column(const Row& a, const Row& b) {
  if (!a.running || !b.running || !same_direction(*a.line, *b.line)) return false;
  const float size = std::max(a.size, b.size);
  if (!(b.v0 > a.v0 && b.v0 - a.v1 <= kNextLineDistance * size && b.u0 < a.u1)) return false;
  return b.u0 >= a.u0 - 3.0f * size || b.u1 >= a.u0 + size;
}

// The column a row stands in: the rows read before it, each above the next, none wider than it
// (a heading or a paragraph in full measure above a page's columns is no part of them).
struct Column {
  float top = 0, left = 0, right = 0;
  std::size_t rows = 1;
};

Column column_of(const std::vector<Row>& rows, std::size_t r) {
  const Row& a = rows[r];
  Column column{a.v0, a.u0, a.u1, 1};
  for (std::size_t k = r; k > 0; --k) {
    const Row& above = rows[k - 1];
    if (!above.running || !(above.v0 < rows[k].v0) || above.u0 < a.u0 - 6.0f * a.size ||
        above.u1 > a.u1 + a.size || above.u1 <= a.u0) {
      break;
    }
    // A heading in larger type, above the column's text or inside it, is no row of it: the
    // column's top is where its text starts.
    if (above.size > kHeadingSize * a.size) continue;
    column.top = above.v0;
    column.left = std::min(column.left, above.u0);
    column.right = std::max(column.right, above.u1);
    ++column.rows;
  }
  return column;
}

// Whether row `b`, read right after row `a` of `column`, is the first row of the next column: it
// stands right of the column, no lower than its top, in type of the same size.
bool starts_next_column(const Row& a, const Column& column, const Row& b) {
  if (!a.running || !b.running || !same_direction(*a.line, *b.line) || !similar_size(a, b)) {
    return false;
  }
  const float size = std::max(a.size, b.size);
  return b.u0 >= a.u1 - 0.5f * size && b.v1 <= a.v0 && column.rows >= kMinColumnRows &&
         b.v0 <= column.top + kColumnTopSlack * size;
}

// Whether `m` stands in the margin of `column`: wholly left or wholly right of it.
bool in_margin(const Column& column, const Row& m) {
  return m.u1 <= column.left + 0.5f * m.size || m.u0 >= column.right - 0.5f * m.size;
}

// Whether `m`, read after row `a` of `column`, is a note in the margin beside it: narrower than
// half the column, not above the row. It may stand well below the row it belongs to: a note
// that would run into the one before is pushed down the margin, and is still drawn with its
// own row.
bool stands_beside(const Row& a, const Column& column, const Row& m) {
  return in_margin(column, m) && 2.0f * (m.u1 - m.u0) < column.right - column.left && m.v1 > a.v0;
}

// Whether the last of the first `n` chars is a minus sign after two letters: PostScript's Latin-1
// encoding names the hyphen-minus of plain text "minus" (a2ps and its kin, through ps2pdf), so
// every hyphen of such a page reads as U+2212. It breaks a word only before a rest in lower case
// (`continuation`); the minus of a formula at a line's end follows a variable or a space.
bool is_minus_break(const std::vector<TextChar>& chars, std::size_t n) {
  return n >= 3 && chars[n - 1].code == 0x2212 && unicode::is_alphabetic(chars[n - 2].code) &&
         unicode::is_alphabetic(chars[n - 3].code);
}

// Where the hyphen of a word broken at the end of `chars` stands: the last character that is no
// space (OCR programs put a space after every word, the last of a line included), after a letter
// or digit.
std::optional<std::size_t> hyphen_at_end(const std::vector<TextChar>& chars) {
  std::size_t n = chars.size();
  while (n > 0 && unicode::is_white_space(chars[n - 1].code)) --n;
  if (is_minus_break(chars, n)) return n - 1;
  if (n < 2 || !is_hyphen(chars[n - 1].code) || !is_word_char(chars[n - 2].code)) {
    return std::nullopt;
  }
  return n - 1;
}

std::size_t first_non_space(const std::vector<TextChar>& chars) {
  std::size_t first = 0;
  while (first < chars.size() && unicode::is_white_space(chars[first].code)) ++first;
  return first;
}

// The extent of line `lines[j]` alone, and of its row from it on.
Row line_row(const ReadLine& line) {
  const Line& a = *line.line;
  return Row{&a, a.u0, a.u1, a.v0, a.v1, a.size, in_running_text(line)};
}

Row row_from(const std::vector<ReadLine>& lines, const Rows& rows, std::size_t j) {
  Row row = rows.rows[rows.row_of[j]];
  row.u0 = lines[j].line->u0;
  return row;
}

// The line that goes on with the word broken at the end of `lines[i]`: the one that starts the
// rest of the next row of its column, past lines in the margin beside the text (notes, which may
// share a row with the rest), or the first row of the next column.
std::optional<std::size_t> continuation(const std::vector<ReadLine>& lines, const Rows& rows,
                                        std::size_t i) {
  const std::size_t r = rows.row_of[i];
  if (i + 1 >= lines.size() || rows.row_of[i + 1] == r || !hyphen_at_end(lines[i].chars)) {
    return std::nullopt;
  }
  const Row& a = rows.rows[r];
  const Column column = column_of(rows.rows, r);
  const TextChar& hyphen = lines[i].chars[*hyphen_at_end(lines[i].chars)];
  const float hyphen_size = hyphen.size;
  std::size_t asides = 0;
  for (std::size_t j = i + 1; j < lines.size() && asides <= kMaxAsides; ++j) {
    const Row piece = line_row(lines[j]);
    const Row b = row_from(lines, rows, j);
    const std::vector<TextChar>& chars = lines[j].chars;
    const std::size_t first = first_non_space(chars);
    const bool word = first < chars.size() && unicode::is_alphanumeric(chars[first].code) &&
                      (hyphen.code != 0x2212 || u_islower(static_cast<UChar32>(chars[first].code)));
    // A note in the margin with the rest of the row after it, and a line number that the
    // engine reads as the start of the line beside it, in type of its own, go on with no word.
    const bool in_column = !(in_margin(column, piece) && b.u1 > piece.u1 + a.size) &&
                           (!word || !(hyphen_size > 0) || !(chars[first].size > 0) ||
                            std::abs(chars[first].size - hyphen_size) <= 0.25f * hyphen_size);
    if (word && ((in_column && follows_in_column(a, b)) ||
                 (asides == 0 && starts_next_column(a, column, b)))) {
      return j;
    }
    if (!stands_beside(a, column, piece)) return std::nullopt;
    ++asides;
  }
  return std::nullopt;
}

// The page's words, each broken word's pieces left out: what one page alone says of its breaks.
Vocabulary page_vocabulary(const std::vector<ReadLine>& lines,
                           const std::vector<std::optional<std::size_t>>& continues_at) {
  std::vector<char> starts_rest(lines.size(), 0);
  for (const std::optional<std::size_t>& j : continues_at) {
    if (j) starts_rest[*j] = 1;
  }
  Vocabulary vocabulary;
  // The pieces of each break, as a phrase the page may write elsewhere.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!continues_at[i]) continue;
    const std::vector<TextChar>& chars = lines[i].chars;
    const std::vector<TextChar>& rest = lines[*continues_at[i]].chars;
    const std::size_t at = *hyphen_at_end(chars);
    std::size_t start = at;
    while (start > 0 && is_word_char(chars[start - 1].code)) --start;
    const std::size_t first = first_non_space(rest);
    std::size_t end = first;
    while (end < rest.size() && is_word_char(rest[end].code)) ++end;
    vocabulary.want_phrase(text_of(std::span(chars).subspan(start, at - start)),
                           text_of(std::span(rest).subspan(first, end - first)));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<TextChar>& chars = lines[i].chars;
    std::size_t head = chars.size();  // where the broken word at the line's end starts
    if (continues_at[i]) {
      head = *hyphen_at_end(chars);
      while (head > 0 && !unicode::is_white_space(chars[head - 1].code)) --head;
    }
    const std::size_t rest = starts_rest[i] ? first_non_space(chars) : chars.size();
    for (std::size_t k = 0; k < chars.size(); ++k) {
      vocabulary.feed(chars[k].code, k == 0);
      if (k == head || k == rest) vocabulary.skip_word();
    }
    vocabulary.end_word();
  }
  return vocabulary;
}

// Joins the rest of the word broken at the end of `lines[i]` from `lines[j]`; false when that
// leaves `lines[j]` empty and removes it.
bool join_rest(std::vector<ReadLine>& lines, Rows& rows, std::size_t i, std::size_t j,
               const Vocabulary& vocabulary) {
  std::vector<TextChar>& a = lines[i].chars;
  std::vector<TextChar>& b = lines[j].chars;
  const std::size_t at = *hyphen_at_end(a);
  a.resize(at + 1);
  TextChar& hyphen = a.back();
  std::size_t letter = at - 1;  // the letter or digit before the hyphen, past its marks
  while (letter > 0 && is_mark(a[letter].code)) --letter;
  const char32_t before = a[letter].code;
  const std::size_t first = first_non_space(b);
  std::size_t end = first;
  while (end < b.size() && !unicode::is_white_space(b[end].code)) ++end;

  // The broken word's two pieces: the letters and digits on each side of the hyphen.
  std::size_t start = at;
  while (start > 0 && is_word_char(a[start - 1].code)) --start;
  const std::string head = text_of(std::span(a).subspan(start, at - start));
  std::size_t letters_end = first;
  while (letters_end < end && is_word_char(b[letters_end].code)) ++letters_end;
  const std::string tail = text_of(std::span(b).subspan(first, letters_end - first));

  // A conjunction after the hyphen makes it a suspended one ("Vor- und Frühgeschichte", "pre- and
  // post-war"), which stays with its word and leaves the lines as they are, unless the page writes
  // the word otherwise; either way the rest of the document may settle it (a soft hyphen is the
  // break of one word whatever follows it).
  std::optional<bool> past_conjunction;
  if (hyphen.code != kSoftHyphen &&
      is_conjunction(text_of(std::span(b).subspan(first, end - first)))) {
    const std::string text = text_of(std::span(a).subspan(0, at));
    past_conjunction =
        reads_past_conjunction(vocabulary, run_before(text, text.size(), true), tail);
    hyphen.guessed_break = unicode::is_alphabetic(before);
    if (!past_conjunction) return true;
  }

  // A soft hyphen of the file's own shows the break of one word; a number keeps its hyphen
  // ("1990-2000", "A4-size"). Between letters the page's reading is a guess that the rest of
  // the document may settle.
  if (past_conjunction) {
    if (!*past_conjunction) hyphen.code = kSoftHyphen;
  } else if (hyphen.code != kSoftHyphen && unicode::is_alphabetic(before) &&
             unicode::is_alphabetic(b[first].code)) {
    std::size_t word_start = at;
    while (word_start > 0 && !unicode::is_white_space(a[word_start - 1].code)) --word_start;
    const std::string before_break = text_of(std::span(a).subspan(word_start, at - word_start));
    const std::string word = before_break + "-" + text_of(std::span(b).subspan(first, end - first));
    const bool hyphen_after =
        has_hyphen(text_of(std::span(b).subspan(letters_end, end - letters_end)));
    if (!keeps_hyphen(vocabulary, head, tail, is_address(word, before_break.size()),
                      hyphen_after)) {
      hyphen.code = kSoftHyphen;
    }
    hyphen.guessed_break = true;
  }
  std::vector<TextChar> rest(b.begin() + static_cast<std::ptrdiff_t>(end), b.end());
  for (std::size_t k = first; k < end; ++k) {
    TextChar c = b[k];
    c.starts_line = false;
    c.starts_piece = k == first;
    a.push_back(c);
  }
  while (!rest.empty() && unicode::is_white_space(rest.front().code)) rest.erase(rest.begin());
  if (rest.empty()) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
    rows.row_of.erase(rows.row_of.begin() + static_cast<std::ptrdiff_t>(j));
    return false;
  }
  rest.front().starts_line = true;
  b = std::move(rest);
  return true;
}

}  // namespace

// A browser breaks a long compound at a zero-width space the page gives it for that
// ("Ge&#8203;mein&#8203;de&#8203;rats"): at a line's end, after a letter of a script written with
// spaces, it shows the break of one word as a soft hyphen does. (Where words stand without
// spaces, Thai or Chinese, it ends the word as it does inside a line.)
void read_zero_width_breaks(std::vector<ReadLine>& lines) {
  for (ReadLine& line : lines) {
    std::vector<TextChar>& chars = line.chars;
    std::size_t n = chars.size();
    while (n > 0 && unicode::is_white_space(chars[n - 1].code)) --n;
    if (n < 2 || chars[n - 1].code != 0x200B) continue;
    const auto before = static_cast<UChar32>(chars[n - 2].code);
    const auto breaks = u_getIntPropertyValue(before, UCHAR_LINE_BREAK);
    if (unicode::is_alphabetic(chars[n - 2].code) && breaks != U_LB_COMPLEX_CONTEXT &&
        breaks != U_LB_IDEOGRAPHIC && breaks != U_LB_CONDITIONAL_JAPANESE_STARTER) {
      chars[n - 1].code = kSoftHyphen;
    }
  }
}

// Joins words broken by a hyphen at a line's end: the rest of the word moves up to the line
// where it began.
void join_broken_words(std::vector<ReadLine>& lines) {
  read_zero_width_breaks(lines);
  Rows rows = rows_of(lines);
  std::vector<std::optional<std::size_t>> continues_at(lines.size());
  bool any = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    continues_at[i] = continuation(lines, rows, i);
    any = any || continues_at[i].has_value();
  }
  if (!any) return;
  const Vocabulary vocabulary = page_vocabulary(lines, continues_at);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // A line whose rest was all one word: the line after it may go on with the joined word.
    for (auto j = continuation(lines, rows, i); j; j = continuation(lines, rows, i)) {
      if (join_rest(lines, rows, i, *j, vocabulary)) break;
    }
  }
}

}  // namespace reading

namespace {

// The word between spaces that holds the byte at `at` of `text`, and where `at` is in it.
std::pair<std::string_view, std::size_t> word_around(std::string_view text, std::size_t at) {
  auto is_space = [](char c) { return c == ' ' || c == '\n' || c == '\t'; };
  std::size_t start = at;
  while (start > 0 && !is_space(text[start - 1])) --start;
  std::size_t end = at;
  while (end < text.size() && !is_space(text[end])) ++end;
  return {text.substr(start, end - start), at - start};
}

}  // namespace

namespace {

// A guessed break left at a line's end (`text` at `at` holds the line feed after it, `out` the
// text before it) is a hyphen before a conjunction: suspended, unless the document writes the
// word whole or with that hyphen, and then the rest of the word joins the line.
void settle_suspended_break(const Vocabulary& vocabulary, const std::string& text, std::size_t& at,
                            std::string& out) {
  std::size_t first = at + 1;
  while (first < text.size() && text[first] == ' ') ++first;
  std::size_t end = first;
  while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
  std::string tail;
  for (std::size_t k = first; k < end;) {
    const std::size_t from = k;
    if (!is_word_char(unicode::decode_utf8(text, k))) break;
    tail.append(text, from, k - from);
  }
  const std::optional<bool> reads =
      tail.empty() ? std::nullopt
                   : reads_past_conjunction(vocabulary, run_before(out, out.size(), true), tail);
  if (!reads || *reads) out.push_back('-');
  if (!reads) return;
  out.append(text, first, end - first);
  at = end;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size() && text[at] != '\n') out.push_back('\n');
}

}  // namespace

void settle_guessed_breaks(std::span<std::string* const> texts) {
  const std::string_view mark = "\u00AD";
  const bool any = std::any_of(texts.begin(), texts.end(), [&](const std::string* text) {
    return text->find(mark) != std::string::npos;
  });
  if (!any) return;

  // The guessed words themselves are no evidence: each would count for its own reading. Their
  // pieces may stand as a phrase elsewhere.
  Vocabulary vocabulary;
  for (const std::string* text : texts) {
    for (std::size_t at = text->find(mark); at != std::string::npos;
         at = text->find(mark, at + mark.size())) {
      vocabulary.want_phrase(run_before(*text, at), letters_after(*text, at + mark.size()));
    }
  }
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
        if (!is_word_char(c)) head_start = out.size() + (at - here);
        out.append(*text, here, at - here);
        continue;
      }
      if (at < text->size() && (*text)[at] == '\n') {
        settle_suspended_break(vocabulary, *text, at, out);
        head_start = out.size();
        continue;
      }
      const std::string head = out.substr(std::min(head_start, out.size()));
      std::string tail;
      for (std::size_t k = at; k < text->size();) {
        const std::size_t from = k;
        if (!is_word_char(unicode::decode_utf8(*text, k))) break;
        tail.append(*text, from, k - from);
      }
      const auto [word, break_at] = word_around(*text, here);
      const std::string_view after = word.substr(break_at + (at - here));
      const std::size_t after_tail = std::min(after.size(), tail.size());
      if (keeps_hyphen(vocabulary, head, tail, is_address(word, break_at),
                       has_hyphen(after.substr(after_tail)))) {
        out.push_back('-');
        head_start = out.size();
      }
    }
    *text = std::move(out);
  }
}

}  // namespace vorn::pdf
