#include "core/db/files.h"

#include "core/platform/path_key.h"
#include "core/unicode/cjk.h"

namespace vorn::db {
namespace {

constexpr char kFileRowColumns[] =
    "SELECT id, display_path, mtime_secs, size_bytes, status, path_raw, extract_version FROM files";

DbResult<std::vector<FileRow>> collect_file_rows(Statement& stmt) {
  std::vector<FileRow> rows;
  auto walked = for_each_row(stmt, [&](const Statement& row) -> DbResult<void> {
    auto file = read_file_row(row);
    if (!file) return fail(file.error());
    rows.push_back(std::move(*file));
    return {};
  });
  if (!walked) return fail(walked.error());
  return rows;
}

}  // namespace

DbResult<bool> rename_indexed_file(Connection& conn, const platform::PathKey& old_path,
                                   const platform::PathKey& new_path) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto id = find_file_id_by_key(conn, old_path.key);
  if (!id) {
    if (id.error().kind == DbError::Kind::NoRow) return false;
    return fail(id.error());
  }
  auto taken =
      conn.query_int64("SELECT EXISTS (SELECT 1 FROM files WHERE path_key = ?1)", new_path.key);
  if (!taken) return fail(taken.error());
  if (*taken) return false;

  const std::string display = path_display_text(new_path.path);
  const std::string name = path_file_name_text(new_path.path);
  const Bytes raw = encode_path_raw(new_path.path);
  auto updated = conn.execute(
      "UPDATE files SET path_key = ?1, display_path = ?2, path_raw = ?3, file_name = ?4 WHERE id "
      "= ?5",
      new_path.key, display, blob(raw), name, *id);
  if (!updated) return fail(updated.error());
  auto pages = conn.execute(
      "UPDATE pages_fts SET file_name = ?1 WHERE rowid IN (SELECT rowid FROM pages_meta WHERE "
      "file_id = ?2)",
      unicode::split_cjk_for_fts(name), *id);
  if (!pages) return fail(pages.error());
  if (auto r = tx->commit(); !r) return fail(r.error());
  return true;
}

DbResult<std::int64_t> remove_indexed_file(Connection& conn,
                                           const std::vector<platform::PathKey>& keys) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto find = conn.prepare("SELECT id FROM files WHERE path_key = ?1");
  if (!find) return fail(find.error());
  auto drop_text = conn.prepare(
      "DELETE FROM pages_fts WHERE rowid IN (SELECT rowid FROM pages_meta WHERE file_id = ?1)");
  if (!drop_text) return fail(drop_text.error());
  auto drop_file = conn.prepare("DELETE FROM files WHERE id = ?1");
  if (!drop_file) return fail(drop_file.error());

  std::int64_t removed = 0;
  for (const auto& key : keys) {
    if (auto b = find->bind_all(key.key); !b) return fail(b.error());
    auto row = find->step();
    if (!row) return fail(row.error());
    if (!*row) {
      find->reset();
      continue;
    }
    auto id = find->get_int64(0);
    find->reset();
    if (!id) return fail(id.error());
    if (auto b = drop_text->bind_all(*id); !b) return fail(b.error());
    if (auto r = drop_text->execute(); !r) return fail(r.error());
    if (auto b = drop_file->bind_all(*id); !b) return fail(b.error());
    auto n = drop_file->execute();
    if (!n) return fail(n.error());
    removed += *n;
  }
  if (auto r = tx->commit(); !r) return fail(r.error());
  return removed;
}

DbResult<void> record_failed_file(Connection& conn, const platform::PathKey& file,
                                  std::int64_t mtime_secs, std::int64_t size_bytes,
                                  std::string_view message, bool encrypted, bool transient) {
  const std::string name = path_file_name_text(file.path);
  const std::string display = path_display_text(file.path);
  const Bytes raw = encode_path_raw(file.path);

  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto cleared = conn.execute(
      "DELETE FROM ocr_queue WHERE file_id = (SELECT id FROM files WHERE path_key = ?1)", file.key);
  if (!cleared) return fail(cleared.error());
  auto previous = conn.query_int64(
      "SELECT COALESCE((SELECT fail_count FROM files WHERE path_key = ?1), 0)", file.key);
  if (!previous) return fail(previous.error());

  std::int64_t count = *previous;
  std::int64_t stored_mtime = mtime_secs;
  if (transient) {
    count = *previous + 1;
    // A stored time of 0 never matches the file, so the next scan tries it again.
    if (count < 3) stored_mtime = 0;
  }
  auto upsert = conn.execute(
      "INSERT INTO files(path_key, display_path, path_raw, file_name, mtime_secs, size_bytes, "
      "page_count, scanned_pages, status, error_msg, fail_count) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
      "0, 0, ?7, ?8, ?9) ON CONFLICT(path_key) DO UPDATE SET display_path = "
      "excluded.display_path, path_raw = excluded.path_raw, file_name = excluded.file_name, "
      "mtime_secs = excluded.mtime_secs, size_bytes = excluded.size_bytes, scanned_pages = 0, "
      "status = excluded.status, error_msg = excluded.error_msg, fail_count = excluded.fail_count",
      file.key, display, blob(raw), name, stored_mtime, size_bytes,
      encrypted ? "encrypted" : "error", message, count);
  if (!upsert) return fail(upsert.error());
  return tx->commit();
}

DbResult<std::int64_t> find_file_id_by_key(Connection& conn, std::string_view key) {
  return conn.query_int64("SELECT id FROM files WHERE path_key = ?1", key);
}

DbResult<std::optional<FileRowFacts>> find_file_row_by_key(Connection& conn,
                                                           const platform::PathKey& file) {
  auto stmt = conn.prepare(std::string(kFileRowColumns) + " WHERE path_key = ?1");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(file.key); !b) return fail(b.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<FileRowFacts>{};
  auto full = read_file_row(*stmt);
  if (!full) return fail(full.error());
  return std::optional<FileRowFacts>{FileRowFacts{full->id, full->mtime_secs, full->size_bytes,
                                                  full->extract_version, full->status}};
}

DbResult<std::vector<FileRow>> list_indexed_files(Connection& conn) {
  auto stmt = conn.prepare(kFileRowColumns);
  if (!stmt) return fail(stmt.error());
  return collect_file_rows(*stmt);
}

DbResult<std::vector<FileRow>> list_files_under_key(Connection& conn,
                                                    const platform::PathKey& folder) {
  std::string trimmed = folder.key;
  while (trimmed.ends_with('/')) trimmed.pop_back();
  auto stmt = conn.prepare(std::string(kFileRowColumns) +
                           " WHERE path_key = ?1 OR (path_key >= ?2 AND path_key < ?3)");
  if (!stmt) return fail(stmt.error());
  // "0" is the character after "/": the range holds exactly the keys below the folder.
  if (auto b = stmt->bind_all(folder.key, trimmed + "/", trimmed + "0"); !b) return fail(b.error());
  return collect_file_rows(*stmt);
}

}  // namespace vorn::db
