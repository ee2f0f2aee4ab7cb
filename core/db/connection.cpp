#include "core/db/connection.h"

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

#include "core/db/doc_info.h"
#include "core/db/migrate.h"
#include "core/db/paths.h"
#include "core/db/schema.h"
#include "core/log/log.h"
#include "core/unicode/unicode.h"

namespace vorn::db {
namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr char kWriterPragmas[] =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;"
    "PRAGMA foreign_keys = ON;"
    "PRAGMA busy_timeout = 5000;"
    "PRAGMA journal_size_limit = 67108864;"
    "PRAGMA cache_size = -32768;"
    "PRAGMA mmap_size = 134217728;"
    "PRAGMA temp_store = MEMORY;"
    "PRAGMA trusted_schema = OFF;";

constexpr char kReaderPragmas[] =
    "PRAGMA cache_size = -32768;"
    "PRAGMA mmap_size = 134217728;"
    "PRAGMA temp_store = MEMORY;"
    "PRAGMA query_only = ON;"
    "PRAGMA trusted_schema = OFF;";

// The path as SQLite should see it. This SQLite build reads "file:" names as URIs whatever the
// open flags say, so a relative name of that form is anchored to the current folder to keep it
// a plain file name (a URI could otherwise switch the mode or the VFS).
DbResult<std::string> sqlite_file_name(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  if (!unicode::is_valid_utf8(bytes)) return fail(DbError::of_kind(DbError::Kind::PathNotUnicode));
  if (bytes.find('\0') != std::string::npos) {
    return fail(DbError::of_kind(DbError::Kind::PathHasNul));
  }
  if (bytes.starts_with("file:")) return "./" + bytes;
  return bytes;
}

DbResult<Connection> open_file(const std::filesystem::path& path, int flags) {
  auto name = sqlite_file_name(path);
  if (!name) return fail(name.error());
  auto conn = Connection::open(*name, flags);
  if (!conn) return conn;
  conn->set_busy_timeout(kBusyTimeoutMs);
  return conn;
}

// Opens the writer and completes the schema. A connection that opened but failed afterwards is
// handed to `failed` rather than closed: closing it lets SQLite delete the "-wal" and "-shm"
// files, which must be moved aside with an unreadable database instead.
DbResult<Connection> open_writer(const std::filesystem::path& path, Connection& failed) {
  auto conn = open_file(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
  if (!conn) return conn;
  auto give_up = [&](DbError e) {
    failed = std::move(*conn);
    return fail(std::move(e));
  };
  // Read before anything is written: an index of a newer version is left exactly as it is,
  // since this version knows neither what its schema holds nor how it must be kept.
  auto version = read_schema_version(*conn);
  if (!version) return give_up(version.error());
  if (*version > kSchemaVersion) {
    DbError newer =
        DbError::of_kind(DbError::Kind::NewerSchema, "schema version " + std::to_string(*version) +
                                                         "; this version reads up to " +
                                                         std::to_string(kSchemaVersion));
    // What the user can do about it: the "-wal" and "-shm" files go too, or SQLite would replay
    // the newer index into the new one.
    newer.message += ". Use that newer VornPdf, or delete " + path_display_text(path) +
                     " with its -wal and -shm files to build the index again from your PDFs";
    return fail(std::move(newer));
  }
  if (auto r = conn->exec_batch(kWriterPragmas); !r) return give_up(r.error());
  auto had_fts = check_table_exists(*conn, "pages_fts");
  if (!had_fts) return give_up(had_fts.error());
  if (auto r = create_index_schema(*conn); !r) return give_up(r.error());
  if (!*had_fts && *version < kSchemaVersion) {
    auto r = conn->exec_batch("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    if (!r) return give_up(r.error());
  }
  if (auto r = retry_failed_info_reads(*conn); !r) return give_up(r.error());
  return conn;
}

std::string display(const std::filesystem::path& p) {
  std::string out;
  const std::string& s = p.native();
  for (std::size_t i = 0; i < s.size();) unicode::append_utf8(out, unicode::decode_utf8(s, i));
  return out;
}

}  // namespace

DbResult<Connection> open_index_db(const std::filesystem::path& path) {
  Connection failed;
  return open_writer(path, failed);
}

DbResult<Connection> open_index_db_or_reset(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  // Damage met while the file was in use, which opening it alone would not notice.
  const std::filesystem::path marker = damage_marker_path(path.native());
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(marker, ec))) {
    std::string reason;
    std::getline(std::ifstream(marker, std::ios::binary), reason);
    log::get("vornpdf::db")
        ->warn(
            "database found damaged while in use ({}); moving it aside and starting fresh "
            "path={}",
            reason, display(path));
    move_corrupt_db_aside(path);
    return open_index_db(path);
  }
  Connection failed;
  auto conn = open_writer(path, failed);
  if (conn) return conn;
  const DbError& e = conn.error();
  if (!e.is_sqlite_code(SQLITE_CORRUPT) && !e.is_sqlite_code(SQLITE_NOTADB)) return conn;
  log::get("vornpdf::db")
      ->warn("database unreadable ({}); moving it aside and starting fresh path={}", e.message,
             display(path));
  move_corrupt_db_aside(path);
  // Closed only now that its files are out of the way, and before the fresh file exists.
  failed = Connection();
  return open_index_db(path);
}

void move_corrupt_db_aside(const std::filesystem::path& path) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secs =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  const std::string suffix = ".corrupt-" + std::to_string(secs);
  for (const char* companion : {"", "-wal", "-shm"}) {
    std::filesystem::path from = path;
    from += companion;
    std::filesystem::path to = path;
    to += suffix + companion;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(from, ec))) continue;
    std::filesystem::rename(from, to, ec);
    if (!ec) continue;
    log::get("vornpdf::db")
        ->warn("could not move corrupt file aside: {} path={}", ec.message(), display(from));
    // A stale journal must not be replayed into the fresh database; the database file itself
    // is kept whatever happens.
    if (*companion != '\0') std::filesystem::remove(from, ec);
  }
  // The marker belongs to the file set aside.
  std::error_code ec;
  std::filesystem::remove(damage_marker_path(path.native()), ec);
}

DbResult<Connection> open_read_only_index_db(const std::filesystem::path& path,
                                             std::optional<std::function<void()>> on_damage) {
  auto conn = open_file(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!conn) return conn;
  if (on_damage) conn->watch_for_damage(std::move(*on_damage));
  if (auto r = conn->exec_batch(kReaderPragmas); !r) return fail(r.error());
  return conn;
}

}  // namespace vorn::db
