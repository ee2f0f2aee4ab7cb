#pragma once
// File filters: the metadata conditions a search can be narrowed by, written as SQL over the
// `files` table (alias `f`) with numbered, bound parameters, and the id list of the files whose
// name and author hold the query's file: and author: words.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/db/paths.h"
#include "core/db/sqlite.h"
#include "core/platform/path_key.h"
#include "core/query/parse.h"

namespace vorn::query {

// Every field is optional; an absent field sets no condition.
struct SearchFilters {
  std::optional<std::int64_t> modified_since;  // Unix seconds, against f.mtime_secs
  std::optional<std::int64_t> created_since;   // Unix seconds, against f.created_secs
  // The end of a "since" range (Unix seconds, inclusive): a file dated in the future is not one
  // modified or created since a day that has begun.
  std::optional<std::int64_t> modified_until;
  std::optional<std::int64_t> created_until;
  std::optional<std::string> author;  // substring of f.author
  std::optional<std::uint32_t> min_pages;
  std::optional<std::uint32_t> max_pages;
  std::optional<std::int64_t> min_size_bytes;
  std::optional<std::int64_t> max_size_bytes;
  std::optional<platform::PathKey> folder;  // only its key is used
  std::optional<std::int64_t> file_id;
};

using SqlValue = std::variant<std::int64_t, std::string>;

struct FilterSql {
  std::string sql;  // empty, or clauses each starting with " AND "
  std::vector<SqlValue> values;
};

// The conditions of the filters, placeholders numbered on from `first_number`.
FilterSql push_file_filter_sql(const SearchFilters& filters, int first_number);

// Binds `values` to ?first, ?first+1, ...
db::DbResult<void> bind_sql_values(db::Statement& stmt, int first,
                                   std::span<const SqlValue> values);

// "%text%" with "\", "%" and "_" escaped by "\", for LIKE ... ESCAPE '\'.
std::string make_like_substring_pattern(std::string_view text);

// None when the query has no file: and no author: words (no restriction); otherwise the ids of
// the files that pass the filters and whose folded name and author hold every such word.
db::DbResult<std::optional<std::vector<std::int64_t>>> select_filtered_file_ids(
    db::Connection& conn, const SearchFilters& filters, const ParsedQuery& query);

}  // namespace vorn::query
