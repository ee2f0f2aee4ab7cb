#include "core/query/highlight.h"

#include "core/query/words.h"
#include "core/text/unicode.h"

namespace vorn::query {

namespace {

bool policy_makes_prefix(std::uint8_t policy, std::size_t chars) {
  switch (policy) {
    case 0:
      return chars >= 2;
    case 2:
      return chars >= 3;
    default:
      return false;
  }
}

}  // namespace

std::vector<HighlightTerm> collect_highlight_terms(std::span<const PlannedTerm> planned,
                                                   std::uint8_t prefix_policy) {
  std::vector<HighlightTerm> out;
  std::uint64_t group = 0;
  for (std::size_t k = 0; k < planned.size(); ++k) {
    const PlannedTerm& term = planned[k];
    if (k > 0 && !term.or_with_previous) ++group;
    const bool prefix_allowed = !term.is_phrase || term.open_phrase;
    for (const auto& alternative : term.alternatives) {
      HighlightTerm h;
      h.label = term.texts.empty() ? std::string() : term.texts.front();
      h.group = group;
      h.join_span = term.exact_forms;
      const bool last_is_prefix =
          prefix_allowed && !alternative.empty() && !is_all_cjk(alternative.back()) &&
          policy_makes_prefix(prefix_policy, text::count_code_points(alternative.back()));
      for (std::size_t w = 0; w < alternative.size(); ++w) {
        h.words.push_back({HighlightWord{fold_case_and_diacritics(alternative[w]),
                                         last_is_prefix && w + 1 == alternative.size()}});
      }
      out.push_back(std::move(h));
    }
  }
  return out;
}

}  // namespace vorn::query
