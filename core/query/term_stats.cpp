#include "core/query/term_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/query/parse.h"
#include "core/query/plan.h"

namespace vorn::query {

db::DbResult<void> load_term_doc_frequencies(db::Connection& conn, std::span<HighlightTerm> terms,
                                             TermFrequencyCache& cache) {
  if (terms.empty()) return {};
  if (!cache.page_count) {
    auto n = conn.query_int64("SELECT COALESCE(MAX(rowid), 0) FROM pages_meta");
    if (!n) return db::fail(n.error());
    cache.page_count = *n;
  }
  const float pages = static_cast<float>(*cache.page_count);
  for (auto& term : terms) {
    std::int64_t rarest = std::numeric_limits<std::int64_t>::max();
    for (const auto& slot : term.words) {
      for (const auto& word : slot) {
        const auto key = std::pair{word.text, word.prefix};
        auto it = cache.docs.find(key);
        if (it == cache.docs.end()) {
          std::int64_t doc = 0;
          auto stmt = word.prefix ? conn.cached(
                                        "SELECT COALESCE(MAX(doc), 0) FROM pages_vocab WHERE term "
                                        ">= ?1 AND term < ?2")
                                  : conn.cached("SELECT doc FROM pages_vocab WHERE term = ?1");
          if (!stmt) return db::fail(stmt.error());
          auto bound = word.prefix ? stmt->bind_all(word.text, word.text + "\U0010FFFF")
                                   : stmt->bind_all(word.text);
          if (!bound) return bound;
          auto row = stmt->step();
          if (!row) return db::fail(row.error());
          if (*row) {
            auto v = stmt->get_int64(0);
            if (!v) return db::fail(v.error());
            doc = *v;
          }
          it = cache.docs.emplace(key, doc).first;
        }
        rarest = std::min(rarest, it->second);
      }
    }
    const std::int64_t df = rarest == std::numeric_limits<std::int64_t>::max() ? 0 : rarest;
    const float weight = std::log((pages + 1.0f) / (static_cast<float>(df) + 0.5f));
    term.weight = std::max(weight, 0.1f);
  }
  return {};
}

db::DbResult<std::optional<std::string>> collect_term_stats(db::Connection& conn,
                                                            const SearchRequest& request,
                                                            TermFrequencyCache& cache) {
  const auto planned =
      plan_query_terms(parse_query(request.query), request.term_groups, request.hints);
  auto terms = collect_highlight_terms(planned, 0);
  if (auto r = load_term_doc_frequencies(conn, terms, cache); !r) return db::fail(r.error());
  const HighlightTerm* best = nullptr;
  for (const auto& t : terms) {
    if (!best || t.weight >= best->weight) best = &t;
  }
  if (!best) return std::optional<std::string>{};
  return std::optional<std::string>{best->label};
}

}  // namespace vorn::query
