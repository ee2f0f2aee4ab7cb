#include "core/text/page_analysis.h"

#include <algorithm>
#include <array>
#include <deque>

#include "core/text/captions.h"
#include "core/text/chrome.h"
#include "core/text/figures.h"
#include "core/text/text_functions.h"
#include "core/text/text_lines.h"
#include "core/unicode/unicode.h"

namespace vorn::text {

namespace {

using protocol::ExtractedPage;
using protocol::OutlineEntry;

// Pages with less real text than this are pictures or blank pages; they take the figure
// captions of the next page that has some.
constexpr std::size_t kShortPageBelow = 41;
constexpr std::size_t kMaxPathTitles = 3;
constexpr std::size_t kMaxCaptions = 3;
constexpr std::size_t kMaxPendingPages = 3;
constexpr std::size_t kMaxHeadingHashes = 4;
constexpr std::size_t kMaxHeadingChars = 120;
constexpr std::size_t kMinChromeMatchChars = 8;

std::string join_path(std::span<const std::string> titles) {
  std::string out;
  for (const std::string& t : titles) {
    if (!out.empty()) out += kSectionPathSeparator;
    out += t;
  }
  return out;
}

std::string path_from_outline(std::span<const OutlineEntry> outline, std::uint32_t page) {
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    if (outline[i].page > page) continue;
    if (!chosen || outline[i].page >= outline[*chosen].page) chosen = i;
  }
  // Past the last entry of an outline read only in part no section is known.
  if (!chosen || protocol::is_outline_end_mark(outline[*chosen])) return {};
  std::size_t idx = *chosen;
  // Several bookmarks starting on this page: the page belongs to the first of them.
  if (outline[idx].page == page) {
    while (idx > 0 && outline[idx - 1].page == page) --idx;
  }
  std::deque<std::string> path = {outline[idx].title};
  std::uint32_t depth = outline[idx].depth;
  for (std::size_t k = idx; k > 0 && depth > 0 && path.size() < kMaxPathTitles; --k) {
    const OutlineEntry& e = outline[k - 1];
    if (e.depth < depth) {
      path.push_front(e.title);
      depth = e.depth;
    }
  }
  return join_path(std::vector<std::string>(path.begin(), path.end()));
}

struct HeadingStack {
  std::vector<HeadingLine> entries;

  void feed(std::string_view body) {
    for (std::string_view line : split_text_lines(body)) {
      auto heading = parse_heading_line(line);
      if (!heading) continue;
      std::erase_if(entries, [&](const HeadingLine& h) { return h.level >= heading->level; });
      entries.push_back(std::move(*heading));
    }
  }

  std::string path() const {
    std::vector<std::string> titles;
    const std::size_t from = entries.size() > kMaxPathTitles ? entries.size() - kMaxPathTitles : 0;
    for (std::size_t i = from; i < entries.size(); ++i) titles.push_back(entries[i].title);
    return join_path(titles);
  }
};

struct WorkingPage {
  std::string body;
  std::string chrome;
  std::string path;
  std::vector<std::string> captions;
  bool short_page = false;
  PageKind page_class = PageKind::Text;
};

bool starts_with_lower(const std::string& caption, std::string_view prefix) {
  return unicode::to_lower(caption).starts_with(prefix);
}

PageKind kind_of(PageKind page_class, std::optional<SectionKind> section) {
  if (page_class == PageKind::Text && section == SectionKind::References) {
    return PageKind::References;
  }
  return page_class;
}

// A character of the letters-and-digits view of a text, with the bytes it came from.
struct AlnumChar {
  char32_t c;
  std::size_t begin, end;
};

std::vector<AlnumChar> alnum_chars(std::string_view s) {
  std::vector<AlnumChar> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t begin = i;
    const char32_t c = unicode::decode_utf8(s, i);
    if (!unicode::is_alphanumeric(c)) continue;
    std::string one;
    unicode::append_utf8(one, c);
    const std::string lower = unicode::to_lower(one);
    std::size_t k = 0;
    while (k < lower.size()) out.push_back({unicode::decode_utf8(lower, k), begin, i});
  }
  return out;
}

// Index of the character that ends just before byte `pos` of `s`.
std::size_t char_start_before(std::string_view s, std::size_t pos) {
  std::size_t i = pos - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

// Cuts the first occurrence of a text-layer chrome line out of an OCR body, ignoring
// everything but letters and digits, since OCR rarely reproduces spacing and punctuation.
bool remove_chrome_line(std::string& body, std::string_view line,
                        std::vector<std::string>& removed) {
  const std::vector<AlnumChar> needle = alnum_chars(line);
  if (needle.size() < kMinChromeMatchChars) return false;
  const std::vector<AlnumChar> hay = alnum_chars(body);
  if (hay.size() < needle.size()) return false;
  for (std::size_t start = 0; start + needle.size() <= hay.size(); ++start) {
    bool match = true;
    for (std::size_t k = 0; k < needle.size() && match; ++k)
      match = hay[start + k].c == needle[k].c;
    if (!match) continue;
    std::size_t begin = hay[start].begin;
    const std::size_t end = hay[start + needle.size() - 1].end;
    // Take punctuation that leads into the match along ("— Journal", "(Journal").
    std::size_t q = begin;
    while (q > 0) {
      const std::size_t prev = char_start_before(body, q);
      std::size_t i = prev;
      if (!unicode::is_white_space(unicode::decode_utf8(body, i))) break;
      q = prev;
    }
    std::size_t r = q;
    while (r > 0) {
      const std::size_t prev = char_start_before(body, r);
      std::size_t i = prev;
      const char32_t c = unicode::decode_utf8(body, i);
      if (unicode::is_white_space(c) || unicode::is_alphanumeric(c)) break;
      r = prev;
    }
    if (r < q) begin = r;
    removed.push_back(body.substr(begin, end - begin));
    body = body.substr(0, begin) + ' ' + body.substr(end);
    return true;
  }
  return false;
}

}  // namespace

std::optional<HeadingLine> parse_heading_line(std::string_view line) {
  const std::string_view t = unicode::trim(line);
  std::size_t hashes = 0;
  while (hashes < t.size() && t[hashes] == '#') ++hashes;
  if (hashes == 0 || hashes > kMaxHeadingHashes || hashes >= t.size() || t[hashes] != ' ') {
    return std::nullopt;
  }
  std::string_view title = unicode::trim(t.substr(hashes + 1));
  while (!title.empty() && title.front() == '*') title.remove_prefix(1);
  while (!title.empty() && title.back() == '*') title.remove_suffix(1);
  title = unicode::trim(title);
  std::size_t letters = 0, i = 0;
  while (i < title.size())
    letters += unicode::is_alphabetic(unicode::decode_utf8(title, i)) ? 1 : 0;
  if (letters < 2) return std::nullopt;

  std::size_t word_end = 0;
  while (word_end < title.size()) {
    std::size_t next = word_end;
    if (unicode::is_white_space(unicode::decode_utf8(title, next))) break;
    word_end = next;
  }
  const std::string_view w = title.substr(0, word_end);
  std::string_view n = w;
  while (!n.empty() && n.back() == '.') n.remove_suffix(1);
  const auto count_parts = [](std::string_view s) {
    std::uint32_t parts = 0;
    std::size_t start = 0;
    while (start <= s.size()) {
      const std::size_t dot = std::min(s.find('.', start), s.size());
      if (dot > start) ++parts;
      start = dot + 1;
    }
    return parts;
  };
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::uint32_t level;
  if (n.size() > 2 && n[0] >= 'A' && n[0] <= 'Z' && n[1] == '.' &&
      !has_non_numeric_char(n.substr(2))) {
    level = count_parts(n);
  } else if (!n.empty() && is_digit(n[0]) && !has_non_numeric_char(n)) {
    level = count_parts(n);
  } else if (w.size() == 8 && std::equal(w.begin(), w.end(), "appendix", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
             })) {
    level = 1;
  } else {
    level = static_cast<std::uint32_t>(hashes);
  }
  return HeadingLine{std::max<std::uint32_t>(level, 1),
                     truncate_chars_trimmed(title, kMaxHeadingChars)};
}

std::optional<std::string> first_heading_title(std::string_view text) {
  for (std::string_view line : split_text_lines(text)) {
    auto heading = parse_heading_line(line);
    if (!heading) continue;
    const std::string_view title = heading->title;
    // Two words: some white space between non-space characters of the trimmed title.
    std::size_t i = 0;
    bool spaced = false;
    while (i < title.size() && !spaced)
      spaced = unicode::is_white_space(unicode::decode_utf8(title, i));
    if (spaced) return std::move(heading->title);
  }
  return std::nullopt;
}

std::vector<std::string_view> collect_analysis_bodies(std::span<const PageAnalysis> pages) {
  std::vector<std::string_view> bodies;
  bodies.reserve(pages.size());
  for (const PageAnalysis& page : pages) bodies.push_back(page.body);
  return bodies;
}

bool has_statistics_phrase(std::string_view text) {
  static constexpr std::array<std::string_view, 15> kPhrases = {"p <",
                                                                "p<",
                                                                "p =",
                                                                "p=",
                                                                "p-value",
                                                                "95% ci",
                                                                "confidence interval",
                                                                "odds ratio",
                                                                "hazard ratio",
                                                                "relative risk",
                                                                "regression",
                                                                "correlat",
                                                                "associated with",
                                                                "r =",
                                                                "r\u00B2"};
  const std::string lower = unicode::to_lower(text);
  std::size_t found = 0;
  for (std::string_view phrase : kPhrases) {
    if (lower.find(phrase) != std::string::npos) ++found;
  }
  return found >= 2;
}

std::string collect_page_tag_words(PageKind kind, std::span<const std::string> captions,
                                   std::optional<SectionKind> section, bool statistics) {
  const auto any_caption = [&](std::string_view prefix) {
    return std::any_of(captions.begin(), captions.end(),
                       [&](const std::string& c) { return starts_with_lower(c, prefix); });
  };
  std::vector<std::string_view> words;
  const auto add = [&](std::initializer_list<std::string_view> group) {
    for (std::string_view w : group) words.push_back(w);
  };
  const bool figure_caption = any_caption("fig");
  if (kind == PageKind::Table || any_caption("table")) add({"table", "tables"});
  if (kind == PageKind::Drawing) add({"drawing", "drawings", "dimensions"});
  if (kind == PageKind::Drawing || figure_caption)
    add({"figure", "figures", "diagram", "diagrams"});
  if (figure_caption) add({"graph", "graphs", "chart", "charts"});
  if (section) {
    switch (*section) {
      case SectionKind::Abstract:
        add({"abstract", "summary"});
        break;
      case SectionKind::Introduction:
        add({"introduction", "background"});
        break;
      case SectionKind::Methods:
        add({"methods", "method", "methodology"});
        break;
      case SectionKind::Results:
        add({"results", "result", "findings"});
        break;
      case SectionKind::Discussion:
        add({"discussion"});
        break;
      case SectionKind::Conclusion:
        add({"conclusion", "conclusions"});
        break;
      case SectionKind::References:
        add({"references", "bibliography"});
        break;
    }
  }
  if (statistics) {
    add({"statistics", "statistical", "correlation", "correlations", "association", "associations",
         "regression"});
  }
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

DocumentAnalysis analyze_text_pages(std::span<const ExtractedPage> pages,
                                    std::span<const OutlineEntry> outline) {
  DocumentAnalysis doc;
  std::vector<std::string_view> texts;
  for (const ExtractedPage& page : pages) texts.push_back(page.text);
  doc.chrome_keys = collect_chrome_keys(texts);

  std::vector<WorkingPage> work;
  HeadingStack headings;
  for (const ExtractedPage& page : pages) {
    PageChromeSplit split = split_page_chrome(page.text, doc.chrome_keys);
    WorkingPage w;
    w.body = std::move(split.body);
    w.chrome = std::move(split.chrome);
    w.page_class = classify_page_text(w.body);
    const bool contents = w.page_class == PageKind::Contents;
    if (!outline.empty()) {
      w.path = path_from_outline(outline, page.page_num);
    } else {
      // Headings listed on a contents page are not where the sections start.
      if (!contents) headings.feed(w.body);
      w.path = headings.path();
    }
    if (!contents) w.captions = extract_caption_lines(w.body);
    w.short_page = count_alnum_chars(w.body) < kShortPageBelow;
    work.push_back(std::move(w));
  }

  // Picture pages take the figure captions of the next page with text in the same section.
  std::deque<std::size_t> pending;
  for (std::size_t p = 0; p < work.size(); ++p) {
    WorkingPage& w = work[p];
    const bool contents = w.page_class == PageKind::Contents;
    if (w.captions.empty()) {
      if (w.short_page && !contents) {
        pending.push_back(p);
        if (pending.size() > kMaxPendingPages) pending.pop_front();
      } else {
        pending.clear();
      }
      continue;
    }
    std::vector<std::string> figure_captions;
    for (const std::string& c : w.captions) {
      if (starts_with_lower(c, "fig")) figure_captions.push_back(c);
    }
    for (std::size_t q : pending) {
      WorkingPage& earlier = work[q];
      if (earlier.path != w.path) continue;
      for (const std::string& c : figure_captions) {
        if (earlier.captions.size() >= kMaxCaptions) break;
        if (std::find(earlier.captions.begin(), earlier.captions.end(), c) ==
            earlier.captions.end()) {
          earlier.captions.push_back(c);
        }
      }
    }
    pending.clear();
  }

  if (!work.empty()) doc.title = first_heading_title(work.front().body);

  for (WorkingPage& w : work) {
    const std::optional<SectionKind> section = section_kind_of_path(w.path);
    const PageKind kind = kind_of(w.page_class, section);
    const bool stats = has_statistics_phrase(w.body);
    PageAnalysis a;
    a.context = join_lines(w.path, w.captions);
    a.tags = collect_page_tag_words(kind, w.captions, section, stats);
    a.body = std::move(w.body);
    a.chrome = std::move(w.chrome);
    a.kind = kind;
    doc.pages.push_back(std::move(a));
  }
  return doc;
}

PageAnalysis analyze_ocr_page(std::string_view ocr_text, std::span<const std::string> chrome_keys,
                              std::string_view text_layer_context,
                              std::string_view text_layer_chrome) {
  PageChromeSplit split = split_page_chrome(ocr_text, chrome_keys);
  std::string body = std::move(split.body);
  std::vector<std::string> removed;
  for (std::string_view line : split_text_lines(text_layer_chrome)) {
    remove_chrome_line(body, line, removed);
  }
  PageAnalysis a;
  a.body = std::string(unicode::trim(body));

  std::vector<std::string_view> chrome_parts;
  if (!split.chrome.empty()) chrome_parts.push_back(split.chrome);
  for (const std::string& piece : removed) {
    if (!piece.empty()) chrome_parts.push_back(piece);
  }
  for (std::string_view part : chrome_parts) {
    if (!a.chrome.empty()) a.chrome += '\n';
    a.chrome += part;
  }
  if (a.chrome.empty()) a.chrome = std::string(text_layer_chrome);

  const PageKind page_class = classify_page_text(a.body);
  const std::vector<std::string_view> context_lines = split_text_lines(text_layer_context);
  const std::string path = context_lines.empty() ? "" : std::string(context_lines.front());
  const std::optional<SectionKind> section = section_kind_of_path(path);
  const bool stats = has_statistics_phrase(a.body);
  std::vector<std::string> captions;
  for (std::size_t i = 1; i < context_lines.size(); ++i) captions.emplace_back(context_lines[i]);
  if (page_class != PageKind::Contents) {
    for (std::string& c : extract_caption_lines(a.body)) {
      if (captions.size() >= kMaxCaptions) break;
      if (std::find(captions.begin(), captions.end(), c) == captions.end()) {
        captions.push_back(std::move(c));
      }
    }
  }
  a.kind = kind_of(page_class, section);
  a.context = join_lines(path, captions);
  a.tags = collect_page_tag_words(a.kind, captions, section, stats);
  return a;
}

}  // namespace vorn::text
