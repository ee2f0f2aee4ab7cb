#include "core/cards/chrome.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/text/text_functions.h"
#include "core/text/unicode.h"

namespace vorn::cards {

namespace {

constexpr std::array<std::string_view, 7> kPageWordsTouching = {"pg",    "pag",    "page",  "pág",
                                                                "seite", "pagina", "página"};
constexpr std::array<std::string_view, 11> kPageWordsBeforeGap = {
    "pg", "pag", "fol", "page", "pág", "seite", "sheet", "slide", "pagina", "página", "p"};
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
    "mm",  "cm",   "dm",   "um",   "µm",   "μm",  "nm",    "pm",   "km",   "mil", "pt",
    "px",  "mv",   "kv",   "uv",   "ma",   "ua",  "ka",    "mw",   "kw",   "uw",  "khz",
    "mhz", "ghz",  "hz",   "dbm",  "dbc",  "dbi", "db",    "kohm", "mohm", "ohm", "uf",
    "µf",  "μf",   "pf",   "nf",   "uh",   "nh",  "ms",    "us",   "µs",   "μs",  "ns",
    "ps",  "kbps", "mbps", "gbps", "tbps", "bps", "gbaud", "baud", "mg",   "kg",  "m",
    "v",   "a",    "w",    "f",    "h",    "s",   "k",     "c",    "g"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out.push_back(text::decode_utf8(s, i));
  return out;
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) text::append_utf8(out, c);
  return out;
}

std::string lower(std::u32string_view s) { return text::to_lower(to_utf8(s)); }

bool is_gap_char(char32_t c) {
  return text::is_white_space(c) || c == '#' || c == '(' || c == '*' || c == '-' || c == '.' ||
         c == '/' || c == ':' || c == '_' || c == '|' || c == 0x2013 || c == 0x2014;
}

bool has_content(std::u32string_view s, std::u32string_view ignorable) {
  for (char32_t c : s) {
    if (!text::is_white_space(c) && ignorable.find(c) == std::u32string_view::npos) return true;
  }
  return false;
}

std::u32string_view trim_end(std::u32string_view s) {
  while (!s.empty() && text::is_white_space(s.back())) s.remove_suffix(1);
  return s;
}

std::u32string_view trim_start(std::u32string_view s) {
  while (!s.empty() && text::is_white_space(s.front())) s.remove_prefix(1);
  return s;
}

bool starts_with_unit32(std::u32string_view s) {
  s = trim_start(s);
  if (s.empty()) return false;
  if (s[0] == '%' || s[0] == 0x00B0 || s[0] == 0x03A9) return true;
  std::size_t n = 0;
  while (n < s.size() && text::is_alphabetic(s[n])) ++n;
  return n > 0 && contains(kUnitWords, lower(s.substr(0, n)));
}

// Whether the text after a number N is "M" making "N of M" or "N / M" a page total.
bool check_page_total(std::u32string_view s, std::uint32_t n, bool slash) {
  std::size_t len = 0;
  while (len < s.size() && is_digit(s[len])) ++len;
  if (len == 0) return false;
  if (len < s.size()) {
    const char32_t next = s[len];
    if (next == '.' || next == ',' || text::is_alphabetic(next) || (slash && next == '/')) {
      return false;
    }
  }
  const std::u32string_view rest = trim_start(s.substr(len));
  if (!rest.empty() && (rest[0] == '%' || rest[0] == '\'' || rest[0] == '"' || rest[0] == 0xB0 ||
                        rest[0] == 0x3A9)) {
    return false;
  }
  if (starts_with_unit32(s.substr(len))) return false;
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < len; ++i) {
    m = m * 10 + (s[i] - '0');
    if (m > 0xFFFFFFFFull) return false;
  }
  if (n == 0 || m < 2 || m < n) return false;
  if (slash && n <= 12 && len == 4 && m >= 1900 && m <= 2100) return false;
  return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::size_t letter_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) n += text::is_alphabetic(text::decode_utf8(s, i));
  return n;
}

}  // namespace

bool starts_with_unit(std::string_view text) { return starts_with_unit32(to_u32(text)); }

NormalizedChromeLine normalize_chrome_line(std::string_view line) {
  const std::u32string s = to_u32(text::trim(line));
  NormalizedChromeLine out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = s[i];
    if (!is_digit(c)) {
      if (!text::is_white_space(c) && c != '#' && c != '*' && c != '>' && c != '_' && c != '|') {
        out.key += lower(std::u32string_view(&s[i], 1));
      }
      ++i;
      continue;
    }
    const std::size_t a = i;
    std::size_t b = a;
    while (b < s.size() && is_digit(s[b])) ++b;
    i = b;
    const std::u32string_view run(&s[a], b - a);
    const std::u32string_view before(s.data(), a);
    const std::u32string_view after(s.data() + b, s.size() - b);
    auto copy = [&] { out.key += to_utf8(run); };
    auto mask = [&] { out.key += '#'; };

    if ((a >= 2 && (s[a - 1] == ',' || s[a - 1] == '.') && is_digit(s[a - 2])) ||
        (b + 1 < s.size() && (s[b] == ',' || s[b] == '.') && is_digit(s[b + 1])) ||
        starts_with_unit32(after)) {
      copy();
      continue;
    }
    // The word before the run, across a gap of spaces and separators.
    std::size_t w_end = a;
    while (w_end > 0 && is_gap_char(s[w_end - 1])) --w_end;
    std::size_t w_start = w_end;
    while (w_start > 0 && text::is_alphabetic(s[w_start - 1])) --w_start;
    const std::string word = lower(std::u32string_view(s.data() + w_start, w_end - w_start));
    const std::u32string_view gap(s.data() + w_end, a - w_end);
    const bool glued =
        (a > 0 && text::is_alphabetic(s[a - 1])) || (b < s.size() && text::is_alphabetic(s[b]));
    const bool gap_has_mark = gap.find_first_of(U".:") != std::u32string_view::npos;
    if (!word.empty() &&
        ((gap.empty() && contains(kPageWordsTouching, word)) ||
         (!gap.empty() && contains(kPageWordsBeforeGap, word) && (word != "p" || gap_has_mark)))) {
      mask();
      continue;
    }
    if (glued) {
      copy();
      continue;
    }
    std::uint64_t value = 0;
    bool fits = true;
    for (char32_t d : run) {
      value = value * 10 + (d - '0');
      if (value > 0xFFFFFFFFull) fits = false;
    }
    if (!fits) {
      copy();
      continue;
    }
    const auto v = static_cast<std::uint32_t>(value);
    const std::u32string_view before_trimmed = trim_end(before);
    if (before_trimmed.empty() || before_trimmed.back() != '/') {
      const std::u32string_view after_trimmed = trim_start(after);
      if (!after_trimmed.empty() && after_trimmed[0] == '/') {
        if (check_page_total(trim_start(after_trimmed.substr(1)), v, true)) {
          mask();
          continue;
        }
      } else if (!after.empty() && text::is_white_space(after[0])) {
        const std::u32string_view rest = trim_start(after);
        std::size_t n = 0;
        while (n < rest.size() && text::is_alphabetic(rest[n])) ++n;
        const std::string total_word = lower(rest.substr(0, n));
        if ((total_word == "of" || total_word == "de" || total_word == "von" ||
             total_word == "sur") &&
            n < rest.size() && text::is_white_space(rest[n])) {
          if (check_page_total(trim_start(rest.substr(n)), v, false)) {
            mask();
            continue;
          }
        }
      }
    }
    const bool content_before = has_content(before, U"#(*->[_|\u2013\u2014");
    const bool content_after = has_content(after, U"#)*-.<]_|\u2013\u2014");
    bool embedded = content_before && content_after;
    if (!before_trimmed.empty() &&
        std::u32string_view(U"=*+\u00D7\u00F7<>\u00B1,;/").find(before_trimmed.back()) !=
            std::u32string_view::npos) {
      embedded = true;
    }
    const bool numbered = b < s.size() && !content_before && s[b] == '.';
    const bool year = run.size() == 4 && v >= 1900 && v <= 2100;
    if (v != 0 && run.size() <= 4 && !embedded && !numbered && !year &&
        !contains(kIdentifierWords, word)) {
      mask();
      out.numbers.push_back(v);
    } else {
      copy();
    }
  }
  return out;
}

bool qualifies_as_chrome_key(const std::vector<std::vector<std::uint32_t>>& entries,
                             std::size_t threshold) {
  if (entries.size() < threshold) return false;
  std::vector<std::uint32_t> v;
  for (const auto& e : entries) {
    if (e.size() != 1) return e.empty();
    v.push_back(e[0]);
  }
  if (std::all_of(v.begin(), v.end(), [&](std::uint32_t x) { return x == v[0]; })) return true;
  std::size_t rising = 0;
  for (std::size_t k = 0; k + 1 < v.size(); ++k) rising += v[k] < v[k + 1];
  const std::size_t m = v.size();
  if (m >= 6) return 5 * rising >= 4 * (m - 1);
  return rising == m - 1;
}

std::vector<std::string> collect_chrome_keys(const std::vector<std::string>& pages) {
  const std::size_t n = pages.size();
  if (n <= 3) return {};
  std::unordered_map<std::string, std::vector<std::vector<std::uint32_t>>> occurrences;
  for (const std::string& page : pages) {
    const std::vector<std::string_view> lines = split_lines(page);
    std::vector<std::string> page_keys;
    for (std::size_t index : text::pick_edge_line_indices(lines)) {
      const std::string_view line = text::trim(lines[index]);
      if (line.empty() || letter_count(line) < 4) continue;
      NormalizedChromeLine normalized = normalize_chrome_line(line);
      if (std::find(page_keys.begin(), page_keys.end(), normalized.key) != page_keys.end()) {
        continue;
      }
      page_keys.push_back(normalized.key);
      occurrences[normalized.key].push_back(std::move(normalized.numbers));
    }
  }
  const std::size_t threshold = std::max<std::size_t>(3, (3 * n + 9) / 10);
  std::vector<std::string> keys;
  for (const auto& [key, entries] : occurrences) {
    if (qualifies_as_chrome_key(entries, threshold)) keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::pair<std::string, std::string> split_page_chrome(std::string_view text,
                                                      const std::vector<std::string>& keys) {
  if (keys.empty()) return {std::string(text), std::string()};
  const std::vector<std::string_view> lines = split_lines(text);
  const std::vector<std::size_t> edges = text::pick_edge_line_indices(lines);
  std::string body;
  std::string chrome;
  bool first_body = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = text::trim(lines[i]);
    const bool is_edge = std::find(edges.begin(), edges.end(), i) != edges.end();
    if (is_edge && letter_count(trimmed) >= 4 &&
        std::binary_search(keys.begin(), keys.end(), normalize_chrome_line(trimmed).key)) {
      if (!chrome.empty()) chrome.push_back('\n');
      chrome.append(trimmed);
      continue;
    }
    if (!first_body) body.push_back('\n');
    body.append(lines[i]);
    first_body = false;
  }
  return {std::string(text::trim(body)), chrome};
}

}  // namespace vorn::cards
