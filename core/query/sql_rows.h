#pragma once
// Small helpers shared by the query module's readers of index rows.
#include <string>

#include "core/db/sqlite.h"

namespace vorn::query {

// A text column that may hold NULL (optional full-text columns of older rows) reads as "".
inline db::DbResult<std::string> read_text_or_empty(const db::Statement& row, int column) {
  if (row.is_null(column)) return std::string{};
  return row.get_text(column);
}

// IN lists hold at most this many bound values per statement.
inline constexpr std::size_t kInListBatch = 500;

}  // namespace vorn::query
