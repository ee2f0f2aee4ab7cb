#include "core/query/snippet.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_set>

#include "core/query/words.h"
#include "core/text/text_functions.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::query {
namespace {

constexpr std::size_t kWindowWords = 12;
constexpr std::size_t kCjkWindowWords = 40;
constexpr double kBetterScoreMargin = 1e-6;
constexpr std::size_t kPlainBeginningWords = 12;
constexpr std::size_t kTrimChars = 140;
constexpr std::size_t kTrimLeadChars = 40;
// The most the words before the anchor may take, in half-ems (lead_width): a row shows its
// snippet in one or two lines, and a lead of long words, or of Latin words before a CJK hit
// with its window of forty, pushed the hit past them.
constexpr std::size_t kLeadWidth = 40;
constexpr std::string_view kZeroWidthSpace = "\u200B";

// How a page's word is compared with a term's: as folded, or also without their marks.
enum class Match { folded, bare };

bool word_matches(std::string_view folded, const std::vector<HighlightWord>& slot,
                  Match how = Match::bare) {
  for (const auto& w : slot) {
    if (folded == w.text || (w.prefix && folded.starts_with(w.text))) return true;
  }
  if (how == Match::folded) return false;
  // The index matched the page where the words differ only in the accents its tokenizer folds:
  // compared without them, the page's words are found where the index found them.
  const auto bare = without_index_folded_marks(folded);
  for (const auto& w : slot) {
    const auto bare_term = without_index_folded_marks(w.text);
    if (!bare && !bare_term) continue;
    const std::string_view word = bare ? std::string_view(*bare) : folded;
    const std::string_view term = bare_term ? std::string_view(*bare_term) : w.text;
    if (!term.empty() && (word == term || (w.prefix && word.starts_with(term)))) return true;
  }
  return false;
}

std::string remove_zero_width_spaces(std::string s) {
  if (s.find(kZeroWidthSpace) == std::string::npos) return s;
  std::string out;
  push_without_zero_width_spaces(out, s);
  return out;
}

// Byte offsets of each code point of `s`, plus s.size() at the end.
std::vector<std::size_t> char_offsets(std::string_view s) {
  std::vector<std::size_t> out;
  std::size_t i = 0;
  while (i < s.size()) {
    out.push_back(i);
    unicode::decode_utf8(s, i);
  }
  out.push_back(s.size());
  return out;
}

// Writes words `start` to `end` with their gaps and markers; returns the offset where it stopped.
std::size_t write_marked_words(std::string& out, std::string_view text,
                               const std::vector<WordSpan>& spans, const std::vector<bool>& matched,
                               const std::vector<bool>& joined, std::size_t start, std::size_t end,
                               bool collapse_gaps) {
  std::size_t written = start < end ? spans[start].first : 0;
  for (std::size_t w = start; w < end; ++w) {
    if (w > start) {
      const std::size_t from = std::max(written, spans[w - 1].second);
      const auto gap = text.substr(from, spans[w].first - std::min(from, spans[w].first));
      if (collapse_gaps) {
        push_collapsing_whitespace(out, gap);
      } else {
        push_without_zero_width_spaces(out, gap);
      }
    }
    if (matched[w] && !(w > start && matched[w - 1] && joined[w - 1])) out += kHighlightOpen;
    // A word the index ends before a mark of its letter (a nukta, a virama, a tone mark) is
    // written, and marked, to the letter's end: a marker or the window's end between the two
    // would leave the mark on its own.
    const std::size_t limit = w + 1 < spans.size() ? spans[w + 1].first : text.size();
    const std::size_t word_end = std::min(unicode::grapheme_end(text, spans[w].second), limit);
    const bool closes = matched[w] && !(joined[w] && w + 1 < end && matched[w + 1]);
    out.append(text.substr(spans[w].first, word_end - spans[w].first));
    written = word_end;
    if (closes) out += kHighlightClose;
  }
  return written;
}

// How wide the text shows, in half-ems: a CJK letter or a full-width form two, a mark drawn over
// the letter before it none, every other character one.
std::size_t lead_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = unicode::decode_utf8(text, i);
    if (unicode::continues_grapheme(c) || c == 0x200B) continue;
    const bool wide =
        unicode::is_cjk_char(c) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
    width += wide ? 2 : 1;
  }
  return width;
}

std::optional<std::uint32_t> read_counting_number(std::string_view w) {
  if (w.starts_with('+')) w.remove_prefix(1);
  if (w.empty()) return std::nullopt;
  for (char c : w) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc{} || p != w.data() + w.size()) return std::nullopt;
  return v;
}

}  // namespace

void push_collapsing_whitespace(std::string& buffer, std::string_view text) {
  bool in_space = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (unicode::is_white_space(unicode::decode_utf8(text, i))) {
      if (!in_space) buffer += ' ';
      in_space = true;
    } else {
      buffer.append(text.substr(at, i - at));
      in_space = false;
    }
  }
}

void push_without_zero_width_spaces(std::string& buffer, std::string_view text) {
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(kZeroWidthSpace, from);
    if (at == std::string_view::npos) break;
    buffer.append(text.substr(from, at - from));
    from = at + kZeroWidthSpace.size();
  }
  buffer.append(text.substr(from));
}

bool has_highlight_markers(std::string_view text) {
  return text.find(kHighlightOpen) != std::string_view::npos ||
         text.find(kHighlightClose) != std::string_view::npos;
}

std::string strip_highlight_markers(std::string text) {
  if (!has_highlight_markers(text)) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(text, i);
    if (c != 0xE000 && c != 0xE001) out.append(text, at, i - at);
  }
  return out;
}

SnippetModel build_snippet(std::string_view text, std::span<const HighlightTerm> terms) {
  SnippetModel m;
  m.spans = snippet_word_spans(text);
  const std::size_t n = m.spans.size();
  for (auto [a, b] : m.spans) m.folded.push_back(fold_case_and_diacritics(text.substr(a, b - a)));
  m.matched.assign(n, false);
  m.joined.assign(n, false);
  m.term_of.assign(n, std::nullopt);
  // A term is read without marks only on a page that holds it nowhere as folded: where the page
  // writes the word itself, words that only share its letters stay unmarked.
  auto mark_term = [&](std::size_t t, Match how) {
    const HighlightTerm& term = terms[t];
    const std::size_t k = term.words.size();
    bool any = false;
    if (term.in_sequence) {
      if (k == 0 || k > n) return any;
      for (std::size_t s = 0; s + k <= n; ++s) {
        bool all = true;
        for (std::size_t j = 0; j < k && all; ++j)
          all = word_matches(m.folded[s + j], term.words[j], how);
        if (!all) continue;
        any = true;
        for (std::size_t j = 0; j < k; ++j) {
          m.matched[s + j] = true;
          m.term_of[s + j] = t;
          if (k > 1 && term.join_span && j + 1 < k) m.joined[s + j] = true;
        }
      }
    } else {
      for (std::size_t w = 0; w < n; ++w) {
        for (const auto& slot : term.words) {
          if (word_matches(m.folded[w], slot, how)) {
            m.matched[w] = true;
            m.term_of[w] = t;
            any = true;
            break;
          }
        }
      }
    }
    return any;
  };
  for (std::size_t t = 0; t < terms.size(); ++t) {
    if (!mark_term(t, Match::folded)) mark_term(t, Match::bare);
  }
  return m;
}

bool has_matched_word(std::string_view text, std::span<const HighlightTerm> terms) {
  if (terms.empty()) return false;
  // Words are cut and folded only up to the first match.
  std::vector<std::string> folded;
  return find_snippet_word(text, [&](WordSpan span) {
    folded.push_back(fold_case_and_diacritics(text.substr(span.first, span.second - span.first)));
    const std::size_t w = folded.size() - 1;
    // Each term is tried at the matches that end at this word.
    for (const HighlightTerm& term : terms) {
      const std::size_t k = term.words.size();
      if (term.in_sequence) {
        if (k == 0 || k > w + 1) continue;
        const std::size_t s = w + 1 - k;
        bool all = true;
        for (std::size_t j = 0; j < k && all; ++j) all = word_matches(folded[s + j], term.words[j]);
        if (all) return true;
      } else {
        for (const auto& slot : term.words) {
          if (word_matches(folded[w], slot)) return true;
        }
      }
    }
    return false;
  });
}

std::optional<std::string> pick_snippet_window(std::string_view text, SnippetModel m,
                                               std::span<const HighlightTerm> terms,
                                               std::span<const WordSpan> highlight_spans,
                                               std::string_view avoid) {
  const std::size_t n = m.spans.size();
  std::optional<std::size_t> anchor;
  for (auto [a, b] : highlight_spans) {
    auto it = std::lower_bound(m.spans.begin(), m.spans.end(), a,
                               [](const WordSpan& s, std::size_t v) { return s.first < v; });
    std::size_t w = static_cast<std::size_t>(it - m.spans.begin());
    if (w >= n || m.spans[w].second > b) continue;
    const std::size_t first = w;
    m.matched[w] = true;
    while (w + 1 < n && m.spans[w + 1].second <= b) {
      m.joined[w] = true;
      m.matched[++w] = true;
    }
    m.joined[w] = false;
    anchor = anchor ? std::min(*anchor, first) : first;
  }
  const bool from_spans = anchor.has_value();
  if (!anchor) {
    for (std::size_t w = 0; w < n; ++w) {
      if (m.matched[w]) {
        anchor = w;
        break;
      }
    }
  }
  if (!anchor) return std::nullopt;

  const auto [anchor_start, anchor_end] = m.spans[*anchor];
  const std::size_t window = is_all_cjk(text.substr(anchor_start, anchor_end - anchor_start))
                                 ? kCjkWindowWords
                                 : kWindowWords;
  const std::size_t lead = window / 3;
  auto bounds = [&](std::size_t x) {
    const std::size_t end = std::min(n, (x > lead ? x - lead : 0) + window);
    std::size_t start = end > window ? end - window : 0;
    // Words before the anchor go from the front while they would take more than the lead's
    // room; the window keeps its end.
    while (start < x &&
           lead_width(text.substr(m.spans[start].first, m.spans[x].first - m.spans[start].first)) >
               kLeadWidth) {
      ++start;
    }
    return std::pair{start, end};
  };

  if (!from_spans) {
    std::size_t avoid_start = 0, avoid_end = 0;
    if (!avoid.empty()) {
      const std::size_t at = text.find(avoid);
      if (at != std::string_view::npos) {
        avoid_start = at;
        avoid_end = at + avoid.size();
      }
    }
    auto score = [&](std::size_t x) {
      const auto [start, end] = bounds(x);
      std::unordered_set<std::string_view> seen;
      double total = 0.0;
      for (std::size_t w = start; w < end; ++w) {
        if (!m.term_of[w]) continue;
        const HighlightTerm& term = terms[*m.term_of[w]];
        if (!seen.insert(term.label).second) continue;
        double weight = term.weight;
        if (m.spans[w].first >= avoid_start && m.spans[w].first < avoid_end) weight /= 2;
        total += weight;
      }
      return total;
    };
    double best = score(*anchor);
    for (std::size_t y = *anchor + 1; y < n; ++y) {
      if (!m.matched[y]) continue;
      if (m.matched[y - 1] && m.term_of[y - 1] == m.term_of[y]) continue;
      const double s = score(y);
      if (s > best + kBetterScoreMargin) {
        best = s;
        anchor = y;
      }
    }
  }

  const auto [start, end] = bounds(*anchor);
  std::string out;
  if (start > 0) out += kEllipsis;
  write_marked_words(out, text, m.spans, m.matched, m.joined, start, end, true);
  if (end < n) out += kEllipsis;
  return remove_zero_width_spaces(std::move(out));
}

std::optional<std::string> make_page_snippet(std::string_view text,
                                             std::span<const HighlightTerm> terms,
                                             std::span<const WordSpan> highlight_spans,
                                             std::string_view avoid) {
  const bool had_markers = has_highlight_markers(text);
  const std::string clean = strip_highlight_markers(std::string(text));
  // Stripping moved every byte offset, so the spans no longer fit.
  const auto spans = had_markers ? std::span<const WordSpan>{} : highlight_spans;
  return pick_snippet_window(clean, build_snippet(clean, terms), terms, spans, avoid);
}

std::string mark_snippet_terms(std::string_view text, std::span<const PhraseGroup> groups) {
  const std::string clean = strip_highlight_markers(std::string(text));
  const auto spans = snippet_word_spans(clean);
  const std::size_t n = spans.size();
  std::vector<std::string_view> words;
  for (auto [a, b] : spans) words.push_back(std::string_view(clean).substr(a, b - a));
  std::vector<bool> matched(n, false), joined(n, false);
  for (const auto& group : groups) {
    for (const auto& seq : group.sequences) {
      const std::size_t k = seq.words.size();
      if (k == 0 || k > n) continue;
      for (std::size_t s = 0; s + k <= n; ++s) {
        bool fits = true;
        for (std::size_t j = 0; j + 1 < k && fits; ++j) fits = words[s + j] == seq.words[j];
        const std::string_view last = words[s + k - 1];
        fits = fits && (last == seq.words[k - 1] ||
                        (seq.last_is_prefix && last.starts_with(seq.words[k - 1])));
        if (!fits) continue;
        for (std::size_t j = 0; j < k; ++j) matched[s + j] = true;
        if (group.join_span && k > 1) {
          for (std::size_t j = 0; j + 1 < k; ++j) joined[s + j] = true;
        }
      }
    }
  }
  std::string out;
  if (n == 0) {
    push_without_zero_width_spaces(out, clean);
    return out;
  }
  push_without_zero_width_spaces(out, std::string_view(clean).substr(0, spans[0].first));
  const std::size_t written = write_marked_words(out, clean, spans, matched, joined, 0, n, false);
  push_without_zero_width_spaces(out, std::string_view(clean).substr(written));
  return out;
}

std::string trim_snippet_around_highlight(std::string_view snippet) {
  const auto offsets = char_offsets(snippet);
  const std::size_t length = offsets.size() - 1;
  if (length <= kTrimChars) return std::string(snippet);
  std::size_t m = 0;
  if (const std::size_t at = snippet.find(kHighlightOpen); at != std::string_view::npos) {
    m = static_cast<std::size_t>(std::lower_bound(offsets.begin(), offsets.end(), at) -
                                 offsets.begin());
  }
  const std::size_t start =
      std::min(length - kTrimChars, m > kTrimLeadChars ? m - kTrimLeadChars : 0);
  const std::string_view body =
      snippet.substr(offsets[start], offsets[start + kTrimChars] - offsets[start]);
  // Balance the markers at the cuts: a stretch cut at the front is reopened, one cut at the
  // back is closed.
  bool open = false, opened_before = false;
  for (std::size_t i = 0; i < body.size();) {
    const char32_t c = unicode::decode_utf8(body, i);
    if (c == 0xE000) open = true;
    if (c == 0xE001) {
      if (!open) opened_before = true;
      open = false;
    }
  }
  std::string out;
  if (start > 0) out += kEllipsis;
  if (opened_before) out += kHighlightOpen;
  out.append(body);
  if (open) out += kHighlightClose;
  if (start + kTrimChars < length) out += kEllipsis;
  return out;
}

std::string shorten_snippet_text(std::string_view text) {
  const auto spans = snippet_word_spans(text);
  if (spans.empty()) return {};
  const std::size_t last = std::min(spans.size(), kPlainBeginningWords) - 1;
  std::string out;
  push_collapsing_whitespace(out, text.substr(spans[0].first, spans[last].second - spans[0].first));
  if (spans.size() > kPlainBeginningWords) out += kEllipsis;
  return remove_zero_width_spaces(std::move(out));
}

std::string clean_snippet_text(std::string_view input) {
  std::string s = text::strip_tags_and_asterisks(input);
  std::string_view v = s;
  const bool lead = v.starts_with(kEllipsis);
  const bool trail = v.ends_with(kEllipsis);
  while (v.starts_with(kEllipsis)) v.remove_prefix(kEllipsis.size());
  while (v.ends_with(kEllipsis)) v.remove_suffix(kEllipsis.size());

  std::string joined;
  for (char c : v) {
    if (c == '|') {
      joined += " \u00B7 ";
    } else {
      joined += c;
    }
  }
  std::vector<std::string_view> words;
  {
    std::size_t i = 0, start = std::string::npos;
    while (i < joined.size()) {
      const std::size_t at = i;
      const bool ws = unicode::is_white_space(unicode::decode_utf8(joined, i));
      if (ws && start != std::string::npos) {
        words.push_back(std::string_view(joined).substr(start, at - start));
        start = std::string::npos;
      } else if (!ws && start == std::string::npos) {
        start = at;
      }
    }
    if (start != std::string::npos) words.push_back(std::string_view(joined).substr(start));
  }
  std::erase_if(words, [](std::string_view w) {
    return std::all_of(w.begin(), w.end(), [](char c) { return c == '#'; });
  });

  std::vector<std::string_view> kept;
  for (std::size_t i = 0; i < words.size();) {
    auto first = read_counting_number(words[i]);
    if (!first) {
      kept.push_back(words[i++]);
      continue;
    }
    std::size_t end = i + 1;
    std::uint32_t prev = *first;
    while (end < words.size()) {
      auto next = read_counting_number(words[end]);
      if (!next || prev == UINT32_MAX || *next != prev + 1) break;
      prev = *next;
      ++end;
    }
    const std::size_t run = end - i;
    const bool drop = run >= 3 || (run == 2 && (i == 0 || end == words.size()));
    if (!drop) kept.insert(kept.end(), words.begin() + i, words.begin() + end);
    i = end;
  }

  std::string body;
  for (auto w : kept) {
    if (!body.empty()) body += ' ';
    body.append(w);
  }
  std::string_view trimmed = body;
  constexpr std::string_view kDot = "\u00B7";
  while (true) {
    if (trimmed.starts_with(' ')) {
      trimmed.remove_prefix(1);
    } else if (trimmed.starts_with(kDot)) {
      trimmed.remove_prefix(kDot.size());
    } else if (trimmed.ends_with(' ')) {
      trimmed.remove_suffix(1);
    } else if (trimmed.ends_with(kDot)) {
      trimmed.remove_suffix(kDot.size());
    } else {
      break;
    }
  }
  std::string out;
  if (lead) out += kEllipsis;
  out.append(trimmed);
  if (trail) out += kEllipsis;
  return out;
}

}  // namespace vorn::query
