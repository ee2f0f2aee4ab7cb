#pragma once
// The layout of the index database and the operation that creates what is missing of it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"

namespace vorn::db {

inline constexpr std::int64_t kSchemaVersion = 6;

// The tokenizer of `pages_fts`, as its `tokenize` option reads. A token is a run of letters,
// numbers and marks: the vowel signs, viramas and tone marks of Indic, Thai, Lao, Khmer and
// Myanmar script belong to the word they spell (without the marks the default tokenizer cuts
// "काम" into "क" and "म", the pieces "कमी" is cut into too). The marks that are optional pointing
// (Hebrew points, Arabic vowels) are left out of the text before it is tokenized, and the
// tokenizer folds Latin accents itself. A table's tokenizer is fixed when it is created: a change
// here needs a version step that builds the table anew.
inline constexpr std::string_view kPagesFtsTokenizer =
    "unicode61 remove_diacritics 2 categories 'L* N* Co M*'";

// The full-text table's options as SQL: the tokenizer above and the prefix indexes.
std::string pages_fts_options_sql();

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
