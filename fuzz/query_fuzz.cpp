// Feeds arbitrary bytes to the query parser and the keyword search's match-expression builder.
// Every span must fit the text, and every expression the search builds from the plan must be
// accepted by FTS5 on a real page table; anything else aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/query/word_runs.h"
#include "tests/core/query/fts_table.h"

namespace {

using vorn::query::testing::FtsTable;

FtsTable* table() {
  static FtsTable* t = [] {
    auto* created = new FtsTable();
    created->add_page("solar panel efficiency 5 v supply 3 3v", "panel.pdf");
    created->add_page("\xE6\x97\xA5\xE2\x80\x8B\xE6\x9C\xAC text", "jp.pdf");
    return created;
  }();
  return t;
}

void require(bool ok) {
  if (!ok) std::abort();
}

void check_span(std::size_t start, std::size_t end, std::size_t size) {
  require(start <= end && end <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vorn::query::ParsedQuery parsed = vorn::query::parse_query(text);
  for (const auto& t : parsed.terms) check_span(t.start, t.end, size);
  for (const auto& p : parsed.phrases) check_span(p.start, p.end, size);
  for (const auto& p : parsed.excluded_phrases) check_span(p.start, p.end, size);
  for (const auto& w : parsed.excluded_words) check_span(w.start, w.end, size);
  for (const auto& r : parsed.ranges) check_span(r.start, r.end, size);
  for (const auto& n : parsed.notices) check_span(n.start, n.end, size);
  for (const auto& f : parsed.file_filters) check_span(f.start, f.end, size);
  for (const auto& a : parsed.author_filters) check_span(a.start, a.end, size);
  for (const auto& [s, e] : parsed.or_spans) check_span(s, e, size);

  // A term group over the first words, with the text itself as a form, exercises the
  // alternatives of a plan as acronym expansion would.
  std::vector<vorn::query::TermGroup> groups;
  if (!parsed.terms.empty()) {
    vorn::query::TermGroup g;
    g.first_term = 0;
    g.term_count = parsed.terms.size() > 1 ? 2 : 1;
    g.forms.push_back({std::string(text.substr(0, 64))});
    groups.push_back(std::move(g));
  }
  const std::vector<std::string> hints = {"near", "facet:table"};
  for (const bool with_groups : {false, true}) {
    const auto plan =
        vorn::query::plan_query_terms(parsed,
                                      with_groups ? std::span<const vorn::query::TermGroup>(groups)
                                                  : std::span<const vorn::query::TermGroup>(),
                                      hints);
    for (const auto& built : vorn::query::testing::keyword_match_expressions(parsed, plan)) {
      require(!table()->count(built.expression).error);
    }
  }
  (void)vorn::query::quote_word_runs(text);
  (void)vorn::query::collect_negative_quantities(parsed.terms);
  return 0;
}
