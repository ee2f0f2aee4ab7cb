#pragma once
// Copies of one document: which indexed files hold the same PDF (equal content hash, or for
// files without one equal size, page count, name key and first-page text), which copy stands for
// them, and the folding of copies in a ranked hit list.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/db/paths.h"
#include "core/db/sqlite.h"
#include "core/platform/path_key.h"
#include "core/query/search_hit.h"
#include "core/query/sql_rows.h"

namespace vorn::query {

// A file name without its extension, lower-cased, trimmed, without one numbered-copy suffix
// ("(2)") and the copy markers " - copy", "_copy" and " copy".
std::string copy_name_key(std::string_view file_name);

// Copies outside download and temp folders first, then the shorter name, then the path.
using CopySortKey = std::tuple<bool, std::size_t, std::string>;
CopySortKey copy_sort_key(std::string_view display_path, std::size_t number);

// The body of the file's first indexed page; "" when it has no pages.
db::DbResult<std::string> load_first_page_text(db::Connection& conn, std::int64_t file_id);

// "?,?,?" for an IN list of `count` values.
std::string make_sql_placeholders(std::size_t count);

// Runs `head` + "?,?,...)" + `tail` over `values` in batches of kInListBatch and hands every
// result row to `on_row`; the first failure, of SQLite or of `on_row`, ends the run.
template <typename T, typename OnRow>
db::DbResult<void> for_each_row_in_list(db::Connection& conn, std::string_view head,
                                        std::string_view tail, const std::vector<T>& values,
                                        OnRow&& on_row) {
  for (std::size_t from = 0; from < values.size(); from += kInListBatch) {
    const std::size_t n = std::min(kInListBatch, values.size() - from);
    auto stmt = conn.prepare(std::string(head) + make_sql_placeholders(n) + std::string(tail));
    if (!stmt) return db::fail(stmt.error());
    for (std::size_t i = 0; i < n; ++i) {
      if (auto b = stmt->bind(static_cast<int>(i + 1), values[from + i]); !b) return b;
    }
    while (true) {
      auto row = stmt->step();
      if (!row) return db::fail(row.error());
      if (!*row) break;
      if (auto done = on_row(*stmt); !done) return done;
    }
  }
  return {};
}

struct CopyRecord {
  std::string display_path;
  std::int64_t file_id = 0;
  std::string file_name;
  // The stored path, where it is read: one whose name is not valid UTF-8 opens by it alone.
  std::optional<std::filesystem::path> path;
};

struct KeptCopy {
  platform::PathKey path;
  std::int64_t file_id = 0;
  std::string file_name;
};

using FoldMap = std::unordered_map<std::int64_t, KeptCopy>;

// Sorts the copies by copy_sort_key, keeping the order of equal ones.
void sort_by_copy_order(std::vector<CopyRecord>& copies);

// Sorts the group by the copy order and maps every member but the first to it.
void choose_kept_copy(std::vector<CopyRecord>& group, FoldMap& fold_map);

// Folds the hits of copies into hits of the kept copy, keeping the best-ranked hit of each page.
// The list changes only on success.
db::DbResult<void> merge_duplicate_hits(db::Connection& conn, std::vector<SearchHit>& hits);

}  // namespace vorn::query
