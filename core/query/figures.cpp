#include "core/query/figures.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/query/snippet.h"

namespace vorn::query {

namespace {

bool intent_asks_for(std::string_view intent, std::string_view label) {
  if (intent == "figure" || intent == "image") return label == "image";
  if (intent == "chart") return label == "chart";
  if (intent == "table") return label == "table";
  if (intent == "equation") return label == "formula";
  return false;
}

// The number of distinct highlight terms that match somewhere in the text.
std::size_t count_matched_terms(std::string_view text, std::span<const HighlightTerm> terms) {
  if (terms.empty()) return 0;
  const SnippetModel model = build_snippet(text, terms);
  std::set<std::size_t> found;
  for (std::size_t i = 0; i < model.term_of.size(); ++i) {
    if (model.matched[i] && model.term_of[i]) found.insert(*model.term_of[i]);
  }
  return found.size();
}

}  // namespace

db::DbResult<void> find_figure_hits(db::Connection& conn, std::vector<SearchHit>& hits,
                                    std::size_t count, std::span<const HighlightTerm> terms,
                                    const IntentPlan& plan) {
  count = std::min(count, hits.size());
  for (std::size_t h = 0; h < count; ++h) {
    SearchHit& hit = hits[h];
    auto stmt = conn.cached(
        "SELECT label, x0, y0, x1, y1, caption, text FROM figures\n"
        "         WHERE file_id = ?1 AND page_num = ?2");
    if (!stmt) return db::fail(stmt.error());
    if (auto b = stmt->bind_all(hit.file_id, std::int64_t{hit.page_num}); !b) return b;
    std::optional<FigureMatch> best;
    std::size_t best_terms = 0;
    double best_area = 0.0;
    for (;;) {
      auto row = stmt->step();
      if (!row) return db::fail(row.error());
      if (!*row) break;
      auto label = stmt->get_text(0);
      if (!label) return db::fail(label.error());
      double v[4];
      for (int c = 0; c < 4; ++c) {
        auto d = stmt->get_double(1 + c);
        if (!d) return db::fail(d.error());
        v[c] = *d;
      }
      auto caption = stmt->get_text(5);
      if (!caption) return db::fail(caption.error());
      auto body = stmt->get_text(6);
      if (!body) return db::fail(body.error());
      auto clamp = [](double x) { return std::clamp(x, 0.0, 1.0); };
      const double x0 = clamp(std::min(v[0], v[2]));
      const double y0 = clamp(std::min(v[1], v[3]));
      const double x1 = clamp(std::max(v[0], v[2]));
      const double y1 = clamp(std::max(v[1], v[3]));
      const std::size_t matched = count_matched_terms(*caption + "\n" + *body, terms);
      const bool intent_match =
          std::any_of(plan.intents.begin(), plan.intents.end(),
                      [&](const std::string& intent) { return intent_asks_for(intent, *label); });
      if (matched == 0 && !intent_match) continue;
      const double area = (x1 - x0) * (y1 - y0);
      if (!best || matched > best_terms || (matched == best_terms && area > best_area)) {
        best = FigureMatch{std::move(*label), std::move(*caption),
                           protocol::NormRect{static_cast<float>(x0), static_cast<float>(y0),
                                              static_cast<float>(x1), static_cast<float>(y1)}};
        best_terms = matched;
        best_area = area;
      }
    }
    if (!best) continue;
    if (!best->caption.empty()) {
      hit.section_title = best->caption;
      hit.has_heading = true;
    }
    hit.figure = std::move(best);
  }
  return {};
}

}  // namespace vorn::query
