#include "core/db/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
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

namespace fs = std::filesystem;

constexpr const char* kCompanions[] = {"-wal", "-shm"};

fs::path with_suffix(const fs::path& path, std::string_view suffix) {
  fs::path out = path;
  out += std::string(suffix);
  return out;
}

// The first bytes of `file`; fewer when it is shorter, nothing when it cannot be read.
std::optional<std::string> read_prefix(const fs::path& file, std::size_t n) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::uint32_t read_u32(const std::string& bytes, bool big_endian) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[big_endian ? i : 3 - i]);
    v = (v << 8) | byte;
  }
  return v;
}

// Whether `file` can be SQLite's own write-ahead log or its index. Both begin with their
// format's number (the log's in big-endian order, the index's in the machine's own); an empty
// one is what SQLite leaves after a truncating checkpoint or a crash before the first write.
bool is_sqlite_companion(const fs::path& file, bool wal) {
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() != fs::file_type::regular) return false;
  const auto size = fs::file_size(file, ec);
  if (ec) return false;
  if (size == 0) return true;
  const auto head = read_prefix(file, 4);
  if (!head || head->size() < 4) return false;
  if (wal) {
    const std::uint32_t magic = read_u32(*head, true);
    return magic == 0x377f0682 || magic == 0x377f0683;
  }
  constexpr std::uint32_t kWalIndexVersion = 3007000;
  return read_u32(*head, std::endian::native == std::endian::big) == kWalIndexVersion;
}

DbError unreadable(const fs::path& path, const std::error_code& ec) {
  return DbError::of_kind(DbError::Kind::FileUnreadable, path.string() + ": " + ec.message());
}

// Whether the schema is another program's: anything at all without the index's full-text table,
// which every version of the index has had, or with a `files` table that lacks the index's own
// columns (another program's, to which an earlier version went on to add the index's other
// tables). An empty database is the index's to fill.
DbResult<bool> holds_foreign_schema(Connection& conn) {
  auto objects = conn.query_int64("SELECT COUNT(*) FROM sqlite_master");
  if (!objects) return fail(objects.error());
  if (*objects == 0) return false;
  auto own = conn.query_int64(
      "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'pages_fts') "
      "AND (NOT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'files') OR "
      "(SELECT COUNT(*) FROM pragma_table_info('files') WHERE name IN ('path_key', 'mtime_secs', "
      "'size_bytes', 'status')) = 4)");
  if (!own) return fail(own.error());
  return *own == 0;
}

// Opens the writer and completes the schema. A connection that opened but failed afterwards is
// handed to `failed` rather than closed: closing it lets SQLite delete the "-wal" and "-shm"
// files, which must be moved aside with an unreadable database instead.
DbResult<Connection> open_writer(const std::filesystem::path& path, Connection& failed) {
  // A link is never followed: the index would be written into whatever it points at.
  auto conn = open_file(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                  SQLITE_OPEN_NOFOLLOW);
  if (!conn) return conn;
  auto give_up = [&](DbError e) {
    failed = std::move(*conn);
    return fail(std::move(e));
  };
  // Read before anything is written: another program's database is never touched, and an index
  // of a newer version is left exactly as it is, since this version knows neither what its
  // schema holds nor how it must be kept.
  auto foreign = holds_foreign_schema(*conn);
  if (!foreign) return give_up(foreign.error());
  if (*foreign) return give_up(DbError::of_kind(DbError::Kind::NotAnIndex));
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

DbResult<ForeignIndexFiles> find_foreign_index_files(const fs::path& path) {
  ForeignIndexFiles found;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec && status.type() != fs::file_type::not_found) return fail(unreadable(path, ec));
  std::vector<std::string> own_companions;
  for (const char* companion : kCompanions) {
    const fs::path file = with_suffix(path, companion);
    std::error_code companion_ec;
    const auto type = fs::symlink_status(file, companion_ec).type();
    if (type == fs::file_type::not_found) continue;
    if (companion_ec || !is_sqlite_companion(file, companion == std::string_view("-wal"))) {
      found.companions.push_back(companion);
    } else {
      own_companions.push_back(companion);
    }
  }
  // A journal beside no database would be replayed into the fresh one.
  const auto stray_companions = [&] {
    found.companions.insert(found.companions.end(), own_companions.begin(), own_companions.end());
  };
  switch (status.type()) {
    case fs::file_type::not_found:
      stray_companions();
      return found;
    case fs::file_type::symlink:
      found.database = "a link to another file";
      return found;
    case fs::file_type::regular:
      break;
    default:
      found.database = "not a file";
      return found;
  }
  const auto size = fs::file_size(path, ec);
  if (ec) return fail(unreadable(path, ec));
  if (size == 0) {
    stray_companions();
    return found;
  }
  constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};
  const auto head = read_prefix(path, kSqliteHeader.size());
  if (!head) return fail(unreadable(path, std::make_error_code(std::errc::io_error)));
  if (*head != kSqliteHeader) {
    found.database = "not a database";
    return found;
  }
  // Looking into the database is left until its companions are known to be its own.
  if (!found.companions.empty()) return found;
  auto conn = open_read_only_index_db(path);
  if (!conn) return fail(conn.error());
  auto foreign = holds_foreign_schema(*conn);
  if (!foreign) return fail(foreign.error());
  if (*foreign) found.database = "another program's database";
  return found;
}

namespace {

void note_set_aside(std::optional<IndexSetAside>* set_aside, std::string reason, fs::path kept_as) {
  if (set_aside) *set_aside = IndexSetAside{std::move(reason), std::move(kept_as)};
}

std::string unix_seconds_suffix() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secs =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
  return ".corrupt-" + std::to_string(secs);
}

// Moves one file aside; a companion that cannot be moved is deleted, since a stale journal must
// not be replayed into the fresh database. The database file itself is kept whatever happens.
bool move_file_aside(const fs::path& path, const std::string& suffix, const char* companion) {
  const fs::path from = with_suffix(path, companion);
  const fs::path to = with_suffix(path, suffix + companion);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) return false;
  fs::rename(from, to, ec);
  if (!ec) return true;
  log::get("vornpdf::db")
      ->warn("could not move corrupt file aside: {} path={}", ec.message(), display(from));
  if (*companion != '\0') fs::remove(from, ec);
  return false;
}

}  // namespace

DbResult<Connection> open_index_db_or_reset(const fs::path& path,
                                            std::optional<IndexSetAside>* set_aside) {
  std::error_code ec;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
  auto logger = log::get("vornpdf::db");
  // Damage met while the file was in use, which opening it alone would not notice.
  const fs::path marker = damage_marker_path(path.native());
  if (fs::is_regular_file(fs::symlink_status(marker, ec))) {
    std::string reason;
    std::getline(std::ifstream(marker, std::ios::binary), reason);
    logger->warn(
        "database found damaged while in use ({}); moving it aside and starting fresh path={}",
        reason, display(path));
    note_set_aside(set_aside, "found damaged", move_corrupt_db_aside(path));
    return open_index_db(path);
  }
  auto foreign = find_foreign_index_files(path);
  if (foreign && !foreign->database.empty()) {
    logger->warn(
        "index file is not VornPdf's own ({}); setting it aside and starting fresh path={}",
        foreign->database, display(path));
    note_set_aside(set_aside, foreign->database, move_corrupt_db_aside(path));
    return open_index_db(path);
  }
  if (foreign && !foreign->companions.empty()) {
    const std::string suffix = unix_seconds_suffix();
    for (const std::string& companion : foreign->companions) {
      logger->warn("index companion file is not SQLite's own; setting it aside path={}",
                   display(with_suffix(path, companion)));
      move_file_aside(path, suffix, companion.c_str());
    }
    note_set_aside(set_aside, "journal files beside it that were not its own", {});
  }
  Connection failed;
  DbResult<Connection> conn = foreign ? open_writer(path, failed) : fail(foreign.error());
  if (conn) return conn;
  const DbError& e = conn.error();
  std::string reason;
  if (e.kind == DbError::Kind::NotAnIndex) {
    // It became another program's database after it was looked at.
    reason = "another program's database";
    logger->warn(
        "index file is not VornPdf's own ({}); setting it aside and starting fresh path={}", reason,
        display(path));
  } else if (e.is_sqlite_code(SQLITE_CORRUPT) || e.is_sqlite_code(SQLITE_NOTADB)) {
    reason = "unreadable";
    logger->warn("database unreadable ({}); moving it aside and starting fresh path={}", e.message,
                 display(path));
  } else {
    return conn;
  }
  note_set_aside(set_aside, std::move(reason), move_corrupt_db_aside(path));
  // Closed only now that its files are out of the way, and before the fresh file exists.
  failed = Connection();
  return open_index_db(path);
}

fs::path move_corrupt_db_aside(const fs::path& path) {
  const std::string suffix = unix_seconds_suffix();
  fs::path kept_as;
  if (move_file_aside(path, suffix, "")) kept_as = with_suffix(path, suffix);
  for (const char* companion : kCompanions) move_file_aside(path, suffix, companion);
  // The marker belongs to the file set aside.
  std::error_code ec;
  fs::remove(damage_marker_path(path.native()), ec);
  return kept_as;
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
