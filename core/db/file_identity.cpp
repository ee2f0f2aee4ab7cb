#include "core/db/file_identity.h"

#include "core/platform/path_key.h"

namespace vorn::db {
namespace {

// Kept beside `files` rather than in it, so that the table of rows stays as older indexes
// have it; the rows go with their file.
constexpr char kTable[] =
    "CREATE TABLE IF NOT EXISTS file_identity ("
    "file_id INTEGER PRIMARY KEY REFERENCES files(id) ON DELETE CASCADE, "
    "device INTEGER NOT NULL, inode INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS file_identity_by_inode ON file_identity(inode, device)";

}  // namespace

DbResult<void> remember_file_identity(Connection& conn, const platform::PathKey& file,
                                      const std::optional<platform::FileIdentity>& identity) {
  if (auto r = conn.exec_batch(kTable); !r) return r;
  if (!identity) {
    auto r = conn.execute(
        "DELETE FROM file_identity WHERE file_id = (SELECT id FROM files WHERE path_key = ?1)",
        file.key);
    if (!r) return fail(r.error());
    return {};
  }
  // SQLite integers are signed: the bits of the unsigned numbers are kept as they are.
  auto r = conn.execute(
      "INSERT OR REPLACE INTO file_identity(file_id, device, inode) "
      "SELECT id, ?2, ?3 FROM files WHERE path_key = ?1",
      file.key, static_cast<std::int64_t>(identity->device),
      static_cast<std::int64_t>(identity->inode));
  if (!r) return fail(r.error());
  return {};
}

DbResult<std::optional<FileRow>> find_file_row_by_identity(Connection& conn,
                                                           const platform::FileIdentity& identity) {
  if (auto r = conn.exec_batch(kTable); !r) return fail(r.error());
  auto stmt = conn.prepare(
      "SELECT f.id, f.display_path, f.mtime_secs, f.size_bytes, f.status, f.path_raw, "
      "f.extract_version FROM file_identity i JOIN files f ON f.id = i.file_id "
      "WHERE i.inode = ?1 AND i.device = ?2 LIMIT 2");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(static_cast<std::int64_t>(identity.inode),
                              static_cast<std::int64_t>(identity.device));
      !b) {
    return fail(b.error());
  }
  std::optional<FileRow> found;
  for (int seen = 0;; ++seen) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    // Two rows of one file: an identity that cannot tell them apart tells nothing.
    if (seen > 0) return std::optional<FileRow>{};
    auto file = read_file_row(*stmt);
    if (!file) return fail(file.error());
    found = std::move(*file);
  }
  return found;
}

DbResult<std::unordered_map<std::int64_t, platform::FileIdentity>> read_file_identities(
    Connection& conn, const std::vector<std::int64_t>& file_ids) {
  std::unordered_map<std::int64_t, platform::FileIdentity> out;
  if (file_ids.empty()) return out;
  if (auto r = conn.exec_batch(kTable); !r) return fail(r.error());
  auto stmt = conn.prepare("SELECT device, inode FROM file_identity WHERE file_id = ?1");
  if (!stmt) return fail(stmt.error());
  for (auto id : file_ids) {
    stmt->reset();
    if (auto b = stmt->bind_all(id); !b) return fail(b.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) continue;
    auto device = stmt->get_int64(0);
    auto inode = stmt->get_int64(1);
    if (!device || !inode) continue;
    out.emplace(id, platform::FileIdentity{static_cast<std::uint64_t>(*device),
                                           static_cast<std::uint64_t>(*inode)});
  }
  return out;
}

}  // namespace vorn::db
