#include "core/query/gather.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/db/fts_rank.h"
#include "core/db/paths.h"
#include "core/query/files.h"
#include "core/query/intent_columns.h"
#include "core/query/keyword.h"
#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/query/snippet.h"
#include "core/text/captions.h"
#include "core/unicode/cjk.h"
#include "core/units/unit_words.h"

namespace vorn::query {

namespace {

using Hits = std::vector<SearchHit>;

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Appends to `tokens` the vocabulary terms the statement yields that are not there yet.
db::DbResult<void> read_vocab_terms(db::Connection& conn, const std::string& sql,
                                    const std::vector<std::string>& params,
                                    std::vector<std::string>& tokens,
                                    std::unordered_set<std::string>& seen) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return db::fail(stmt.error());
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (auto b = stmt->bind(static_cast<int>(i + 1), params[i]); !b) return b;
  }
  for (;;) {
    auto row = stmt->step();
    if (!row) return db::fail(row.error());
    if (!*row) break;
    auto term = stmt->get_text(0);
    if (!term) return db::fail(term.error());
    if (seen.insert(*term).second) tokens.push_back(std::move(*term));
  }
  return {};
}

// A query whose only searchable part is a value range: the number-with-unit tokens of the index
// vocabulary stand for it, and the row checks keep the pages whose quantities fit.
db::DbResult<Hits> search_value_range(db::Connection& conn, const SearchRequest& request,
                                      const QueryReading& query, const IntentPlan& plan) {
  const ParsedQuery& parsed = query.parsed;
  const units::UnitKind unit = parsed.ranges.front().unit;
  const auto unit_words = units::list_unit_words(unit);
  std::vector<std::string> tokens;
  std::unordered_set<std::string> seen;
  const std::string head =
      "SELECT term FROM pages_vocab\n         WHERE term >= '0' AND term < ':' AND ";
  if (!unit_words.empty()) {
    std::vector<std::string> globs;
    std::vector<std::string> params;
    for (std::size_t i = 0; i < unit_words.size(); ++i) {
      globs.push_back("term GLOB ?" + std::to_string(i + 1));
      params.push_back("*[0-9]" + unit_words[i]);
    }
    if (auto r = read_vocab_terms(
            conn, head + "(" + join(globs, " OR ") + ")\n         ORDER BY doc DESC LIMIT 1500",
            params, tokens, seen);
        !r) {
      return db::fail(r.error());
    }
  }
  const auto code = static_cast<int>(unit);
  if (code == 7) {
    if (auto r = read_vocab_terms(
            conn, head + "term GLOB '*[0-9]s'\n         ORDER BY doc DESC LIMIT 500", {}, tokens,
            seen);
        !r) {
      return db::fail(r.error());
    }
  }
  for (const auto& w : unit_words) {
    if (seen.insert(w).second) tokens.push_back(w);
  }
  if (code >= 9 && code <= 13) {
    if (auto r = read_vocab_terms(conn,
                                  "SELECT term FROM pages_vocab\n         WHERE term >= '0' AND "
                                  "term < ':'\n         ORDER BY doc DESC LIMIT 500",
                                  {}, tokens, seen);
        !r) {
      return db::fail(r.error());
    }
  }
  if (tokens.empty()) return Hits{};
  std::vector<std::string> quoted;
  for (const auto& t : tokens) quoted.push_back(quote_fts_phrase(t));
  const std::string any = join(quoted, " OR ");
  const auto exclusions = build_fts_match(parsed, 0);
  const std::string expression =
      exclusions ? "{body} : ((" + any + ") NOT (" + *exclusions + "))" : "{body} : (" + any + ")";
  return run_ranked_query(conn, request, query, {}, plan, expression, {}, {});
}

// A query of file: and author: words only: the first page of each matching file, newest first.
db::DbResult<Hits> list_filtered_files(db::Connection& conn, const SearchRequest& request,
                                       const IntentPlan& plan, const ParsedQuery& parsed) {
  auto allowed = select_filtered_file_ids(conn, request.filters, parsed);
  if (!allowed) return db::fail(allowed.error());
  if (!*allowed || (*allowed)->empty()) return Hits{};
  const std::unordered_set<std::int64_t> allowed_set((*allowed)->begin(), (*allowed)->end());

  FilterSql filter = push_file_filter_sql(request.filters, 1);
  std::string exclusion_sql;
  if (const auto exclusions = build_fts_match(parsed, 0)) {
    filter.values.emplace_back(
        std::string(fts_column_set(plan.column_scope, request.match_file_names)) + " : (" +
        *exclusions + ")");
    exclusion_sql = " AND m.rowid NOT IN (SELECT rowid FROM pages_fts WHERE pages_fts MATCH ?" +
                    std::to_string(filter.values.size()) + ")";
  }
  const std::string sql =
      "SELECT " + page_row_columns(plan.column_scope) +
      "\n"
      "FROM files f\n"
      "JOIN pages_meta m ON m.file_id = f.id\n"
      "JOIN pages_fts ON pages_fts.rowid = m.rowid\n"
      "WHERE m.page_num = (SELECT MIN(pm.page_num) FROM pages_meta pm WHERE pm.file_id = f.id)" +
      filter.sql + exclusion_sql + "\nORDER BY f.mtime_secs DESC, f.id ASC";
  auto stmt = conn.prepare(sql);
  if (!stmt) return db::fail(stmt.error());
  if (auto b = bind_sql_values(*stmt, 1, filter.values); !b) return db::fail(b.error());
  Hits hits;
  while (hits.size() < request.limit) {
    auto stepped = stmt->step();
    if (!stepped) return db::fail(stepped.error());
    if (!*stepped) break;
    auto row = read_page_row(*stmt);
    if (!row) return db::fail(row.error());
    if (!allowed_set.contains(row->file_id)) continue;
    SearchHit hit = make_page_hit(*row);
    hit.snippet = join_snippet_fragments(shorten_snippet_text(row->body));
    hit.score = 1.0f;
    hit.keyword_only = true;
    hits.push_back(std::move(hit));
  }
  return hits;
}

// How widely a term is held. It is common when every form of it is held by at least half of the
// pages in its columns: FTS5's IDF is then floored at 1e-6 for each form, so it adds less than
// 2.2e-6 (times 1.3 per intent word) to any page's rank.
struct TermSpread {
  bool common = true;
  bool held = false;  // some page holds a form of it
};

// The prefix rule under which no word is read as a prefix (the exact-words search's).
constexpr std::uint8_t kNoPrefixRule = 1;

db::DbResult<TermSpread> measure_term(db::Connection& conn, const PlannedTerm& term,
                                      std::uint8_t mode, std::string_view columns) {
  TermSpread out;
  out.common = !term.alternatives.empty();
  for (std::size_t k = 0; k < term.alternatives.size(); ++k) {
    PlannedTerm one = term;
    one.alternatives = {term.alternatives[k]};
    one.joined_form = term.joined_form == k ? std::optional<std::size_t>(0) : std::nullopt;
    auto rows = db::count_phrase_rows(
        conn, std::string(columns) + " : " + build_fts_term_clause(one, mode));
    if (!rows) return db::fail(rows.error());
    out.common = out.common && rows->at_least_half;
    out.held = out.held || rows->rows > 0;
    // A form read as a prefix is common only when the word itself is too: the ranked pass also
    // matches the word whole (build_ranked_term_clause), and a rare word ranks its own pages first
    // however common its longer forms are ("orient" among pages of "orientation").
    if (out.common && form_takes_prefix(one, 0, mode)) {
      auto whole = db::count_phrase_rows(
          conn, std::string(columns) + " : " + build_fts_term_clause(one, kNoPrefixRule));
      if (!whole) return db::fail(whole.error());
      out.common = whole->at_least_half;
    }
  }
  return out;
}

}  // namespace

db::DbResult<Hits> gather_keyword_hits(db::Connection& conn, const SearchRequest& request,
                                       const QueryReading& query, TermFrequencyCache& cache) {
  const ParsedQuery& parsed = query.parsed;
  if (parsed.terms.empty() && parsed.phrases.empty() && parsed.ranges.empty() &&
      parsed.file_filters.empty() && parsed.author_filters.empty()) {
    return Hits{};
  }
  const auto planned = plan_query_terms(parsed, request.term_groups, request.hints);
  auto plan = plan_intent_columns(conn, parsed.terms, request.hints);
  if (!plan) return db::fail(plan.error());
  const bool plain_mode = request.mode == 0 || request.mode == 1;
  if (planned.empty()) {
    if (!parsed.ranges.empty() && plain_mode) {
      return search_value_range(conn, request, query, *plan);
    }
    if ((!parsed.file_filters.empty() || !parsed.author_filters.empty()) && plain_mode) {
      return list_filtered_files(conn, request, *plan, parsed);
    }
    return Hits{};
  }
  if (request.mode == 3) return expand_keyword_terms(conn, request, query, *plan, cache);

  const bool per_term = std::any_of(planned.begin(), planned.end(),
                                    [](const PlannedTerm& t) { return t.facet_word; });
  const std::string_view full = fts_column_set(plan->column_scope, request.match_file_names);
  const std::string_view text_set =
      fts_column_set(plan->column_scope, request.match_file_names, true);
  // Common terms: the any-word pass leaves them out while another term that some page holds
  // remains, so that pages holding only common words are not listed; a pass of common terms
  // only lists its pages in index order. Which pages the other passes match does not change.
  std::vector<bool> common(planned.size(), false);
  bool all_common = true;
  bool other_held = false;
  for (std::size_t t = 0; t < planned.size() && (all_common || request.mode == 2); ++t) {
    auto spread = measure_term(conn, planned[t], request.mode,
                               planned[t].facet_word && per_term ? text_set : full);
    if (!spread) return db::fail(spread.error());
    common[t] = spread->common;
    all_common = all_common && spread->common;
    other_held = other_held || (!spread->common && spread->held);
  }
  IntentPlan pass_plan = *plan;
  pass_plan.index_order = all_common;

  std::vector<bool> left_out(planned.size(), false);
  if (request.mode == 2 && other_held) left_out = common;
  std::string expression =
      build_keyword_match(parsed, planned, request.mode, full, text_set, left_out);
  // The pages that hold every word of the query in their own text come first, also among the
  // pages holding any of them.
  if (plan->column_scope != 0 && !all_common) {
    pass_plan.own_words_expression =
        build_keyword_match(parsed, planned, request.mode,
                            fts_own_column_set(plan->column_scope, request.match_file_names),
                            fts_own_column_set(plan->column_scope, request.match_file_names, true),
                            std::vector<bool>(planned.size(), false), true);
  }
  return run_keyword_pass(conn, request, query, pass_plan, std::move(expression), planned, {},
                          cache);
}

db::DbResult<bool> index_holds_term(db::Connection& conn, const PlannedTerm& term,
                                    std::uint8_t mode, std::string_view columns) {
  auto spread = measure_term(conn, term, mode, columns);
  if (!spread) return db::fail(spread.error());
  return spread->held;
}

db::DbResult<Hits> search_keyword_hits(db::Connection& conn, const SearchRequest& request) {
  const ParsedQuery parsed = parse_query(request.query);
  TermFrequencyCache cache;
  return gather_keyword_hits(conn, request, {parsed}, cache);
}

}  // namespace vorn::query
