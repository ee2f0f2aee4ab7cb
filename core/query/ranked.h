#pragma once
// The ranked page query: one window of the weighted BM25 full-text query over the index, with
// contents pages last and the file filters applied, each row checked in memory and turned into a
// SearchHit with its snippet.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/highlight.h"
#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/query/search_hit.h"
#include "core/query/search_request.h"

namespace vorn::query {

// Which optional columns the full-text table has, and the intents the query expresses.
struct IntentPlan {
  std::vector<std::string> intents;  // at most three words of the program's intent table
  // 2 when pages_fts has the figure column, else 1 when it has context, else 0.
  std::uint8_t column_scope = 0;
  // Every term of the pass is common (held by at least half of the pages), so that the rank
  // would tell the pages apart by less than its rounding: the pass lists the matching pages in
  // index order instead, contents pages last.
  bool index_order = false;
  // The pass's expression over the columns of the pages' own words (fts_own_column_set): the
  // pages it matches hold every word where the page itself writes it, not only in its section
  // path or running headers, and come first. Empty: no such order.
  std::string own_words_expression;
};

// The column scope of the open index.
db::DbResult<std::uint8_t> probe_column_scope(db::Connection& conn);

// A query as read once for a whole search: every pass of the search works from this one reading
// rather than reading the text again.
struct QueryReading {
  const ParsedQuery& parsed;
  // Hits come without their snippets and missing-word lines, which build_hit_texts makes for
  // the hits that are shown: a search that fuses several passes shows only some of their hits.
  bool texts_when_shown = false;
};

// One page as the result statements read it, from pages_meta m, files f and pages_fts.
struct PageRow {
  std::int64_t file_id = 0;
  std::filesystem::path path;  // as stored: a name that is not valid UTF-8 comes back whole
  std::string file_name, source, body, context, chrome, tags, figure;
  // The texts as the page writes them where the index texts leave some of them out; empty
  // otherwise.
  std::string written_body, written_context, written_chrome;
  std::int64_t page_num = 0;
  double rank = 0.0;  // set by the reader that ranks; the page columns hold none
  std::int64_t kind = 0;
};

// The SELECT list that read_page_row reads; optional columns the index lacks read as "".
std::string page_row_columns(std::uint8_t column_scope);
db::DbResult<PageRow> read_page_row(const db::Statement& row);

// A hit of the row's page with its section, kind and file; takes the row's file name.
SearchHit make_page_hit(PageRow& row);

// Kept across the windows of one keyword pass.
struct RankedHits {
  std::vector<SearchHit> hits;
  // File id -> (page number, index in `hits`) of the one hit kept for a file whose pages match
  // only in running headers or the file name.
  std::unordered_map<std::int64_t, std::pair<std::uint32_t, std::size_t>> outside_body;
};

// Makes the snippets and missing-word lines that passes left for when their hits are shown, and
// leaves out a hit whose texts hold none of its words.
void build_hit_texts(std::vector<SearchHit>& hits);

// The missing-word lines of such a hit alone, for a search that weighs them before it knows which
// hits are shown.
void build_missing_terms(SearchHit& hit);

// Reads at most `batch_size` ranked pages from `offset` on and adds their hits to `hits`.
// `file_ids` restricts the pages when not empty. `planned` is the pass's plan of the query, which
// the match-case checks of exact-words searches read. True when more rows may follow.
db::DbResult<bool> query_ranked_pages(
    db::Connection& conn, const SearchRequest& request, const QueryReading& query,
    std::span<const PlannedTerm> planned, const IntentPlan& plan, std::string_view match_expression,
    std::span<const HighlightTerm> terms, std::span<const std::int64_t> file_ids,
    std::uint64_t batch_size, std::uint64_t offset, RankedHits& hits);

// Reads up to `max_batches` consecutive batches from `offset` on through one ranking of the
// pages, as that many calls of query_ranked_pages would, and stops after a batch once `hits`
// holds `request.limit` hits. True when the last batch read was full.
db::DbResult<bool> read_ranked_batches(
    db::Connection& conn, const SearchRequest& request, const QueryReading& query,
    std::span<const PlannedTerm> planned, const IntentPlan& plan, std::string_view match_expression,
    std::span<const HighlightTerm> terms, std::span<const std::int64_t> file_ids,
    std::uint64_t batch_size, std::uint64_t offset, int max_batches, RankedHits& hits);

}  // namespace vorn::query
