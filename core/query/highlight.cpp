#include "core/query/highlight.h"

#include <algorithm>

#include "core/query/parse.h"
#include "core/query/words.h"
#include "core/text/cjk.h"
#include "core/text/unicode.h"
#include "core/units/units.h"

namespace vorn::query {
namespace {

bool is_word_start_prefix(std::string_view policy_word, std::uint8_t policy) {
  const std::size_t n = text::count_code_points(policy_word);
  if (policy == 0) return n >= 2;
  if (policy == 2) return n >= 3;
  return false;
}

bool has_non_word_char(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!is_index_word_char(text::decode_utf8(s, i))) return true;
  }
  return false;
}

bool compare_candidate(std::string_view candidate, std::string_view term, bool match_case,
                       bool whole) {
  if (match_case) return whole ? candidate == term : candidate.starts_with(term);
  const std::string c = fold_case_and_diacritics(candidate);
  const std::string t = fold_case_and_diacritics(term);
  return whole ? c == t : std::string_view(c).starts_with(t);
}

// Drops every character of `set` (UTF-8 code points) from both ends.
std::string_view trim_chars(std::string_view s, std::u32string_view set) {
  auto in_set = [&](char32_t c) { return set.find(c) != std::u32string_view::npos; };
  while (!s.empty()) {
    std::size_t i = 0;
    if (!in_set(text::decode_utf8(s, i))) break;
    s.remove_prefix(i);
  }
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    std::size_t i = start;
    if (!in_set(text::decode_utf8(s, i))) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

constexpr std::u32string_view kTrimSet = U"\"'(),;[]{}\u00AB\u00BB";
constexpr std::u32string_view kCompactTrimSet = U"\"'(),.;[]{}\u00AB\u00BB";

std::vector<std::string_view> split_whitespace(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t i = 0, start = std::string_view::npos;
  while (i < s.size()) {
    const std::size_t at = i;
    const bool ws = text::is_white_space(text::decode_utf8(s, i));
    if (ws && start != std::string_view::npos) {
      parts.push_back(s.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!ws && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) parts.push_back(s.substr(start));
  return parts;
}

}  // namespace

std::vector<WordSpan> snippet_word_spans(std::string_view text) {
  std::vector<WordSpan> spans;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    const std::size_t at = i;
    const bool word = is_index_word_char(text::decode_utf8(text, i));
    if (word && !in_word) start = at;
    if (!word && in_word) spans.emplace_back(start, at);
    in_word = word;
  }
  if (in_word) spans.emplace_back(start, text.size());
  return spans;
}

std::vector<std::string_view> tokenize_snippet_text(std::string_view text) {
  std::vector<std::string_view> out;
  for (auto [a, b] : snippet_word_spans(text)) out.push_back(text.substr(a, b - a));
  return out;
}

std::string normalize_text_for_match(std::string_view text) {
  return text::split_cjk_for_fts(text::normalize_nfc(text));
}

std::vector<HighlightTerm> collect_highlight_terms(std::span<const PlannedTerm> planned,
                                                   std::uint8_t prefix_policy) {
  std::vector<HighlightTerm> out;
  std::uint64_t group = 0;
  for (std::size_t t = 0; t < planned.size(); ++t) {
    const PlannedTerm& term = planned[t];
    if (t > 0 && !term.or_with_previous) ++group;
    for (const auto& alternative : term.alternatives) {
      bool last_prefix = false;
      if (!(term.is_phrase && !term.open_phrase) && !alternative.empty() &&
          !is_all_cjk(alternative.back())) {
        last_prefix = is_word_start_prefix(alternative.back(), prefix_policy);
      }
      HighlightTerm h;
      for (std::size_t w = 0; w < alternative.size(); ++w) {
        h.words.push_back({HighlightWord{fold_case_and_diacritics(alternative[w]),
                                         last_prefix && w + 1 == alternative.size()}});
      }
      h.label = term.texts.empty() ? std::string{} : term.texts.front();
      h.group = group;
      h.join_span = term.exact_forms;
      out.push_back(std::move(h));
    }
  }
  return out;
}

std::vector<std::string> highlight_terms_for_query(std::string_view query) {
  const ParsedQuery parsed = parse_query(query);
  const bool single_word = parsed.terms.size() == 1 && parsed.phrases.empty();
  const auto planned = plan_query_terms(parsed, {}, {});
  std::vector<std::string> out;
  auto add = [&](std::string s) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  };
  for (const auto& term : planned) {
    if (term.texts.empty()) continue;
    if (term.exact_forms) {
      for (const auto& t : term.texts) {
        for (auto& v : units::list_unit_spelling_variants(t)) add(std::move(v));
      }
      continue;
    }
    std::vector<std::string> pieces;
    std::string piece;
    bool piece_cjk = false;
    const std::string_view first = term.texts.front();
    for (std::size_t i = 0; i < first.size();) {
      const std::size_t at = i;
      const char32_t c = text::decode_utf8(first, i);
      if (!is_index_word_char(c)) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
        piece.clear();
        continue;
      }
      const bool cjk = text::is_cjk_char(c);
      if (!piece.empty() && cjk != piece_cjk) {
        pieces.push_back(std::move(piece));
        piece.clear();
      }
      piece_cjk = cjk;
      piece.append(first.substr(at, i - at));
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    for (auto& p : pieces) {
      const bool keep =
          is_all_cjk(p) || text::count_code_points(p) >= 2 || (pieces.size() == 1 && single_word);
      if (keep) add(std::move(p));
    }
  }
  return out;
}

bool match_term_at_word_boundary(std::string_view text, std::string_view term, bool match_case,
                                 bool exact) {
  if (term.empty()) return false;
  const bool cjk = text::has_cjk_char(term);
  bool whole;
  if (exact || cjk) {
    whole = !cjk;
  } else {
    whole = text::count_code_points(term) == 1;
  }
  if (has_non_word_char(term)) {
    if (compare_candidate(trim_chars(text, kTrimSet), term, match_case, whole)) return true;
    const auto spans = snippet_word_spans(term);
    if (spans.size() != 1) return false;
    return match_term_at_word_boundary(
        text, term.substr(spans[0].first, spans[0].second - spans[0].first), match_case, exact);
  }
  for (auto [a, b] : snippet_word_spans(text)) {
    if (compare_candidate(text.substr(a, b - a), term, match_case, whole)) return true;
  }
  return false;
}

std::string compact_for_match(std::string_view text, bool match_case) {
  std::string no_space;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    if (!text::is_white_space(text::decode_utf8(text, i))) no_space.append(text.substr(at, i - at));
  }
  const std::string_view trimmed = trim_chars(no_space, kCompactTrimSet);
  return match_case ? std::string(trimmed) : fold_case_and_diacritics(trimmed);
}

std::vector<const worker::OcrWordBox*> find_highlight_ranges(
    std::span<const worker::OcrWordBox> boxes, const std::vector<std::string>& terms,
    bool match_case, bool exact) {
  std::vector<char> marked(boxes.size(), 0);
  for (const auto& term : terms) {
    const auto parts = split_whitespace(term);
    if (parts.size() <= 1) {
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (match_term_at_word_boundary(boxes[i].text, term, match_case, exact)) marked[i] = 1;
      }
      continue;
    }
    const std::size_t k = parts.size();
    for (std::size_t i = 0; i + k <= boxes.size(); ++i) {
      bool all = true;
      for (std::size_t j = 0; j < k && all; ++j) {
        all = match_term_at_word_boundary(boxes[i + j].text, parts[j], match_case, exact);
      }
      if (all) std::fill(marked.begin() + i, marked.begin() + i + k, 1);
    }
    // '3.3 V' also finds the single box '3.3V,'.
    const std::string compact = compact_for_match(term, match_case);
    if (compact.empty()) continue;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const std::string own = compact_for_match(boxes[i].text, match_case);
      if (exact ? own == compact : own.starts_with(compact)) marked[i] = 1;
    }
  }
  std::vector<const worker::OcrWordBox*> out;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (marked[i]) out.push_back(&boxes[i]);
  }
  return out;
}

bool contains_word_sequence(std::span<const std::string_view> words, const WordSequence& sequence) {
  const std::size_t n = sequence.words.size();
  if (n == 0 || words.size() < n) return false;
  for (std::size_t s = 0; s + n <= words.size(); ++s) {
    bool fits = true;
    for (std::size_t j = 0; j + 1 < n && fits; ++j) fits = words[s + j] == sequence.words[j];
    if (!fits) continue;
    const std::string_view last = words[s + n - 1];
    if (last == sequence.words[n - 1] ||
        (sequence.last_is_prefix && last.starts_with(sequence.words[n - 1]))) {
      return true;
    }
  }
  return false;
}

bool check_hit_fields_for_terms(const std::array<std::string_view, 3>& fields,
                                const SearchRequest& request, std::string_view file_name,
                                std::span<const WordSequence> sequences) {
  if (sequences.empty()) return false;
  auto any_in = [&](std::string_view text) {
    const auto words = tokenize_snippet_text(text);
    for (const auto& seq : sequences) {
      if (contains_word_sequence(words, seq)) return true;
    }
    return false;
  };
  for (auto field : fields) {
    if (any_in(field)) return true;
  }
  return request.match_file_names && any_in(file_name);
}

}  // namespace vorn::query
