#include "core/text/acronyms.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/text/text_functions.h"
#include "core/text/text_lines.h"
#include "core/unicode/unicode.h"

namespace vorn::text {

namespace {

constexpr std::size_t kMinShortChars = 2;
constexpr std::size_t kMaxShortChars = 8;
// A long form has at most two words more than its short form has letters.
constexpr std::size_t kExtraLongFormWords = 2;

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return is_upper(c) || is_lower(c); }
char ascii_lower(char c) { return is_upper(c) ? static_cast<char>(c + 32) : c; }

bool is_stop_word(std::string_view word) {
  static constexpr std::array<std::string_view, 7> kStopWords = {"and", "the", "for", "of",
                                                                 "in",  "to",  "on"};
  const std::string lower = unicode::to_lower(word);
  return std::find(kStopWords.begin(), kStopWords.end(), lower) != kStopWords.end();
}

std::u32string short_form_letters(std::string_view s) {
  std::u32string letters;
  for (char c : s) {
    if (is_letter(c)) letters += static_cast<char32_t>(ascii_lower(c));
  }
  return letters;
}

char32_t initial_of(std::string_view word) {
  std::size_t i = 0;
  const char32_t c = unicode::decode_utf8(word, i);
  return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

bool clause_break(char32_t c) {
  switch (c) {
    case U'\n':
    case U'|':
    case U'.':
    case U':':
    case U';':
    case U'!':
    case U'?':
    case U'\u3002':
    case U'\uFF01':
    case U'\uFF1B':
    case U'\uFF1F':
    case U'\uFF1A':
      return true;
    default:
      return false;
  }
}

std::string_view strip_chars(std::string_view w, std::string_view chars) {
  const std::size_t b = w.find_first_not_of(chars);
  if (b == std::string_view::npos) return {};
  return w.substr(b, w.find_last_not_of(chars) - b + 1);
}

std::vector<std::string> stripped_words(std::string_view s, std::string_view chars) {
  std::vector<std::string> words;
  for (std::string_view w : split_white_space(s)) {
    const std::string_view t = strip_chars(w, chars);
    if (!t.empty()) words.emplace_back(t);
  }
  return words;
}

std::vector<std::string_view> hyphen_parts(std::span<const std::string> words) {
  std::vector<std::string_view> parts;
  for (const std::string& w : words) {
    std::string_view rest = w;
    while (true) {
      const std::size_t dash = rest.find('-');
      const std::string_view part = rest.substr(0, dash);
      if (!part.empty()) parts.push_back(part);
      if (dash == std::string_view::npos) break;
      rest = rest.substr(dash + 1);
    }
  }
  return parts;
}

// Initials of the pieces that are not stop words.
template <typename Pieces>
std::u32string initials(const Pieces& pieces) {
  std::u32string out;
  for (const auto& p : pieces) {
    const std::string_view piece = p;
    if (!is_stop_word(piece)) out += initial_of(piece);
  }
  return out;
}

bool qualifies_by_initials(std::span<const std::string> window, const std::u32string& letters) {
  if (is_stop_word(window.front()) || is_stop_word(window.back())) return false;
  return initials(window) == letters || initials(hyphen_parts(window)) == letters;
}

// One letter a long form offers its short form. Each word's initial must be used, except a
// stop word's ("Department of Energy" is DOE, "Food and Drug Administration" FDA); the letters
// after an initial may be ("HyperText Markup Language" is HTML, "bachelor of science" BSc).
struct LetterStep {
  char32_t letter;
  bool optional;
};

// The parts of a word: cut at hyphens ("real-time") and where a small letter is followed by a
// capital ("PostScript"), as the word is written.
std::vector<std::string_view> word_parts(std::string_view word) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= word.size(); ++i) {
    const bool end = i == word.size();
    const bool dash = !end && word[i] == '-';
    const bool capital_after_small =
        !end && i > start && is_upper(word[i]) && is_lower(word[i - 1]);
    if (!end && !dash && !capital_after_small) continue;
    if (i > start) parts.push_back(word.substr(start, i - start));
    start = dash ? i + 1 : i;
  }
  return parts;
}

// The letters the words, or their parts, offer in order. Pieces that do not start with an ASCII
// letter ("2nd", "&") offer none; a single piece offers its initial alone, so one word never
// spells a short form by letters from inside it ("Intravenous" is no IV).
std::vector<LetterStep> letter_steps(std::span<const std::string> words, bool by_parts) {
  std::vector<std::pair<std::string_view, bool>> pieces;  // the piece, a stop word
  for (const std::string& word : words) {
    for (std::string_view piece :
         by_parts ? word_parts(word) : std::vector<std::string_view>{word}) {
      // "left-to-right" is LR: a stop word among a word's parts may give no initial either.
      if (!piece.empty() && is_letter(piece.front())) {
        pieces.emplace_back(piece, is_stop_word(piece));
      }
    }
  }
  std::vector<LetterStep> steps;
  for (const auto& [piece, stop] : pieces) {
    steps.push_back({initial_of(piece), stop});
    if (pieces.size() < 2) continue;
    for (char c : piece.substr(1)) {
      if (is_letter(c)) steps.push_back({static_cast<char32_t>(ascii_lower(c)), true});
    }
  }
  return steps;
}

// Whether `letters` are the steps' letters, each required step used and optional ones used or
// passed over.
bool spells_out(std::u32string_view letters, std::span<const LetterStep> steps) {
  // reachable[j]: the first j letters are spelled by the steps seen so far.
  std::vector<bool> reachable(letters.size() + 1, false);
  reachable[0] = true;
  for (const LetterStep& step : steps) {
    std::vector<bool> next(letters.size() + 1, false);
    for (std::size_t j = 0; j <= letters.size(); ++j) {
      if (!reachable[j]) continue;
      if (step.optional) next[j] = true;
      if (j < letters.size() && letters[j] == step.letter) next[j + 1] = true;
    }
    reachable = std::move(next);
  }
  return reachable[letters.size()];
}

std::string join_words(std::span<const std::string> words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// A long form written before its short form in parentheses; the shortest window of words
// directly before the parenthesis wins.
void scan_long_before(AcronymScan& scan, std::string_view short_form, std::string_view before,
                      bool& full) {
  const std::vector<std::string> words = stripped_words(before, "\"'(),");
  const std::u32string letters = short_form_letters(short_form);
  const std::size_t limit = std::min(words.size(), letters.size() + kExtraLongFormWords);
  const auto window = [&](std::size_t k) {
    return std::span<const std::string>(words).subspan(words.size() - k);
  };
  std::optional<std::size_t> taken;
  for (std::size_t k = 1; k <= limit && !taken; ++k) {
    if (qualifies_by_initials(window(k), letters)) taken = k;
  }
  for (std::size_t k = 1; k <= limit && !taken; ++k) {
    if (long_form_matches(short_form, window(k))) taken = k;
  }
  if (taken) full = insert_seen_card_key(scan, short_form, join_words(window(*taken)));
}

void scan_short_before(AcronymScan& scan, std::string_view before, std::string_view inner,
                       bool& full) {
  const std::vector<std::string_view> before_words = split_white_space(before);
  if (before_words.empty()) return;
  const std::string_view short_form = strip_chars(before_words.back(), "\"'(),");
  if (!is_acronym_candidate(short_form)) return;
  const std::vector<std::string> words = stripped_words(inner, "\"',");
  const std::size_t max_words = short_form_letters(short_form).size() + kExtraLongFormWords;
  if (!words.empty() && words.size() <= max_words && long_form_matches(short_form, words)) {
    full = insert_seen_card_key(scan, short_form, join_words(words));
  }
}

void scan_clause(AcronymScan& scan, std::string_view clause, bool& full) {
  std::size_t pos = 0;
  while (!full) {
    const std::size_t open = clause.find('(', pos);
    if (open == std::string_view::npos) return;
    const std::size_t close = clause.find(')', open + 1);
    if (close == std::string_view::npos) return;
    const std::string_view inner = unicode::trim(clause.substr(open + 1, close - open - 1));
    const std::string_view before = trim_end(clause.substr(0, open));
    pos = close + 1;
    if (is_acronym_candidate(inner)) {
      scan_long_before(scan, inner, before, full);
    } else {
      scan_short_before(scan, before, inner, full);
    }
  }
}

}  // namespace

bool is_acronym_candidate(std::string_view s) {
  if (s.size() < kMinShortChars || s.size() > kMaxShortChars) return false;
  if (!std::all_of(s.begin(), s.end(), [](char c) { return is_letter(c) || is_digit(c); })) {
    return false;
  }
  return is_upper(s.front()) && std::count_if(s.begin(), s.end(), is_upper) >= 2;
}

bool long_form_matches(std::string_view short_form, std::span<const std::string> words) {
  if (words.empty() || is_stop_word(words.front()) || is_stop_word(words.back())) return false;
  const std::u32string letters = short_form_letters(short_form);
  if (letters.empty()) return false;
  return spells_out(letters, letter_steps(words, /*by_parts=*/false)) ||
         spells_out(letters, letter_steps(words, /*by_parts=*/true));
}

bool insert_seen_card_key(AcronymScan& scan, std::string_view short_form,
                          std::string_view long_form) {
  if (scan.pairs.size() >= kMaxAcronymPairs) return true;
  std::string short_lower(short_form);
  std::transform(short_lower.begin(), short_lower.end(), short_lower.begin(), ascii_lower);
  std::string long_lower = unicode::to_lower(long_form);
  // The two parts are joined with a byte that text never holds.
  if (scan.seen.insert(short_lower + '\0' + long_lower).second) {
    scan.pairs.push_back({std::string(short_form), std::move(long_lower)});
  }
  return scan.pairs.size() >= kMaxAcronymPairs;
}

std::vector<AcronymPair> extract_acronym_definitions(std::span<const std::string_view> pages) {
  AcronymScan scan;
  bool full = false;
  for (std::string_view page : pages) {
    const std::string text = strip_tags_and_asterisks(page);
    std::size_t start = 0, i = 0;
    while (i <= text.size() && !full) {
      std::size_t next = i;
      const bool end = i == text.size();
      if (end || clause_break(unicode::decode_utf8(text, next))) {
        scan_clause(scan, std::string_view(text).substr(start, i - start), full);
        if (end) break;
        start = next;
      }
      i = next;
    }
    if (full) break;
  }
  return std::move(scan.pairs);
}

std::vector<AcronymPair> extract_acronym_definitions(std::span<const std::string> pages) {
  const std::vector<std::string_view> views(pages.begin(), pages.end());
  return extract_acronym_definitions(views);
}

}  // namespace vorn::text
