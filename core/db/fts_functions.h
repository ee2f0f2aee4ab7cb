#pragma once
// Functions of our own for full-text queries over `pages_fts`.
#include <sqlite3.h>

#include <optional>
#include <string_view>

#include "core/db/sqlite.h"

namespace vorn::db {

// "vorn_column_holds(pages_fts, column, word)" is 1 when the text of the row's column (its
// number in the table, from 0) holds `word` as a run of bytes, else 0: the value of
// "instr(column, word) > 0" for a text column. It reads the row's stored text only when the
// column has tokens, so that a ranking over many pages does not load every page's texts.
inline constexpr std::string_view kColumnHoldsFunction = "vorn_column_holds";

// Adds the functions above and the rank function (core/db/fts_rank.h) to the connection unless
// they are there already.
DbResult<void> ensure_fts_functions(Connection& conn);

// The test of vorn_column_holds for the current row of a full-text function: sets `holds` and
// returns SQLite's result code. `column_tokens` is the column's token count when the caller
// knows it, which spares the lookup.
int column_text_holds(const Fts5ExtensionApi* api, Fts5Context* fts, int column,
                      std::string_view word, std::optional<int> column_tokens, int& holds);

}  // namespace vorn::db
