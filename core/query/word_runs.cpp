#include "core/query/word_runs.h"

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

}  // namespace

std::string quote_word_runs(std::string_view text) {
  const ParsedQuery parsed = parse_query(text);
  const auto& terms = parsed.terms;
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t copied = 0;
  std::size_t k = 0;
  while (k < terms.size()) {
    std::size_t last = k;
    while (
        last + 1 < terms.size() && can_join_run(terms[last]) && can_join_run(terms[last + 1]) &&
        is_whitespace_only(text.substr(terms[last].end, terms[last + 1].start - terms[last].end))) {
      ++last;
    }
    if (last > k) {
      out.append(text.substr(copied, terms[k].start - copied));
      out.push_back('"');
      out.append(text.substr(terms[k].start, terms[last].end - terms[k].start));
      out.push_back('"');
      copied = terms[last].end;
    }
    k = last + 1;
  }
  out.append(text.substr(copied));
  return out;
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
