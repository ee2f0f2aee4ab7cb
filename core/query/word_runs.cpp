#include "core/query/word_runs.h"

#include <algorithm>
#include <utility>

#include "core/query/words.h"
#include "core/text/text_functions.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

bool has_quote_mark(std::string_view s) {
  return s.find('"') != std::string_view::npos || s.find("\u201C") != std::string_view::npos ||
         s.find("\u201D") != std::string_view::npos;
}

bool is_whitespace_only(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!unicode::is_white_space(unicode::decode_utf8(s, i))) return false;
  }
  return true;
}

bool can_join_run(const SpannedText& t) {
  return !has_quote_mark(t.text) && !units::list_quantity_token_forms(t.text);
}

std::string_view strip_leading_dashes(std::string_view s) {
  while (true) {
    if (s.starts_with("-")) {
      s.remove_prefix(1);
    } else if (s.starts_with("\u2013") || s.starts_with("\u2212")) {
      s.remove_prefix(3);
    } else {
      return s;
    }
  }
}

// The runs of two or more adjacent plain words of the query as typed, as index ranges of
// parsed.terms, first and last included.
std::vector<std::pair<std::size_t, std::size_t>> find_word_runs(const ParsedQuery& parsed,
                                                                std::string_view text) {
  const auto& terms = parsed.terms;
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::size_t k = 0;
  while (k < terms.size()) {
    std::size_t last = k;
    while (
        last + 1 < terms.size() && can_join_run(terms[last]) && can_join_run(terms[last + 1]) &&
        is_whitespace_only(text.substr(terms[last].end, terms[last + 1].start - terms[last].end))) {
      ++last;
    }
    if (last > k) runs.emplace_back(k, last);
    k = last + 1;
  }
  return runs;
}

}  // namespace

std::string quote_word_runs(std::string_view text) {
  const ParsedQuery parsed = parse_query(text);
  const auto& terms = parsed.terms;
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t copied = 0;
  for (const auto& [first, last] : find_word_runs(parsed, text)) {
    out.append(text.substr(copied, terms[first].start - copied));
    out.push_back('"');
    out.append(text.substr(terms[first].start, terms[last].end - terms[first].start));
    out.push_back('"');
    copied = terms[last].end;
  }
  out.append(text.substr(copied));
  return out;
}

ParsedQuery quote_word_runs(ParsedQuery parsed, std::string_view text) {
  const auto runs = find_word_runs(parsed, text);
  if (runs.empty()) return parsed;
  std::vector<SpannedText> terms;
  std::size_t next = 0;
  for (const auto& [first, last] : runs) {
    for (; next < first; ++next) terms.push_back(std::move(parsed.terms[next]));
    const std::size_t start = parsed.terms[first].start;
    const std::size_t end = parsed.terms[last].end;
    // The text a quoted phrase of the same words reads as.
    parsed.phrases.push_back(
        {text::collapse_whitespace(unicode::normalize_nfkc(text.substr(start, end - start))), start,
         end, true});
    next = last + 1;
  }
  for (; next < parsed.terms.size(); ++next) terms.push_back(std::move(parsed.terms[next]));
  parsed.terms = std::move(terms);
  std::stable_sort(parsed.phrases.begin(), parsed.phrases.end(),
                   [](const QueryPhrase& a, const QueryPhrase& b) { return a.start < b.start; });
  return parsed;
}

std::vector<NegativeQuantity> collect_negative_quantities(std::span<const SpannedText> terms) {
  std::vector<NegativeQuantity> out;
  for (const auto& term : terms) {
    const std::string_view t = term.text;
    if (!t.starts_with("-") && !t.starts_with("\u2212")) continue;
    const auto value = units::parse_value_with_unit(t);
    // Zero, "-0V" included, and positive values are no negative quantity; NaN is kept.
    if (!value || value->value >= 0.0) continue;
    std::vector<std::string> forms;
    if (auto listed = units::list_quantity_token_forms(t)) {
      forms = std::move(*listed);
    } else {
      forms.emplace_back(t);
    }
    NegativeQuantity q{RangeBound::between(value->value, value->value), value->kind, {}};
    for (const auto& form : forms) {
      for (const auto& variant : units::list_unit_spelling_variants(form)) {
        q.texts.emplace_back(strip_leading_dashes(variant));
      }
    }
    out.push_back(std::move(q));
  }
  return out;
}

}  // namespace vorn::query
