#include "core/db/upkeep.h"

#include <limits>
#include <optional>

#include "core/db/schema.h"

namespace vorn::db {
namespace {

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::numeric_limits<std::uint64_t>::max();
  return out;
}

std::uint64_t non_negative(std::int64_t v) { return v < 0 ? 0 : static_cast<std::uint64_t>(v); }

}  // namespace

bool should_vacuum(std::uint64_t free_bytes, std::uint64_t file_bytes,
                   std::uint64_t min_free_bytes) {
  if (free_bytes < min_free_bytes || file_bytes == 0) return false;
  // 4 × free would overflow above 2^62 − 1; that much free space is a quarter of any file.
  if (free_bytes > (std::uint64_t{1} << 62) - 1) return true;
  return 4 * free_bytes >= file_bytes;
}

DbResult<MaintenanceReport> optimize_index_db(Connection& conn, std::uint64_t min_free_bytes) {
  if (auto r = conn.exec_batch("INSERT INTO pages_fts(pages_fts, rank) VALUES('merge', 64)"); !r) {
    return fail(r.error());
  }
  if (auto r = conn.exec_batch("PRAGMA optimize;"); !r) return fail(r.error());

  MaintenanceReport report;
  {
    auto stmt = conn.prepare("PRAGMA wal_checkpoint(PASSIVE)");
    if (!stmt) return fail(stmt.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(DbError::of_kind(DbError::Kind::NoRow));
    auto busy = stmt->get_int64(0);
    auto log = stmt->get_int64(1);
    auto done = stmt->get_int64(2);
    if (!busy) return fail(busy.error());
    if (!log) return fail(log.error());
    if (!done) return fail(done.error());
    report.checkpoint_busy = *busy != 0;
    report.checkpoint_log = *log;
    report.checkpoint_done = *done;
  }
  auto page_size = conn.query_int64("PRAGMA page_size");
  if (!page_size) return fail(page_size.error());
  auto pages = read_db_page_count(conn);
  if (!pages) return fail(pages.error());
  auto free_pages = read_db_freelist_count(conn);
  if (!free_pages) return fail(free_pages.error());

  const std::uint64_t size = non_negative(*page_size);
  const std::uint64_t free_bytes = saturating_mul(non_negative(*free_pages), size);
  const std::uint64_t file_bytes = saturating_mul(non_negative(*pages), size);
  if (should_vacuum(free_bytes, file_bytes, min_free_bytes)) {
    if (auto r = conn.exec_batch("VACUUM; PRAGMA wal_checkpoint(TRUNCATE);"); !r) {
      return fail(r.error());
    }
    report.vacuumed = true;
  }
  return report;
}

DbResult<void> clear_index_db(Connection& conn) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  std::optional<std::int64_t> seq;
  auto has_sequence = check_table_exists(conn, "sqlite_sequence");
  if (!has_sequence) return fail(has_sequence.error());
  if (*has_sequence) {
    auto v = conn.query_int64("SELECT seq FROM sqlite_sequence WHERE name = 'chunk_vectors'");
    if (v) {
      seq = *v;
    } else if (v.error().kind != DbError::Kind::NoRow) {
      return fail(v.error());
    }
  }
  // Children before parents, so the foreign keys never block a drop.
  auto dropped = conn.exec_batch(
      "DROP TABLE IF EXISTS figures; DROP TABLE IF EXISTS acronyms; "
      "DROP TABLE IF EXISTS chunk_vectors; DROP TABLE IF EXISTS pages_vocab; "
      "DROP TABLE IF EXISTS page_embeddings; DROP TABLE IF EXISTS ocr_queue; "
      "DROP TABLE IF EXISTS pages_written; "
      "DROP TABLE IF EXISTS pages_meta; DROP TABLE IF EXISTS pages_fts; "
      "DROP TABLE IF EXISTS files;");
  if (!dropped) return dropped;
  if (auto r = create_index_schema(conn); !r) return r;
  if (seq) {
    if (auto r = restore_chunk_id_sequence(conn, *seq); !r) return r;
  }
  if (auto r = conn.exec_batch("PRAGMA user_version = " + std::to_string(kSchemaVersion)); !r) {
    return r;
  }
  if (auto r = tx->commit(); !r) return r;
  // The index is already empty; giving the space back is a bonus.
  (void)conn.exec_batch("VACUUM; PRAGMA wal_checkpoint(TRUNCATE);");
  return {};
}

DbResult<std::int64_t> read_db_page_count(Connection& conn) {
  return conn.query_int64("PRAGMA page_count");
}

DbResult<std::int64_t> read_db_freelist_count(Connection& conn) {
  return conn.query_int64("PRAGMA freelist_count");
}

DbResult<void> restore_chunk_id_sequence(Connection& conn, std::int64_t seq) {
  auto r = conn.execute("INSERT INTO sqlite_sequence(name, seq) VALUES ('chunk_vectors', ?1)", seq);
  if (!r) return fail(r.error());
  return {};
}

}  // namespace vorn::db
