#include "core/text/chrome.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>

#include "core/text/text_functions.h"
#include "core/text/text_lines.h"
#include "core/unicode/unicode.h"

namespace vorn::text {

namespace {

// A chrome line needs some words; a bare page number never qualifies.
constexpr std::size_t kMinChromeLetters = 4;
constexpr std::size_t kMinPagesForChrome = 4;
constexpr std::size_t kMaxRecordedDigits = 4;

constexpr std::array<std::string_view, 7> kPageWordsTouching = {
    "pg", "pag", "page", "p\u00E1g", "seite", "pagina", "p\u00E1gina"};
constexpr std::array<std::string_view, 10> kPageWordsBeforeGap = {
    "pg", "pag", "fol", "page", "p\u00E1g", "seite", "sheet", "slide", "pagina", "p\u00E1gina"};
constexpr std::array<std::string_view, 4> kTotalWords = {"of", "de", "von", "sur"};
constexpr std::array<std::string_view, 76> kIdentifierWords = {
    "figure",  "fig",   "table",   "tab",   "chart",   "graph",    "plot",   "equation", "eq",
    "section", "sec",   "chapter", "ch",    "exhibit", "appendix", "app",    "step",     "item",
    "part",    "pin",   "prod",    "model", "rev",     "revision", "ver",    "version",  "v",
    "year",    "ano",   "level",   "lvl",   "phase",   "mode",     "sample", "amostra",  "test",
    "channel", "port",  "slot",    "lane",  "board",   "dut",      "fpga",   "unit",     "line",
    "case",    "run",   "ref",     "no",    "nr",      "id",       "note",   "notes",    "option",
    "grade",   "type",  "class",   "group", "annex",   "band",     "tier",   "zone",     "block",
    "area",    "track", "iso",     "iec",   "ieee",    "ansi",     "astm",   "din",      "mil",
    "rfc",     "itu",   "etsi",    "sff"};
constexpr std::array<std::string_view, 64> kUnitWords = {
    "mm",    "cm",      "dm",      "um",      "\u00B5m", "\u03BCm", "nm",   "pm",   "km",   "mil",
    "pt",    "px",      "mv",      "kv",      "uv",      "ma",      "ua",   "ka",   "mw",   "kw",
    "uw",    "khz",     "mhz",     "ghz",     "hz",      "dbm",     "dbc",  "dbi",  "db",   "kohm",
    "mohm",  "ohm",     "uf",      "\u00B5f", "\u03BCf", "pf",      "nf",   "uh",   "nh",   "ms",
    "us",    "\u00B5s", "\u03BCs", "ns",      "ps",      "kbps",    "mbps", "gbps", "tbps", "bps",
    "gbaud", "baud",    "mg",      "kg",      "m",       "v",       "a",    "w",    "f",    "h",
    "s",     "k",       "c",       "g"};

template <std::size_t N>
bool is_one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The trimmed line as characters, with the byte offset of each (and of the end).
struct Chars {
  std::string_view s;
  std::vector<char32_t> c;
  std::vector<std::size_t> off;

  explicit Chars(std::string_view text) : s(text) {
    std::size_t i = 0;
    while (i < s.size()) {
      off.push_back(i);
      c.push_back(unicode::decode_utf8(s, i));
    }
    off.push_back(s.size());
  }
  std::size_t size() const { return c.size(); }
  std::string_view before(std::size_t k) const { return s.substr(0, off[k]); }
  std::string_view from(std::size_t k) const { return s.substr(off[k]); }
  std::string_view between(std::size_t a, std::size_t b) const {
    return s.substr(off[a], off[b] - off[a]);
  }
};

bool is_dropped_in_key(char32_t c) {
  return c == U'#' || c == U'*' || c == U'>' || c == U'_' || c == U'|';
}

// Characters that may stand between a word and the number it labels ("Page: 3", "p. 3").
bool is_label_gap(char32_t c) {
  switch (c) {
    case U'#':
    case U'(':
    case U'*':
    case U'-':
    case U'.':
    case U'/':
    case U':':
    case U'_':
    case U'|':
    case U'\u2013':
    case U'\u2014':
      return true;
    default:
      return unicode::is_white_space(c);
  }
}

bool is_filler_before(char32_t c) {
  switch (c) {
    case U'#':
    case U'(':
    case U'*':
    case U'-':
    case U'>':
    case U'[':
    case U'_':
    case U'|':
    case U'\u2013':
    case U'\u2014':
      return true;
    default:
      return unicode::is_white_space(c);
  }
}

bool is_filler_after(char32_t c) {
  switch (c) {
    case U'#':
    case U')':
    case U'*':
    case U'-':
    case U'.':
    case U'<':
    case U']':
    case U'_':
    case U'|':
    case U'\u2013':
    case U'\u2014':
      return true;
    default:
      return unicode::is_white_space(c);
  }
}

bool is_operator_before(char32_t c) {
  switch (c) {
    case U'=':
    case U'*':
    case U'+':
    case U'\u00D7':
    case U'\u00F7':
    case U'<':
    case U'>':
    case U'\u00B1':
    case U',':
    case U';':
    case U'/':
      return true;
    default:
      return false;
  }
}

char32_t last_char(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return unicode::decode_utf8(s, i);
}

char32_t first_char(std::string_view s) {
  std::size_t i = 0;
  return s.empty() ? 0 : unicode::decode_utf8(s, i);
}

std::optional<std::uint32_t> parse_u32(std::string_view digits) {
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

bool is_year(std::string_view digits, std::uint32_t value) {
  return digits.size() == 4 && value >= 1900 && value <= 2100;
}

// Lower-cased run of letters at the start of `s`.
std::string leading_letters_lower(std::string_view s) {
  std::size_t i = 0, end = 0;
  while (i < s.size()) {
    if (!unicode::is_alphabetic(unicode::decode_utf8(s, i))) break;
    end = i;
  }
  return unicode::to_lower(s.substr(0, end));
}

enum class RunFate { Copied, Masked, Recorded };

// Whether the digit run [a, b) of the line is part of the text, a masked page number, or a
// recorded page-number candidate.
RunFate judge_digit_run(const Chars& ch, std::size_t a, std::size_t b, std::uint32_t& value) {
  const std::size_t n = ch.size();
  const auto& c = ch.c;
  const bool mark_before =
      a >= 2 && (c[a - 1] == U',' || c[a - 1] == U'.') && is_ascii_digit(c[a - 2]);
  const bool mark_after = b + 1 < n && (c[b] == U',' || c[b] == U'.') && is_ascii_digit(c[b + 1]);
  if (mark_before || mark_after || starts_with_unit(ch.from(b))) return RunFate::Copied;

  std::size_t j = a;
  while (j > 0 && is_label_gap(c[j - 1])) --j;
  const bool has_word = j > 0;
  std::string word;
  std::string_view gap;
  if (has_word) {
    std::size_t w = j;
    while (w > 0 && unicode::is_alphabetic(c[w - 1])) --w;
    word = unicode::to_lower(ch.between(w, j));
    gap = ch.between(j, a);
  }
  const bool glued =
      (a > 0 && unicode::is_alphabetic(c[a - 1])) || (b < n && unicode::is_alphabetic(c[b]));
  if (has_word) {
    const bool page_word =
        gap.empty() ? is_one_of(word, kPageWordsTouching)
                    : is_one_of(word, kPageWordsBeforeGap) ||
                          (word == "p" && gap.find_first_of(".:") != std::string_view::npos);
    if (page_word) return RunFate::Masked;
  }
  if (glued) return RunFate::Copied;

  const std::string_view digits = ch.between(a, b);
  const auto parsed = parse_u32(digits);
  if (!parsed) return RunFate::Copied;
  value = *parsed;

  if (!trim_end(ch.before(a)).ends_with('/')) {
    const std::string_view rest = ch.from(b);
    const std::string_view after_space = trim_start(rest);
    if (after_space.starts_with('/')) {
      if (check_page_total(trim_start(after_space.substr(1)), value, true).is_total) {
        return RunFate::Masked;
      }
    } else if (!rest.empty() && unicode::is_white_space(first_char(rest))) {
      std::size_t i = 0;
      const std::string word_after = leading_letters_lower(after_space);
      if (is_one_of(word_after, kTotalWords)) {
        // Skip to the end of that word in bytes: lower-casing may change lengths.
        std::size_t end = 0;
        while (i < after_space.size()) {
          if (!unicode::is_alphabetic(unicode::decode_utf8(after_space, i))) break;
          end = i;
        }
        const std::string_view tail = after_space.substr(end);
        if (!tail.empty() && unicode::is_white_space(first_char(tail)) &&
            check_page_total(trim_start(tail), value, false).is_total) {
          return RunFate::Masked;
        }
      }
    }
  }

  bool content_before = false, content_after = false;
  for (std::size_t k = 0; k < a; ++k) content_before = content_before || !is_filler_before(c[k]);
  for (std::size_t k = b; k < n; ++k) content_after = content_after || !is_filler_after(c[k]);
  const bool embedded =
      (content_before && content_after) || is_operator_before(last_char(trim_end(ch.before(a))));
  const bool numbered = b < n && !content_before && c[b] == U'.';
  const bool identifier = has_word && is_one_of(word, kIdentifierWords);
  if (value != 0 && digits.size() <= kMaxRecordedDigits && !embedded && !numbered &&
      !is_year(digits, value) && !identifier) {
    return RunFate::Recorded;
  }
  return RunFate::Copied;
}

std::size_t count_letters(std::string_view s) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) n += unicode::is_alphabetic(unicode::decode_utf8(s, i)) ? 1 : 0;
  return n;
}

// A line that holds only a page number: one to four ASCII digits.
bool is_bare_number(std::string_view line) {
  const std::string_view t = unicode::trim(line);
  return !t.empty() && t.size() <= kMaxRecordedDigits &&
         std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An edge line read together with the bare page number on the edge line next to it, in the
// order the two stand ("8" over "Basic things" reads "8 Basic things"): a running header set
// apart from its page number. The index of the number's line comes with it.
std::optional<std::pair<std::string, std::size_t>> line_with_page_number(
    std::span<const std::string_view> lines, std::span<const std::size_t> edges, std::size_t at) {
  auto is_edge = [&](std::size_t k) {
    return std::find(edges.begin(), edges.end(), k) != edges.end();
  };
  const std::string_view line = unicode::trim(lines[at]);
  if (at > 0 && is_edge(at - 1) && is_bare_number(lines[at - 1])) {
    return std::pair{std::string(unicode::trim(lines[at - 1])) + " " + std::string(line), at - 1};
  }
  if (at + 1 < lines.size() && is_edge(at + 1) && is_bare_number(lines[at + 1])) {
    return std::pair{std::string(line) + " " + std::string(unicode::trim(lines[at + 1])), at + 1};
  }
  return std::nullopt;
}

// The pages on which a key's line stands beside its page number, with the numbers read.
struct NumberedOccurrences {
  std::vector<std::size_t> pages;
  std::vector<std::vector<std::uint32_t>> numbers;
};

// A header that changes with each chapter of a book stands beside the page number on every page,
// or every other page, of its chapter: four such pages in a row whose numbers rise make it
// chrome however few pages of the book it heads.
bool qualifies_as_chapter_header(const NumberedOccurrences& occ) {
  constexpr std::size_t kMaxPageGap = 2;  // a header of the even or the odd pages
  std::size_t start = 0;
  for (std::size_t k = 1; k <= occ.pages.size(); ++k) {
    if (k < occ.pages.size() && occ.pages[k] - occ.pages[k - 1] <= kMaxPageGap) continue;
    const std::span<const std::vector<std::uint32_t>> run(occ.numbers.data() + start, k - start);
    start = k;
    if (run.size() < kMinPagesForChrome) continue;
    const bool one_number_each = std::all_of(
        run.begin(), run.end(), [](const std::vector<std::uint32_t>& n) { return n.size() == 1; });
    if (one_number_each && run.front() != run.back() &&
        qualifies_as_chrome_key(run, kMinPagesForChrome)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool starts_with_unit(std::string_view text) {
  const std::string_view t = trim_start(text);
  if (t.empty()) return false;
  const char32_t first = first_char(t);
  if (first == U'%' || first == U'\u00B0' || first == U'\u03A9') return true;
  const std::string word = leading_letters_lower(t);
  return !word.empty() && is_one_of(word, kUnitWords);
}

PageTotal check_page_total(std::string_view text, std::uint32_t n, bool slash) {
  std::size_t run = 0;
  while (run < text.size() && text[run] >= '0' && text[run] <= '9') ++run;
  if (run == 0) return {};
  const std::string_view after = text.substr(run);
  if (!after.empty()) {
    const char32_t next = first_char(after);
    if (next == U'.' || next == U',' || unicode::is_alphabetic(next) || (slash && next == U'/'))
      return {};
  }
  const char32_t following = first_char(trim_start(after));
  if (following == U'%' || following == U'\'' || following == U'"' || following == U'\u00B0' ||
      following == U'\u03A9' || starts_with_unit(after)) {
    return {};
  }
  const auto total = parse_u32(text.substr(0, run));
  if (!total) return {};
  const std::uint32_t m = *total;
  bool ok = n != 0 && m >= 2 && m >= n;
  // "3/2019" is a month and a year, not page 3 of 2019.
  if (ok && slash && n <= 12 && run == 4 && m >= 1900 && m <= 2100) ok = false;
  return {ok, m};
}

NormalizedChromeLine normalize_chrome_line(std::string_view line) {
  const Chars ch(unicode::trim(line));
  NormalizedChromeLine out;
  std::size_t i = 0;
  while (i < ch.size()) {
    const char32_t c = ch.c[i];
    if (!is_ascii_digit(c)) {
      if (!unicode::is_white_space(c) && !is_dropped_in_key(c)) {
        if (c < 0x80) {
          out.key += static_cast<char>(c >= U'A' && c <= U'Z' ? c + 32 : c);
        } else {
          out.key += unicode::to_lower(ch.between(i, i + 1));
        }
      }
      ++i;
      continue;
    }
    std::size_t b = i;
    while (b < ch.size() && is_ascii_digit(ch.c[b])) ++b;
    std::uint32_t value = 0;
    switch (judge_digit_run(ch, i, b, value)) {
      case RunFate::Copied:
        out.key += ch.between(i, b);
        break;
      case RunFate::Masked:
        out.key += '#';
        break;
      case RunFate::Recorded:
        out.key += '#';
        out.recorded.push_back(value);
        break;
    }
    i = b;
  }
  return out;
}

bool qualifies_as_chrome_key(std::span<const std::vector<std::uint32_t>> entries,
                             std::size_t threshold) {
  if (entries.size() < threshold) return false;
  std::vector<std::uint32_t> v;
  for (const auto& numbers : entries) {
    if (numbers.size() != 1) return numbers.empty();
    v.push_back(numbers.front());
  }
  if (v.empty() || std::all_of(v.begin(), v.end(), [&](std::uint32_t x) { return x == v[0]; })) {
    return true;
  }
  std::size_t rising = 0;
  for (std::size_t k = 0; k + 1 < v.size(); ++k) rising += v[k] < v[k + 1] ? 1 : 0;
  const std::size_t steps = v.size() - 1;
  // Page numbers rise; a few out-of-order pages are tolerated in longer runs.
  if (v.size() >= 6) return 5 * rising >= 4 * steps;
  return rising == steps;
}

std::vector<std::string> collect_chrome_keys(std::span<const std::string_view> pages) {
  const std::size_t n = pages.size();
  if (n < kMinPagesForChrome) return {};
  std::unordered_map<std::string, std::vector<std::vector<std::uint32_t>>> occurrences;
  // The key of each edge line read with the page number beside it, with that line's own key.
  std::unordered_map<std::string, std::pair<std::string, NumberedOccurrences>> numbered;
  for (std::size_t p = 0; p < n; ++p) {
    const std::vector<std::string_view> lines = split_text_lines(pages[p]);
    const std::vector<std::size_t> edges = pick_edge_line_indices(lines);
    std::vector<std::string> page_keys;
    for (std::size_t index : edges) {
      const std::string_view line = unicode::trim(lines[index]);
      if (line.empty() || count_letters(line) < kMinChromeLetters) continue;
      NormalizedChromeLine normalized = normalize_chrome_line(line);
      if (std::find(page_keys.begin(), page_keys.end(), normalized.key) != page_keys.end()) {
        continue;
      }
      page_keys.push_back(normalized.key);
      if (auto with_number = line_with_page_number(lines, edges, index)) {
        NormalizedChromeLine both = normalize_chrome_line(with_number->first);
        auto& [own_key, occ] = numbered[both.key];
        own_key = normalized.key;
        if (occ.pages.empty() || occ.pages.back() != p) {
          occ.pages.push_back(p);
          occ.numbers.push_back(std::move(both.recorded));
        }
      }
      occurrences[normalized.key].push_back(std::move(normalized.recorded));
    }
  }
  const std::size_t threshold = std::max<std::size_t>(3, (3 * n + 9) / 10);
  std::vector<std::string> keys;
  for (const auto& [key, entries] : occurrences) {
    if (qualifies_as_chrome_key(entries, threshold)) keys.push_back(key);
  }
  // A header found on its own keeps its page number in the body, as before.
  for (const auto& [key, own] : numbered) {
    if (qualifies_as_chrome_key(occurrences[own.first], threshold)) continue;
    if (qualifies_as_chapter_header(own.second)) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

PageChromeSplit split_page_chrome(std::string_view text, std::span<const std::string> keys) {
  if (keys.empty()) return {std::string(text), {}};
  const std::vector<std::string_view> lines = split_text_lines(text);
  const std::vector<std::size_t> edges = pick_edge_line_indices(lines);
  std::string body, chrome;
  bool first_body = true;
  auto known = [&](std::string_view line) {
    return std::binary_search(keys.begin(), keys.end(), normalize_chrome_line(line).key);
  };
  // An edge line that is chrome read with the page number beside it takes the number along.
  std::vector<bool> with_number(lines.size(), false);
  for (std::size_t i : edges) {
    const std::string_view trimmed = unicode::trim(lines[i]);
    if (count_letters(trimmed) < kMinChromeLetters || known(trimmed)) continue;
    if (auto both = line_with_page_number(lines, edges, i); both && known(both->first)) {
      with_number[i] = with_number[both->second] = true;
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = unicode::trim(lines[i]);
    const bool is_chrome =
        with_number[i] || (std::find(edges.begin(), edges.end(), i) != edges.end() &&
                           count_letters(trimmed) >= kMinChromeLetters && known(trimmed));
    if (is_chrome) {
      if (!chrome.empty()) chrome += '\n';
      chrome += trimmed;
    } else {
      if (!first_body) body += '\n';
      first_body = false;
      body += lines[i];
    }
  }
  return {std::string(unicode::trim(body)), std::move(chrome)};
}

}  // namespace vorn::text
