#include "core/db/stats.h"

#include <limits>

namespace vorn::db {

DbResult<IndexStats> read_index_stats(Connection& conn) {
  // One statement, so every counter comes from the same snapshot. `text_files` counts indexed
  // files without OCR pages directly: subtracting `scanned_files`, which also counts failed
  // files that kept OCR pages, could go below zero.
  auto stmt = conn.prepare(
      std::string("SELECT (SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr')), "
                  "(") +
      kOcrReadPagesSql +
      "), "
      "(SELECT COALESCE(SUM(scanned_pages), 0) FROM files), "
      "(SELECT COUNT(*) FROM files f WHERE f.scanned_pages > 0 OR EXISTS (SELECT 1 FROM "
      "pages_meta m WHERE m.file_id = f.id AND m.source = 'ocr')), "
      "(SELECT COUNT(*) FROM files WHERE status = 'error'), "
      "(SELECT COUNT(*) FROM files WHERE status = 'encrypted'), "
      "(SELECT COUNT(*) FROM files f WHERE f.status IN ('indexed', 'partial_ocr') AND "
      "f.scanned_pages <= 0 AND NOT EXISTS (SELECT 1 FROM pages_meta m WHERE m.file_id = f.id "
      "AND m.source = 'ocr'))");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return fail(DbError::of_kind(DbError::Kind::NoRow));
  std::int64_t v[7];
  for (int i = 0; i < 7; ++i) {
    auto x = stmt->get_int64(i);
    if (!x) return fail(x.error());
    v[i] = *x;
  }
  IndexStats s;
  s.indexed_files = v[0];
  s.ocr_pages = v[1];
  s.pending_ocr_pages = v[2];
  s.scanned_files = v[3];
  s.error_files = v[4];
  s.encrypted_files = v[5];
  s.text_files = v[6];
  return s;
}

DbResult<std::vector<ProblemFile>> list_problem_files(Connection& conn, std::uint64_t limit) {
  auto stmt = conn.prepare(
      "SELECT display_path, file_name, status, COALESCE(error_msg, ''), mtime_secs = 0 FROM files "
      "WHERE status IN ('error', 'encrypted') ORDER BY status ASC, file_name ASC LIMIT ?1");
  if (!stmt) return fail(stmt.error());
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (auto b = stmt->bind_all(static_cast<std::int64_t>(std::min(limit, max))); !b) {
    return fail(b.error());
  }
  std::vector<ProblemFile> out;
  auto walked = for_each_row<std::string, std::string, std::string, std::string, std::int64_t>(
      *stmt, [&](std::string display, std::string name, std::string status, std::string message,
                 std::int64_t retried) {
        ProblemFile p;
        p.display_path = std::move(display);
        p.file_name = std::move(name);
        p.encrypted = status == "encrypted";
        p.error_msg = std::move(message);
        p.retried_at_next_scan = retried != 0;
        out.push_back(std::move(p));
      });
  if (!walked) return fail(walked.error());
  return out;
}

DbResult<std::int64_t> count_files_below_extract_version(Connection& conn) {
  return conn.query_int64(
      "SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr') AND extract_version "
      "< ?1",
      kExtractVersion);
}

DbResult<std::pair<std::int64_t, std::int64_t>> count_english_files(Connection& conn) {
  return conn.query_int64_pair(
      "SELECT COALESCE(SUM(english = 1), 0), COALESCE(SUM(english = 0), 0) FROM files");
}

DbResult<std::int64_t> count_indexed_files(Connection& conn) {
  return conn.query_int64("SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr')");
}

DbResult<std::int64_t> count_pages(Connection& conn) {
  return conn.query_int64("SELECT COUNT(*) FROM pages_meta");
}

DbResult<std::int64_t> count_layout_done_pages(Connection& conn) {
  return conn.query_int64(
      "SELECT COUNT(*) FROM pages_meta WHERE layout_done = 1 AND kind NOT IN (3, 4, 5)");
}

}  // namespace vorn::db
