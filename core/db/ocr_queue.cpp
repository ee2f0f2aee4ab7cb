#include "core/db/ocr_queue.h"

#include <string>

#include "core/db/paths.h"
#include "core/db/stats.h"
#include "core/protocol/codec.h"

namespace vorn::db {
namespace {

constexpr int kMaxOcrAttempts = 3;
constexpr std::int64_t kFailurePriorityDrop = 1000;

std::vector<protocol::NormRect> decode_regions(const std::optional<Bytes>& blob) {
  if (!blob || blob->empty()) return {};
  protocol::ByteReader reader{std::span<const std::uint8_t>(*blob)};
  auto rects = protocol::read_norm_rect_list(reader);
  if (!rects) return {};
  return std::move(*rects);
}

}  // namespace

DbResult<std::optional<OcrJob>> take_next_ocr_job(Connection& conn, std::uint64_t max_pages) {
  OcrJob job;
  std::int64_t priority = 0;
  std::uint32_t first_page = 0;
  {
    auto stmt = conn.prepare(
        "SELECT q.file_id, q.page_num, q.priority, q.regions, f.display_path, f.path_raw\n"
        "  FROM ocr_queue q JOIN files f ON f.id = q.file_id\n"
        "  WHERE q.attempts < ?1\n"
        "  ORDER BY q.priority DESC, q.size_bytes ASC, q.page_num ASC\n"
        "  LIMIT 1");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(std::int64_t{kMaxOcrAttempts}); !b) return fail(b.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return std::optional<OcrJob>{};
    auto read = stmt->get_row<std::int64_t, std::int64_t, std::int64_t, std::optional<Bytes>>();
    auto path = read_path_raw(*stmt, 4, 5);
    if (!read) return fail(read.error());
    if (!path) return fail(path.error());
    const auto& [file_id, page, prio, regions] = *read;
    job.file_id = file_id;
    job.path = std::move(*path);
    first_page = static_cast<std::uint32_t>(page);
    priority = prio;
    job.regions = decode_regions(regions);
  }
  if (max_pages < 2 || !job.regions.empty()) {
    job.pages = {first_page};
    return std::optional<OcrJob>{std::move(job)};
  }
  auto stmt = conn.prepare(
      "SELECT page_num FROM ocr_queue WHERE file_id = ?1 AND priority = ?2 AND (regions IS NULL "
      "OR length(regions) = 0) AND attempts < ?4 ORDER BY page_num ASC LIMIT ?3");
  if (!stmt) return fail(stmt.error());
  const auto limit = static_cast<std::int64_t>(
      std::min<std::uint64_t>(max_pages, std::numeric_limits<std::int64_t>::max()));
  if (auto b = stmt->bind_all(job.file_id, priority, limit, std::int64_t{kMaxOcrAttempts}); !b) {
    return fail(b.error());
  }
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    auto page = stmt->get_int64(0);
    if (!page) return fail(page.error());
    job.pages.push_back(static_cast<std::uint32_t>(*page));
  }
  if (job.pages.empty()) job.pages = {first_page};
  return std::optional<OcrJob>{std::move(job)};
}

namespace {

// Marks a queued page given up and writes the file's error text; inside the caller's
// transaction.
DbResult<void> mark_given_up(Connection& conn, std::int64_t file_id, std::uint32_t page_num,
                             std::string_view reason) {
  auto r = conn.execute("UPDATE ocr_queue SET attempts = ?3 WHERE file_id = ?1 AND page_num = ?2",
                        file_id, page_num, std::int64_t{kMaxOcrAttempts});
  if (!r) return fail(r.error());
  std::string pages;
  {
    auto stmt = conn.prepare(
        "SELECT page_num FROM ocr_queue WHERE file_id = ?1 AND attempts >= ?2 ORDER BY page_num");
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(file_id, std::int64_t{kMaxOcrAttempts}); !b) return fail(b.error());
    auto given_up = read_int64_rows(*stmt);
    if (!given_up) return fail(given_up.error());
    for (const std::int64_t page : *given_up) {
      pages += (pages.empty() ? "" : ", ") + std::to_string(page);
    }
    pages = (given_up->size() == 1 ? "page " : "pages ") + pages;
  }
  const std::string message = "OCR could not read " + pages + ": " + std::string(reason);
  r = conn.execute("UPDATE files SET error_msg = ?2 WHERE id = ?1", file_id, message);
  if (!r) return fail(r.error());
  if (auto refreshed = refresh_file_ocr_status(conn, file_id); !refreshed) {
    return fail(refreshed.error());
  }
  return {};
}

}  // namespace

DbResult<bool> note_ocr_failure(Connection& conn, std::int64_t file_id, std::uint32_t page_num,
                                std::string_view reason) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto attempts = conn.query_int64(
      "SELECT attempts FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2", file_id, page_num);
  if (!attempts) {
    if (attempts.error().kind == DbError::Kind::NoRow) return false;
    return fail(attempts.error());
  }
  if (*attempts >= kMaxOcrAttempts) return false;
  if (*attempts + 1 >= kMaxOcrAttempts) {
    if (auto r = mark_given_up(conn, file_id, page_num, reason); !r) return fail(r.error());
    if (auto r = tx->commit(); !r) return fail(r.error());
    return false;
  }
  auto r = conn.execute(
      "UPDATE ocr_queue SET attempts = attempts + 1, priority = priority - ?3\n"
      "  WHERE file_id = ?1 AND page_num = ?2",
      file_id, page_num, kFailurePriorityDrop);
  if (!r) return fail(r.error());
  if (auto c = tx->commit(); !c) return fail(c.error());
  return true;
}

DbResult<void> give_up_ocr_job(Connection& conn, std::int64_t file_id, std::uint32_t page_num,
                               std::string_view reason) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (auto r = mark_given_up(conn, file_id, page_num, reason); !r) return r;
  return tx->commit();
}

DbResult<void> skip_ocr_job(Connection& conn, std::int64_t file_id, std::uint32_t page_num) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (auto r = remove_ocr_job(conn, file_id, page_num); !r) return r;
  return tx->commit();
}

DbResult<void> remove_ocr_job(Connection& conn, std::int64_t file_id, std::uint32_t page_num) {
  auto r =
      conn.execute("DELETE FROM ocr_queue WHERE file_id = ?1 AND page_num = ?2", file_id, page_num);
  if (!r) return fail(r.error());
  auto refreshed = refresh_file_ocr_status(conn, file_id);
  if (!refreshed) return fail(refreshed.error());
  return {};
}

DbResult<std::int64_t> refresh_file_ocr_status(Connection& conn, std::int64_t file_id) {
  return conn.execute(
      "UPDATE files\n"
      "  SET scanned_pages = (SELECT COUNT(*) FROM ocr_queue WHERE file_id = ?1),\n"
      "      status = CASE WHEN EXISTS (SELECT 1 FROM ocr_queue WHERE file_id = ?1)\n"
      "                    THEN 'partial_ocr' ELSE 'indexed' END\n"
      "  WHERE id = ?1 AND status IN ('indexed', 'partial_ocr')",
      file_id);
}

std::pair<std::int64_t, std::int64_t> count_ocr_work(Connection& conn) {
  const std::int64_t queued = conn.query_int64("SELECT COUNT(*) FROM ocr_queue WHERE attempts < ?1",
                                               std::int64_t{kMaxOcrAttempts})
                                  .value_or(0);
  const std::int64_t ocr_pages = conn.query_int64(kOcrReadPagesSql).value_or(0);
  return {ocr_pages, queued};
}

}  // namespace vorn::db
