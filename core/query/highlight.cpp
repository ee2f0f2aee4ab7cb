#include "core/query/highlight.h"

#include <algorithm>

#include "core/query/parse.h"
#include "core/query/words.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"
#include "core/units/units.h"

namespace vorn::query {

bool find_snippet_word(std::string_view text, const std::function<bool(WordSpan)>& found) {
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    const std::size_t at = i;
    const bool word = is_index_word_char(unicode::decode_utf8(text, i));
    if (word && !in_word) start = at;
    if (!word && in_word && found({start, at})) return true;
    in_word = word;
  }
  return in_word && found({start, text.size()});
}

std::vector<WordSpan> snippet_word_spans(std::string_view text) {
  std::vector<WordSpan> spans;
  find_snippet_word(text, [&](WordSpan span) {
    spans.push_back(span);
    return false;
  });
  return spans;
}

std::vector<std::string_view> tokenize_snippet_text(std::string_view text) {
  std::vector<std::string_view> out;
  for (auto [a, b] : snippet_word_spans(text)) out.push_back(text.substr(a, b - a));
  return out;
}

std::string normalize_text_for_match(std::string_view text) {
  return unicode::split_cjk_for_fts(unicode::normalize_nfc(text));
}

std::vector<HighlightTerm> collect_highlight_terms(std::span<const PlannedTerm> planned,
                                                   std::uint8_t prefix_policy) {
  std::vector<HighlightTerm> out;
  std::uint64_t group = 0;
  for (std::size_t k = 0; k < planned.size(); ++k) {
    const PlannedTerm& term = planned[k];
    if (k > 0 && !term.or_with_previous) ++group;
    for (std::size_t form = 0; form < term.alternatives.size(); ++form) {
      const auto& alternative = term.alternatives[form];
      HighlightTerm h;
      h.label = term.texts.empty() ? std::string() : term.texts.front();
      h.group = group;
      h.join_span = term.exact_forms;
      const bool last_is_prefix = form_takes_prefix(term, form, prefix_policy);
      for (std::size_t w = 0; w < alternative.size(); ++w) {
        h.words.push_back({HighlightWord{fold_case_and_diacritics(alternative[w]),
                                         last_is_prefix && w + 1 == alternative.size()}});
      }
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
      const char32_t c = unicode::decode_utf8(first, i);
      if (!is_index_word_char(c)) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
        piece.clear();
        continue;
      }
      const bool cjk = unicode::is_cjk_char(c);
      if (!piece.empty() && cjk != piece_cjk) {
        pieces.push_back(std::move(piece));
        piece.clear();
      }
      piece_cjk = cjk;
      piece.append(first.substr(at, i - at));
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    for (auto& p : pieces) {
      const bool keep = is_all_cjk(p) || unicode::count_code_points(p) >= 2 ||
                        (pieces.size() == 1 && single_word);
      if (keep) add(std::move(p));
    }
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
