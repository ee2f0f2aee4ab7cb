// Matching search terms against the words of a page, for the boxes a preview highlights.
#include <algorithm>
#include <string_view>

#include "core/query/highlight.h"
#include "core/query/words.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

constexpr std::u32string_view kEdgePunctuation = U"\"'(),;[]{}\u00AB\u00BB";
constexpr std::u32string_view kCompactEdgePunctuation = U"\"'(),.;[]{}\u00AB\u00BB";

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out.push_back(unicode::decode_utf8(s, i));
  return out;
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) unicode::append_utf8(out, c);
  return out;
}

// The word characters of the index, so a highlight splits words where the search does.
bool is_word_char(char32_t c) { return is_index_word_char(c); }

std::u32string_view strip_edges(std::u32string_view s, std::u32string_view set) {
  while (!s.empty() && set.find(s.front()) != std::u32string_view::npos) s.remove_prefix(1);
  while (!s.empty() && set.find(s.back()) != std::u32string_view::npos) s.remove_suffix(1);
  return s;
}

std::vector<std::u32string_view> word_spans(std::u32string_view s) {
  std::vector<std::u32string_view> spans;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_word_char(s[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && is_word_char(s[j])) ++j;
    spans.push_back(s.substr(i, j - i));
    i = j;
  }
  return spans;
}

bool compare(std::string_view candidate, std::string_view term, bool match_case, bool whole) {
  const std::string c = match_case ? std::string(candidate) : fold_case_and_diacritics(candidate);
  const std::string t = match_case ? std::string(term) : fold_case_and_diacritics(term);
  return whole ? c == t : c.starts_with(t);
}

std::vector<std::string> split_at_space(std::string_view s) {
  std::vector<std::string> parts;
  std::string current;
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = unicode::decode_utf8(s, i);
    if (unicode::is_white_space(c)) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      unicode::append_utf8(current, c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

}  // namespace

bool marks_whole_words_only(std::string_view term, bool exact) {
  if (unicode::has_unspaced_script_char(term)) return false;
  return exact || unicode::count_spacing_chars(term) <= kShortTermChars;
}

bool match_term_at_word_boundary(std::string_view text_in, std::string_view term_in,
                                 bool match_case, bool exact) {
  if (term_in.empty()) return false;
  const std::u32string term = to_u32(term_in);
  const bool whole = marks_whole_words_only(term_in, exact);
  const std::u32string text = to_u32(text_in);
  if (!std::all_of(term.begin(), term.end(), is_word_char)) {
    if (compare(to_utf8(strip_edges(text, kEdgePunctuation)), term_in, match_case, whole)) {
      return true;
    }
    const auto spans = word_spans(term);
    if (spans.size() != 1) return false;
    return match_term_at_word_boundary(text_in, to_utf8(spans[0]), match_case, exact);
  }
  for (std::u32string_view span : word_spans(text)) {
    if (compare(to_utf8(span), term_in, match_case, whole)) return true;
  }
  return false;
}

std::string compact_for_match(std::string_view text_in, bool match_case) {
  std::u32string kept;
  for (char32_t c : to_u32(text_in)) {
    if (!unicode::is_white_space(c)) kept.push_back(c);
  }
  const std::string s = to_utf8(strip_edges(kept, kCompactEdgePunctuation));
  return match_case ? s : fold_case_and_diacritics(s);
}

std::vector<const protocol::OcrWordBox*> find_highlight_ranges(
    const std::vector<protocol::OcrWordBox>& words, const std::vector<std::string>& terms,
    bool match_case, bool exact) {
  std::vector<bool> marked(words.size(), false);
  for (const std::string& term : terms) {
    const std::vector<std::string> parts = split_at_space(term);
    if (parts.size() <= 1) {
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (match_term_at_word_boundary(words[i].text, term, match_case, exact)) marked[i] = true;
      }
      continue;
    }
    const std::size_t k = parts.size();
    for (std::size_t i = 0; i + k <= words.size(); ++i) {
      bool run = true;
      for (std::size_t j = 0; j < k && run; ++j) {
        run = match_term_at_word_boundary(words[i + j].text, parts[j], match_case, exact);
      }
      if (run) std::fill(marked.begin() + i, marked.begin() + i + k, true);
    }
    const std::string compact = compact_for_match(term, match_case);
    if (compact.empty()) continue;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string own = compact_for_match(words[i].text, match_case);
      if (exact ? own == compact : own.starts_with(compact)) marked[i] = true;
    }
  }
  std::vector<const protocol::OcrWordBox*> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (marked[i]) out.push_back(&words[i]);
  }
  return out;
}

}  // namespace vorn::query
