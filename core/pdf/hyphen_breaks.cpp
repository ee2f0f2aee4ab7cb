// Words broken by a hyphen at a line's end: the rest of the word joins the line where it
// began, the hyphen kept where the word has it anyway ("well-known") and made soft where it only
// shows the break, told apart by the words of the page; and, once the whole document is read,
// the breaks that the page alone left to a guess settled by the words of the document.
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

}  // namespace

namespace reading {

namespace {

// The line after a broken word: its top at most this many font sizes below the line's bottom.
constexpr float kNextLineDistance = 1.0f;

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

}  // namespace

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
