#pragma once
// The rank of full-text matches over `pages_fts`: the value FTS5's bm25() gives, to the last bit,
// computed from what the connection keeps between searches instead of read again for every row.
//
// bm25() looks up every matching row's token count in the B-tree and counts the rows of every
// phrase of the expression each time a statement runs. "vorn_rank" reads the token counts, the
// file and the page kind of every page from arrays kept with the connection (loaded again once
// the database changed), keeps the row counts of phrases by column set and phrase text so that
// the passes of one search share them, and stops counting a phrase at half the rows, past which
// the phrase's IDF is the same floor whatever the count.
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/db/sqlite.h"

namespace vorn::db {

// "vorn_rank(pages_fts, run, w0, w1, ...)" is bm25(pages_fts, w0, w1, ...) for every row. `run`
// is NULL or a RankRun bound with Statement::bind_pointer(…, kRankRunType).
inline constexpr std::string_view kRankFunction = "vorn_rank";
inline constexpr const char* kRankRunType = "vorn_rank_run";

// The per-row multiplier of each intent word the page's tags hold.
inline constexpr double kIntentFactor = 1.3;

// What one ranking statement hands the rank function. It must outlive the statement's steps.
struct RankRun {
  // The text bound to MATCH. Its phrases name the row counts kept with the connection; without
  // it each statement counts its phrases itself.
  std::string expression;
  // When set, rows of other files rank NULL before any ranking work is done for them.
  const std::unordered_set<std::int64_t>* allowed_files = nullptr;
  // Each of these words the tags column holds multiplies the rank by kIntentFactor, in order,
  // as "rank * CASE WHEN <tags hold word> THEN 1.3 ELSE 1.0 END * ..." would in SQL.
  std::vector<std::string> intents;
  int tags_column = -1;
  // Every row that is not left out ranks 0.0, without any ranking work: the rows keep the order
  // of the index.
  bool unranked = false;
  // Reads page facts through a forward cursor even when the kept arrays are current, as a
  // search does while the index is being written.
  bool read_through_cursor = false;

  // Set by each row ranked: the page's file and whether it is a contents page. A row without a
  // page record ranks NULL.
  std::int64_t file_id = 0;
  bool contents_page = false;
};

// The phrases of an FTS5 expression in the order FTS5 numbers them, each as a key made of its
// column set and its text (quotes removed, prefix and initial-token marks kept): equal keys
// always name the same rows. None when the expression has parts this reading does not follow
// (negated or nested column sets, syntax errors); its rows are then counted per statement.
std::optional<std::vector<std::string>> list_phrase_keys(std::string_view expression);

// The number of rows that match the one-phrase `expression` (for example `{body} : "the"*`),
// counted no further than half the rows of the table: `at_least_half` is then set. Kept with
// the connection under the same key the rank function uses.
struct PhraseRows {
  std::int64_t rows = 0;
  bool at_least_half = false;
};
DbResult<PhraseRows> count_phrase_rows(Connection& conn, std::string_view expression);

// What changes whenever anything is committed to the database, by this connection or another,
// or its schema changes: what the connection keeps for searches is dropped when it differs.
// None when it cannot be read.
using ChangeStamp = std::array<std::int64_t, 3>;
std::optional<ChangeStamp> read_change_stamp(sqlite3* db);

// Registers the rank function on the connection (ensure_fts_functions calls this).
DbResult<void> register_rank_function(Connection& conn, void* fts5_api);

}  // namespace vorn::db
