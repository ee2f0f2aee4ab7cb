#pragma once
// The layout of the index database and the operation that creates what is missing of it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"

namespace vorn::db {

inline constexpr std::int64_t kSchemaVersion = 5;

// Creates every missing table, column and index. Runs on every open, on any older layout.
DbResult<void> create_index_schema(Connection& conn);

// Adds each (name, definition) column the table lacks; returns the names added, in list order.
// `table` and the definitions are constants of the program, never user input.
DbResult<std::vector<std::string>> add_missing_columns(
    Connection& conn, std::string_view table,
    const std::vector<std::pair<std::string, std::string>>& columns);

// Whether any schema object (table, index, view, trigger) has this name.
DbResult<bool> check_table_exists(Connection& conn, std::string_view name);

// Whether `pages_fts` has the `context` / `figure` column (absent before the migrations ran).
DbResult<bool> check_fts_context_column(Connection& conn);
DbResult<bool> check_fts_figure_column(Connection& conn);

}  // namespace vorn::db
