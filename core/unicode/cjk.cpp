#include "core/unicode/cjk.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/unicode/compound_parts.h"
#include "core/unicode/unicode.h"

namespace vorn::unicode {

bool is_cjk_char(char32_t c) {
  if (c < 0x1100) return false;
  return (c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FDF) || c == 0x3005 || c == 0x3007 ||
         (c >= 0x3040 && c <= 0x318F) || (c >= 0x31A0 && c <= 0x31BF) ||
         (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0xFFA0 && c <= 0xFFDC) ||
         (c >= 0x20000 && c <= 0x323AF);
}

bool has_cjk_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Every CJK range lies above U+1100, so ASCII bytes are skipped without decoding.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    if (is_cjk_char(decode_utf8(text, i))) return true;
  }
  return false;
}

bool is_word_break_script_char(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) ||
         (c >= 0x1780 && c <= 0x17FF) || (c >= 0x19E0 && c <= 0x19FF) ||
         (c >= 0xA9E0 && c <= 0xA9FF) || (c >= 0xAA60 && c <= 0xAA7F);
}

bool has_word_break_script_char(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Thai and Lao start with the byte 0xE0, Myanmar and Khmer with 0xE1, their extensions with
    // 0xEA: every other lead byte is passed over without decoding.
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead != 0xE0 && lead != 0xE1 && lead != 0xEA) {
      ++i;
      continue;
    }
    if (is_word_break_script_char(decode_utf8(text, i))) return true;
  }
  return false;
}

bool has_unspaced_script_char(std::string_view text) {
  return has_cjk_char(text) || has_word_break_script_char(text);
}

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return is_alphanumeric(c);
}

namespace {

struct CharAt {
  char32_t c;
  bool alnum;
  bool cjk;
  bool dictionary;  // Thai, Lao, Khmer or Myanmar
};

CharAt classify(char32_t c) {
  const bool cjk = is_cjk_char(c);
  return {c, cjk || is_letter_or_digit(c), cjk, is_word_break_script_char(c)};
}

// Between two letters or digits: a CJK one stands alone; a word of Thai (Lao, Khmer, Myanmar)
// ends where the script does ("TeXภาษา" is two words).
bool needs_separator(const CharAt& a, const CharAt& b) {
  return a.alnum && b.alnum && (a.cjk || b.cjk || a.dictionary != b.dictionary);
}

bool any_pair_needs_separator(std::string_view text) {
  if (!has_cjk_char(text) && !has_word_break_script_char(text)) return false;
  CharAt prev{0, false, false, false};
  for (std::size_t i = 0; i < text.size();) {
    const CharAt cur = classify(decode_utf8(text, i));
    if (needs_separator(prev, cur)) return true;
    prev = cur;
  }
  return false;
}

}  // namespace

std::vector<std::size_t> dictionary_word_breaks(std::string_view text) {
  std::vector<std::size_t> breaks;
  if (!has_word_break_script_char(text)) return breaks;
  // Making a break iterator loads its rules and dictionaries; each thread keeps one.
  thread_local std::unique_ptr<icu::BreakIterator> words = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    return U_SUCCESS(status) ? std::move(it) : nullptr;
  }();
  if (!words) return breaks;
  auto separates = [](char32_t c) { return c == 0x200B || is_white_space(c); };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t run_start = i;
    bool in_script = false;
    std::size_t run_end = i;
    while (run_end < text.size()) {
      std::size_t next = run_end;
      const char32_t c = decode_utf8(text, next);
      if (separates(c)) break;
      in_script = in_script || is_word_break_script_char(c);
      run_end = next;
    }
    // Past the run and the separator after it.
    i = run_end;
    if (i < text.size()) decode_utf8(text, i);
    if (!in_script) continue;
    // The run in UTF-16 as ICU reads it, with the byte offset of each unit: built here from the
    // decoded characters, so that a malformed byte stays one character on both sides.
    const std::string_view run = text.substr(run_start, run_end - run_start);
    icu::UnicodeString units;
    std::vector<std::size_t> bytes_at;
    for (std::size_t b = 0; b < run.size();) {
      const std::size_t at = b;
      units.append(static_cast<UChar32>(decode_utf8(run, b)));
      bytes_at.resize(static_cast<std::size_t>(units.length()), at);
    }
    bytes_at.push_back(run.size());
    words->setText(units);
    bool last_was_word = false;
    for (std::int32_t at = words->first(), next = words->next(); next != icu::BreakIterator::DONE;
         at = next, next = words->next()) {
      const bool word = words->getRuleStatus() >= UBRK_WORD_NONE_LIMIT;
      if (word && last_was_word)
        breaks.push_back(run_start + bytes_at[static_cast<std::size_t>(at)]);
      last_was_word = word;
    }
  }
  return breaks;
}

// What search folds lies in U+034F (UTF-8 lead byte 0xCD), U+0591..U+06ED (0xD6 to 0xDB) and
// U+200C (0xE2); other characters are passed over by their lead byte.
bool has_folded_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead != 0xCD && lead != 0xE2 && (lead < 0xD6 || lead > 0xDB)) {
      ++i;
      continue;
    }
    if (is_folded_for_search(decode_utf8(text, i))) return true;
  }
  return false;
}

namespace {

bool is_mark(char32_t c) {
  return c >= 0x0300 && (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0;
}

// A mark that stands on no letter (at the start of a word: a Greek breathing a text layer sets
// before its capital) is no part of the word's spelling and is left out of the index text, where
// the tokenizer would make it the start of the word. Marks lie above U+0300 (lead byte 0xCC).
bool has_orphan_mark(std::string_view text) {
  bool after_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      const char c = text[i++];
      after_word = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      continue;
    }
    const char32_t c = decode_utf8(text, i);
    if (lead >= 0xCC && is_mark(c)) {
      if (!after_word) return true;
      continue;
    }
    after_word = is_letter_or_digit(c);
  }
  return false;
}

// The word breaks with the cuts inside each word that is a compound of words (a stretch of one
// of those scripts between two breaks), in order.
std::vector<std::size_t> with_compound_parts(std::string_view text,
                                             std::vector<std::size_t> breaks) {
  if (breaks.empty() && !has_word_break_script_char(text)) return breaks;
  std::vector<std::size_t> parts;
  auto cut = [&](std::size_t from, std::size_t to) {
    if (to <= from) return;
    for (const std::size_t at : compound_part_breaks(text.substr(from, to - from))) {
      parts.push_back(from + at);
    }
  };
  auto next_break = breaks.begin();
  std::size_t start = 0;
  bool in_script = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const bool script = is_word_break_script_char(decode_utf8(text, i));
    while (next_break != breaks.end() && *next_break < at) ++next_break;
    const bool breaks_here = next_break != breaks.end() && *next_break == at;
    if (in_script && (!script || breaks_here)) cut(start, at);
    if (script && (!in_script || breaks_here)) start = at;
    in_script = script;
  }
  if (in_script) cut(start, text.size());
  if (parts.empty()) return breaks;
  breaks.insert(breaks.end(), parts.begin(), parts.end());
  std::sort(breaks.begin(), breaks.end());
  return breaks;
}

std::string separate_words(std::string_view text, bool fold) {
  // The index keeps sara am as the one letter it is written as, as queries read it.
  const std::optional<std::string> composed = compose_sara_am(text);
  if (composed) text = *composed;
  // A compound the dictionary keeps whole is indexed by the words it is made of as well
  // (compound_part_breaks), and a query cut alike, so that its words are found inside it ("ไทย" in
  // "ประเทศไทย") and the compound still is, as the phrase of its words.
  const std::vector<std::size_t> breaks = with_compound_parts(text, dictionary_word_breaks(text));
  const bool folds = fold && has_folded_chars(text);
  const bool orphans = fold && has_orphan_mark(text);
  if (breaks.empty() && !any_pair_needs_separator(text) && !folds && !orphans) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size() * 2);
  CharAt prev{0, false, false, false};
  bool after_word = false;  // the last char kept is a letter, a digit or a mark on one
  auto next_break = breaks.begin();
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t c = decode_utf8(text, i);
    // Left out without a trace: a vowel or a joiner neither separates nor ends its word.
    if (folds && is_folded_for_search(c)) continue;
    const bool mark = orphans && is_mark(c);
    if (mark && !after_word) continue;
    after_word = mark || is_letter_or_digit(c);
    const CharAt cur = classify(c);
    bool separate = needs_separator(prev, cur);
    // A break on a character left out falls to the next one kept.
    for (; next_break != breaks.end() && *next_break <= start; ++next_break) separate = true;
    if (separate && !out.empty() && !out.ends_with(kZeroWidthSpace)) out.append(kZeroWidthSpace);
    // The original bytes are copied, so malformed input passes through untouched.
    out.append(text.substr(start, i - start));
    prev = cur;
  }
  return out;
}

}  // namespace

std::string split_cjk_for_fts(std::string_view text) { return separate_words(text, true); }

std::string separate_words_for_fts(std::string_view text) { return separate_words(text, false); }

std::string strip_zero_width_spaces(std::string_view text) {
  std::size_t pos = text.find(kZeroWidthSpace);
  if (pos == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (pos != std::string_view::npos) {
    out.append(text.substr(from, pos - from));
    from = pos + kZeroWidthSpace.size();
    pos = text.find(kZeroWidthSpace, from);
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace vorn::unicode
