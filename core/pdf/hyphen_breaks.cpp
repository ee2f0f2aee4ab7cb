// Words broken by a hyphen at a line's end: the rest of the word joins the line where it
// began, the hyphen kept where the word has it anyway ("well-known") and made soft where it only
// shows the break. One rule tells the two apart, by the words around the break, leaving the
// pieces of every break out of them: the page's words where one page is read alone, the whole
// document's once every page is read.
#include <unicode/uchar.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/pdf/reading_order.h"
#include "core/pdf/reading_order_internal.h"
#include "core/unicode/unicode.h"

namespace vorn::pdf {

namespace {

bool is_hyphen(char32_t c) { return c == U'-' || c == 0x2010 || c == kSoftHyphen; }

// Words of a page or a document, folded, for telling a word broken at a line's end from a
// compound broken at its own hyphen: how often each occurs whole, and in pieces apart by hyphens.
class Vocabulary {
 public:
  // Feeds the next character; `breaks` ends the word before it (a new line).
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

  // Leaves the word being fed (or, between words, the next one) out, as no evidence for itself.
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

bool starts_upper_case(const std::string& word) {
  std::size_t at = 0;
  return !word.empty() && u_isupper(static_cast<UChar32>(unicode::decode_utf8(word, at)));
}

// Whether the hyphen at a line's end between `head` and `tail` (the letters and digits on each
// side of it) is a compound's own, by the words of `vocabulary`: the word with its hyphen makes
// it a compound, even where the word is also written whole ("multi-column" beside
// "multicolumn"); the word whole makes it the break of one word. Without either, a second piece
// that starts with a capital keeps the hyphen ("non-English"), and so do pieces that are both
// words used elsewhere when one of them also forms other compounds ("self-", "non-", "-like");
// pieces that are words but form no compound are as often the syllables of one ("some-times",
// "with-out", German "Programm-struktur").
bool keeps_hyphen(const Vocabulary& vocabulary, const std::string& head, const std::string& tail) {
  if (vocabulary.occurrences(head + "-" + tail) > 0) return true;
  if (vocabulary.occurrences(head + tail) > 0) return false;
  if (starts_upper_case(tail)) return true;
  return vocabulary.occurrences(head) > 0 && vocabulary.occurrences(tail) > 0 &&
         (vocabulary.in_compounds(head) > 0 || vocabulary.in_compounds(tail) > 0);
}

}  // namespace

namespace reading {

namespace {

// The line after a broken word: its top at most this many font sizes below the line's bottom.
constexpr float kNextLineDistance = 1.0f;
// Rows read between a broken word's pieces that stand beside its column (margin notes, index
// entries in the margin): at most this many are passed over.
constexpr std::size_t kMaxAsides = 3;
// A column whose last row ends in a broken word that the next column goes on with: at least
// this many rows, and the next column's first row no more than this many font sizes lower than
// its top.
constexpr std::size_t kMinColumnRows = 3;
constexpr float kColumnTopSlack = 2.0f;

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
    const bool running = in_running_text(line);
    if (running && !out.rows.empty() && out.rows.back().running) {
      Row& row = out.rows.back();
      const float thin = std::min(row.v1 - row.v0, a.v1 - a.v0);
      const float overlap = std::min(row.v1, a.v1) - std::max(row.v0, a.v0);
      if (same_direction(*row.line, a) && overlap >= 0.5f * thin &&
          a.u0 >= row.u1 - 0.3f * std::max(row.size, a.size)) {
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
  return b.u0 >= a.u0 - 3.0f * size || (b.u1 >= a.u0 + size && similar_size(a, b));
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

// Whether `m` stands wholly left or wholly right of the span from `left` to `right`.
bool outside(float left, float right, float size, const Row& m) {
  return m.u1 <= left + 0.5f * size || m.u0 >= right - 0.5f * size;
}

// Whether `m`, read after row `a` of `column`, stands beside the column (a margin note, an index
// entry in the margin): outside it, no lower than the line below `a`.
bool stands_beside(const Row& a, const Column& column, const Row& m) {
  return outside(column.left, column.right, a.size, m) && m.v1 > a.v0 &&
         m.v0 < a.v1 + (1.0f + kNextLineDistance) * a.size;
}

// Where the hyphen of a word broken at the end of `chars` stands: the last character that is no
// space (OCR programs put a space after every word, the last of a line included), after a letter
// or digit.
std::optional<std::size_t> hyphen_at_end(const std::vector<TextChar>& chars) {
  std::size_t n = chars.size();
  while (n > 0 && unicode::is_white_space(chars[n - 1].code)) --n;
  if (n < 2 || !is_hyphen(chars[n - 1].code) || !unicode::is_alphanumeric(chars[n - 2].code)) {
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
// rest of the next row of its column, past lines that stand beside the column (margin notes,
// which may share a row with the rest), or the first row of the next column.
std::optional<std::size_t> continuation(const std::vector<ReadLine>& lines, const Rows& rows,
                                        std::size_t i) {
  const std::size_t r = rows.row_of[i];
  if (i + 1 >= lines.size() || rows.row_of[i + 1] == r || !hyphen_at_end(lines[i].chars)) {
    return std::nullopt;
  }
  const Row& a = rows.rows[r];
  const Column column = column_of(rows.rows, r);
  std::vector<Row> asides;
  for (std::size_t j = i + 1; j < lines.size() && asides.size() <= kMaxAsides; ++j) {
    const Row piece = line_row(lines[j]);
    const Row b = row_from(lines, rows, j);
    const std::vector<TextChar>& chars = lines[j].chars;
    const std::size_t first = first_non_space(chars);
    const bool word = first < chars.size() && unicode::is_alphanumeric(chars[first].code);
    const bool in_column = !outside(column.left, column.right, a.size, piece);
    if (word && ((in_column && follows_in_column(a, b)) ||
                 (asides.empty() && starts_next_column(a, column, b)))) {
      const bool beside_both = std::all_of(asides.begin(), asides.end(), [&](const Row& m) {
        return outside(b.u0, b.u1, b.size, m);
      });
      return beside_both ? std::optional(j) : std::nullopt;
    }
    if (!stands_beside(a, column, piece)) return std::nullopt;
    asides.push_back(piece);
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
  const char32_t before = a[at - 1].code;
  const std::size_t first = first_non_space(b);
  std::size_t end = first;
  while (end < b.size() && !unicode::is_white_space(b[end].code)) ++end;

  // The broken word's two pieces: the letters and digits on each side of the hyphen.
  std::size_t start = at;
  while (start > 0 && unicode::is_alphanumeric(a[start - 1].code)) --start;
  const std::string head = text_of(std::span(a).subspan(start, at - start));
  std::size_t letters_end = first;
  while (letters_end < end && unicode::is_alphanumeric(b[letters_end].code)) ++letters_end;
  const std::string tail = text_of(std::span(b).subspan(first, letters_end - first));

  // A soft hyphen of the file's own shows the break of one word; a number keeps its hyphen
  // ("1990-2000", "A4-size"). Between letters the page's reading is a guess that the rest of
  // the document may settle.
  if (hyphen.code != kSoftHyphen && unicode::is_alphabetic(before) &&
      unicode::is_alphabetic(b[first].code)) {
    if (!keeps_hyphen(vocabulary, head, tail)) hyphen.code = kSoftHyphen;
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

// Joins words broken by a hyphen at a line's end: the rest of the word moves up to the line
// where it began.
void join_broken_words(std::vector<ReadLine>& lines) {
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
      if (keeps_hyphen(vocabulary, head, tail)) {
        out.push_back('-');
        head_start = out.size();
      }
    }
    *text = std::move(out);
  }
}

}  // namespace vorn::pdf
