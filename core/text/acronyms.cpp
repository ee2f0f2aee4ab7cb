#include "core/text/acronyms.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "core/text/function_words.h"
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

// The English stop words, and the small words of the other languages the index tells apart
// (their function words, with a few articles and prepositions those lists leave out because
// English writes them too): "Scuola di Dottorato" is ScuDo, "transformation de Laplace" TL.
bool is_stop_word(std::string_view word) {
  static const std::unordered_set<std::string_view> kStopWords = [] {
    std::unordered_set<std::string_view> words = {"and", "the", "for", "of",  "in",  "to",  "on",
                                                  "für", "die", "zur", "zum", "van", "dei", "aux"};
    for (std::string_view w : other_function_words()) words.insert(w);
    return words;
  }();
  return kStopWords.contains(unicode::to_lower(word));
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

// The number word a compound of chemistry starts with ("dioxide", "trichloride"): its length, or
// 0. Elided, the word loses its last vowel before a vowel ("mon-oxide", "tetr-oxide").
std::size_t number_prefix_length(std::string_view word, bool elided) {
  static constexpr std::string_view kPrefixes[] = {"tetra", "penta", "hexa", "mono", "tri", "di"};
  auto is_vowel = [](char c) {
    return std::string_view("aeiou").find(c) != std::string_view::npos;
  };
  for (std::string_view prefix : kPrefixes) {
    if (elided) {
      if (!is_vowel(prefix.back())) continue;
      prefix.remove_suffix(1);
    }
    if (word.size() < prefix.size() + 3) continue;
    bool same = true;
    for (std::size_t k = 0; k < prefix.size() && same; ++k)
      same = ascii_lower(word[k]) == prefix[k];
    const char next = word[prefix.size()];
    if (same && is_lower(next) && (!elided || is_vowel(next))) return prefix.size();
  }
  return 0;
}

// How a long form's words are cut into the pieces that give letters.
enum class Cut { words, parts, parts_elided };
constexpr Cut kCuts[] = {Cut::words, Cut::parts, Cut::parts_elided};

struct Piece {
  std::string_view text;
  bool optional;  // a stop word, or the number word of a compound
};

// The parts of a word: cut at hyphens ("real-time") and where a small letter is followed by a
// capital ("PostScript"), as the word is written; after the first word also behind the number
// word of a compound, whose initial is then optional ("carbon dioxide" is CO2).
std::vector<Piece> word_parts(std::string_view word, bool first_word, bool elided) {
  std::vector<Piece> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= word.size(); ++i) {
    const bool end = i == word.size();
    const bool dash = !end && word[i] == '-';
    const bool capital_after_small =
        !end && i > start && is_upper(word[i]) && is_lower(word[i - 1]);
    if (!end && !dash && !capital_after_small) continue;
    if (i > start) {
      const std::string_view part = word.substr(start, i - start);
      const std::size_t number = first_word ? 0 : number_prefix_length(part, elided);
      if (number > 0) {
        parts.push_back({part.substr(0, number), true});
        parts.push_back({part.substr(number), false});
      } else {
        // "left-to-right" is LR: a stop word among a word's parts may give no initial either.
        parts.push_back({part, is_stop_word(part)});
      }
    }
    start = dash ? i + 1 : i;
  }
  return parts;
}

// A word after the elided article or preposition it is written with in small letters ("l'Istituto",
// "d'Études", "dell'Università"): the article gives no letter.
std::string_view after_elision(std::string_view word) {
  constexpr std::size_t kLongestElided = 4;
  for (std::string_view apostrophe : {std::string_view("'"), std::string_view("\u2019")}) {
    const std::size_t at = word.find(apostrophe);
    if (at == std::string_view::npos || at == 0 || at > kLongestElided) continue;
    if (!std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(at), is_lower)) {
      continue;
    }
    return word.substr(at + apostrophe.size());
  }
  return word;
}

// The letters the words, or their parts, offer in order. Pieces that do not start with an ASCII
// letter ("2nd", "&") offer none; a single piece offers its initial alone, so one word never
// spells a short form by letters from inside it ("Intravenous" is no IV).
std::vector<LetterStep> letter_steps(std::span<const std::string> words, Cut cut) {
  std::vector<Piece> pieces;
  for (std::size_t w = 0; w < words.size(); ++w) {
    const std::vector<Piece> parts = cut == Cut::words
                                         ? std::vector<Piece>{{words[w], is_stop_word(words[w])}}
                                         : word_parts(words[w], w == 0, cut == Cut::parts_elided);
    for (Piece piece : parts) {
      piece.text = after_elision(piece.text);
      if (!piece.text.empty() && is_letter(piece.text.front())) pieces.push_back(piece);
    }
  }
  std::vector<LetterStep> steps;
  for (const Piece& piece : pieces) {
    steps.push_back({initial_of(piece.text), piece.optional});
    if (pieces.size() < 2) continue;
    for (char c : piece.text.substr(1)) {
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
  if (!taken) return;
  // An article elided into the first word is no part of the long form, as a leading "the" is not,
  // unless it gives the short form its first letter ("d'études en langue française" is DELF).
  std::vector<std::string> long_form(window(*taken).begin(), window(*taken).end());
  std::vector<std::string> without_article = long_form;
  without_article.front() = std::string(after_elision(long_form.front()));
  if (without_article.front().size() < long_form.front().size() &&
      long_form_matches(short_form, without_article)) {
    long_form = std::move(without_article);
  }
  full = insert_seen_card_key(scan, short_form, join_words(long_form));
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
  return std::any_of(std::begin(kCuts), std::end(kCuts),
                     [&](Cut cut) { return spells_out(letters, letter_steps(words, cut)); });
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
