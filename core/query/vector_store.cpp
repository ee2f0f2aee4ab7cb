#include "core/query/vector_store.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace vorn::query {
namespace {

using db::DbError;
using db::DbResult;
using db::fail;

constexpr char kRowsSql[] =
    "SELECT c.id, c.page_rowid, m.file_id, c.start_byte, c.end_byte, c.vec\n"
    "             FROM chunk_vectors c\n"
    "             JOIN pages_meta m ON m.rowid = c.page_rowid\n"
    "             JOIN page_embeddings e ON e.page_rowid = c.page_rowid\n"
    "             WHERE e.model = ?1 AND c.id > ?2\n"
    "             ORDER BY c.id";
constexpr char kIdsSql[] = "SELECT id FROM chunk_vectors ORDER BY id";
constexpr char kIdRangeSql[] =
    "SELECT id FROM chunk_vectors WHERE id > ?1 AND id <= ?2 ORDER BY id";
constexpr char kCountSql[] = "SELECT COUNT(*), COALESCE(MAX(id), 0) FROM chunk_vectors";

std::size_t known_rows(const VectorStore& store) { return store.size() + store.skipped_ids.size(); }

DbResult<std::uint32_t> get_uint32(const db::Statement& stmt, int column) {
  auto v = stmt.get_int64(column);
  if (!v) return fail(v.error());
  if (*v < 0 || *v > std::numeric_limits<std::uint32_t>::max()) {
    return fail(DbError::of_kind(DbError::Kind::WrongType,
                                 "column " + std::to_string(column) + " holds " +
                                     std::to_string(*v) + ", outside the unsigned 32-bit range"));
  }
  return static_cast<std::uint32_t>(*v);
}

void clear_store(VectorStore& store) {
  // Swapping with empty arrays gives the memory back; clear() would keep the capacity.
  store.chunk_ids = {};
  store.page_rowids = {};
  store.file_ids = {};
  store.byte_ranges = {};
  store.scales = {};
  store.values = {};
  store.skipped_ids = {};
  store.last_id = 0;
}

// Makes room for `rows` rows at once, so a large load does not copy the value block each time it
// outgrows it. Growth beyond the current room is at least by half, as appends come in small
// batches while the index is being embedded.
void reserve_rows(VectorStore& store, std::size_t rows) {
  const std::size_t room = store.chunk_ids.capacity();
  if (rows <= room) return;
  if (room > 0) rows = std::max(rows, room + room / 2);
  store.chunk_ids.reserve(rows);
  store.page_rowids.reserve(rows);
  store.file_ids.reserve(rows);
  store.byte_ranges.reserve(rows);
  store.scales.reserve(rows);
  store.values.reserve(rows * kStoreDimension);
}

// Records as skipped every chunk id in (after, up_to] that the store neither holds nor has
// skipped yet: rows of another model or of pages without an embedding row, which the row query
// never returns. Ids above `up_to` may have been written after the counts were read.
DbResult<void> note_unloaded_ids(VectorStore& store, db::Connection& conn, std::int64_t after,
                                 std::int64_t up_to) {
  if (up_to <= after) return {};
  auto stmt = conn.cached(kIdRangeSql);
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(after, up_to); !b) return b;
  auto held = std::upper_bound(store.chunk_ids.begin(), store.chunk_ids.end(), after);
  std::vector<std::int64_t> fresh;
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto id = stmt->get_int64(0);
    if (!id) return fail(id.error());
    while (held != store.chunk_ids.end() && *held < *id) ++held;
    if (held != store.chunk_ids.end() && *held == *id) continue;
    if (std::binary_search(store.skipped_ids.begin(), store.skipped_ids.end(), *id)) continue;
    fresh.push_back(*id);
  }
  if (!fresh.empty()) {
    const auto middle = static_cast<std::ptrdiff_t>(store.skipped_ids.size());
    store.skipped_ids.insert(store.skipped_ids.end(), fresh.begin(), fresh.end());
    std::inplace_merge(store.skipped_ids.begin(), store.skipped_ids.begin() + middle,
                       store.skipped_ids.end());
  }
  store.last_id = std::max(store.last_id, up_to);
  return {};
}

// After a load from `after`: accounts for the rows the load could not see.
DbResult<void> settle_after_load(VectorStore& store, db::Connection& conn, std::int64_t after,
                                 std::int64_t count, std::int64_t max_id) {
  if (store.last_id >= max_id && static_cast<std::int64_t>(known_rows(store)) == count) return {};
  return note_unloaded_ids(store, conn, after, max_id);
}

}  // namespace

DbResult<void> load_vector_rows(VectorStore& store, db::Connection& conn) {
  auto stmt = conn.cached(kRowsSql);
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(store.model_id, store.last_id); !b) return b;
  while (true) {
    auto step = stmt->step();
    if (!step) return fail(step.error());
    if (!*step) break;
    auto vec = stmt->get_opt_blob(5);
    if (!vec) return fail(vec.error());
    if (!*vec) return fail(DbError::of_kind(DbError::Kind::WrongType, "column 5 is NULL"));
    auto id = stmt->get_int64(0);
    if (!id) return fail(id.error());
    // A row that is not loaded still moves past itself, so it is never read again.
    store.last_id = *id;
    const auto view = embed::read_chunk_vector_blob(**vec);
    if (!view) {
      store.skipped_ids.push_back(*id);
      continue;
    }
    // Every column is read before anything is appended, so a failing row leaves the arrays of
    // equal length.
    auto page = stmt->get_int64(1);
    if (!page) return fail(page.error());
    auto file = stmt->get_int64(2);
    if (!file) return fail(file.error());
    auto start = get_uint32(*stmt, 3);
    if (!start) return fail(start.error());
    auto end = get_uint32(*stmt, 4);
    if (!end) return fail(end.error());
    store.chunk_ids.push_back(*id);
    store.page_rowids.push_back(*page);
    store.file_ids.push_back(*file);
    store.byte_ranges.emplace_back(*start, *end);
    store.scales.push_back(view->scale);
    store.values.insert(store.values.end(), view->q.begin(), view->q.end());
  }
  return {};
}

DbResult<void> load_vector_ids(VectorStore& store, db::Connection& conn) {
  auto stmt = conn.cached(kIdsSql);
  if (!stmt) return fail(stmt.error());
  auto read = db::read_int64_rows(*stmt);
  if (!read) return fail(read.error());
  std::vector<std::int64_t> ids = std::move(*read);

  // Both lists ascend, so one merge walk decides every row.
  std::size_t cursor = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < store.size(); ++i) {
    const std::int64_t id = store.chunk_ids[i];
    while (cursor < ids.size() && ids[cursor] < id) ++cursor;
    if (cursor == ids.size() || ids[cursor] != id) continue;
    if (kept != i) {
      store.chunk_ids[kept] = id;
      store.page_rowids[kept] = store.page_rowids[i];
      store.file_ids[kept] = store.file_ids[i];
      store.byte_ranges[kept] = store.byte_ranges[i];
      store.scales[kept] = store.scales[i];
      std::copy_n(store.values.begin() + static_cast<std::ptrdiff_t>(i * kStoreDimension),
                  kStoreDimension,
                  store.values.begin() + static_cast<std::ptrdiff_t>(kept * kStoreDimension));
    }
    ++kept;
  }
  store.chunk_ids.resize(kept);
  store.page_rowids.resize(kept);
  store.file_ids.resize(kept);
  store.byte_ranges.resize(kept);
  store.scales.resize(kept);
  store.values.resize(kept * kStoreDimension);

  std::erase_if(store.skipped_ids,
                [&](std::int64_t id) { return !std::binary_search(ids.begin(), ids.end(), id); });

  store.last_id = 0;
  if (kept > 0) store.last_id = store.chunk_ids.back();
  if (!store.skipped_ids.empty()) store.last_id = std::max(store.last_id, store.skipped_ids.back());
  return {};
}

DbResult<void> refresh_vector_store(VectorStore& store, db::Connection& conn,
                                    std::string_view model_id) {
  std::int64_t count = 0;
  std::int64_t max_id = 0;
  {
    auto stmt = conn.prepare(kCountSql);
    if (!stmt) return fail(stmt.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(DbError::of_kind(DbError::Kind::NoRow));
    auto c = stmt->get_int64(0);
    if (!c) return fail(c.error());
    auto m = stmt->get_int64(1);
    if (!m) return fail(m.error());
    count = *c;
    max_id = *m;
  }
  const auto in_step = [&] { return static_cast<std::int64_t>(known_rows(store)) == count; };

  if (store.model_id == model_id) {
    if (in_step() && max_id == store.last_id) return {};
    if (max_id > store.last_id) {
      const std::int64_t after = store.last_id;
      if (count > static_cast<std::int64_t>(known_rows(store))) {
        reserve_rows(store, store.size() + static_cast<std::size_t>(count) - known_rows(store));
      }
      if (auto r = load_vector_rows(store, conn); !r) return r;
      if (auto r = settle_after_load(store, conn, after, count, max_id); !r) return r;
      if (in_step()) return {};
    }
    if (count < static_cast<std::int64_t>(known_rows(store))) {
      if (auto r = load_vector_ids(store, conn); !r) return r;
      if (in_step()) return {};
    }
  }

  clear_store(store);
  store.model_id = std::string(model_id);
  reserve_rows(store, static_cast<std::size_t>(count));
  if (auto r = load_vector_rows(store, conn); !r) return r;
  return settle_after_load(store, conn, 0, count, max_id);
}

}  // namespace vorn::query
