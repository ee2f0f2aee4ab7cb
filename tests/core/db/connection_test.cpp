#include "core/db/connection.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/db/migrate.h"
#include "core/db/schema.h"
#include "tests/core/db/db_fixture.h"

namespace vorn::db {
namespace {

using testing::must;
using testing::TempDir;

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

std::vector<std::string> column_names(Connection& conn, const std::string& table) {
  auto stmt = must(conn.prepare("SELECT name FROM pragma_table_info('" + table + "')"));
  std::vector<std::string> names;
  while (must(stmt.step())) names.push_back(must(stmt.get_text(0)));
  return names;
}

TEST(OpenIndexDb, CreatesFolderSchemaAndStampsCurrentVersion) {
  TempDir dir;
  const auto path = dir.path() / "a" / "b" / "index_v2.db";
  Connection conn = must(open_index_db_or_reset(path));
  EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
  EXPECT_EQ(must(conn.query_int64("PRAGMA foreign_keys")), 1);
  auto mode = must(conn.prepare("PRAGMA journal_mode"));
  ASSERT_TRUE(must(mode.step()));
  EXPECT_EQ(must(mode.get_text(0)), "wal");

  const std::vector<std::string> files_tail = {
      "content_hash", "author", "created_secs", "info_read", "english", "title", "ocr_version"};
  auto files = column_names(conn, "files");
  ASSERT_EQ(files.size(), 21u);
  EXPECT_EQ(std::vector<std::string>(files.end() - 7, files.end()), files_tail);
  EXPECT_EQ(column_names(conn, "pages_fts"),
            (std::vector<std::string>{"body", "context", "chrome", "file_name", "tags", "figure"}));

  auto idx = must(
      conn.prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"));
  std::set<std::string> indexes;
  while (must(idx.step())) indexes.insert(must(idx.get_text(0)));
  EXPECT_EQ(indexes.size(), 13u);
  EXPECT_TRUE(must(check_table_exists(conn, "idx_files_size")));
  EXPECT_TRUE(must(check_table_exists(conn, "pages_fts")));
  EXPECT_FALSE(must(check_table_exists(conn, "no_such_thing")));
  EXPECT_TRUE(must(check_fts_context_column(conn)));
  EXPECT_TRUE(must(check_fts_figure_column(conn)));

  // The schema step is idempotent: a second run adds nothing.
  must(create_index_schema(conn));
  EXPECT_TRUE(must(add_missing_columns(conn, "files", {{"title", "TEXT"}})).empty());
}

// The ".corrupt-<seconds>" file next to `path`, or "" when there is none.
std::string find_corrupt_copy(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("index_v2.db.corrupt-") && !name.ends_with("-wal") &&
        !name.ends_with("-shm")) {
      return name;
    }
  }
  return {};
}

TEST(OpenIndexDb, RandomBytesFileIsMovedAsideWithItsCompanions) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  write_file(path, std::string(8192, '\x5a'));

  auto plain = open_index_db(path);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().code, SQLITE_NOTADB);

  write_file(dir.path() / "index_v2.db-wal", "wal");
  write_file(dir.path() / "index_v2.db-shm", "shm");
  Connection conn = must(open_index_db_or_reset(path));
  EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
  const std::string copy = find_corrupt_copy(dir.path());
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(std::filesystem::file_size(dir.path() / copy), 8192u);
  EXPECT_EQ(std::filesystem::file_size(dir.path() / (copy + "-wal")), 3u);
  // SQLite maps the shared-memory file while it tries the database; only its place matters.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / (copy + "-shm")));
}

TEST(MoveCorruptDbAside, MovesTheFileAndItsCompanionsUnderOneSuffix) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  write_file(path, "db");
  write_file(dir.path() / "index_v2.db-wal", "wal");
  write_file(dir.path() / "index_v2.db-shm", "shm");
  move_corrupt_db_aside(path);
  const std::string base = find_corrupt_copy(dir.path());
  ASSERT_FALSE(base.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / (base + "-wal")));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / (base + "-shm")));

  // A missing database and missing companions are skipped quietly.
  move_corrupt_db_aside(dir.path() / "absent.db");
}

TEST(MoveCorruptDbAside, CompanionThatCannotBeMovedIsDeleted) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  write_file(path, "db");
  write_file(dir.path() / "index_v2.db-wal", "wal");
  // Renaming a file onto a non-empty folder fails; the stale journal must not survive.
  const auto before = std::chrono::system_clock::now();
  for (int s = 0; s < 3; ++s) {
    const auto secs =
        std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count() + s;
    const auto blocker = dir.path() / ("index_v2.db.corrupt-" + std::to_string(secs) + "-wal");
    std::filesystem::create_directories(blocker / "x");
  }
  move_corrupt_db_aside(path);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "index_v2.db-wal"));
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OpenIndexDb, OlderFileGetsMissingColumnsButKeepsItsVersion) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  {
    Connection old =
        must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    must(old.exec_batch(
        "CREATE TABLE files (id INTEGER PRIMARY KEY, path_key TEXT UNIQUE NOT NULL, display_path "
        "TEXT NOT NULL, file_name TEXT NOT NULL, mtime_secs INTEGER NOT NULL, size_bytes INTEGER "
        "NOT NULL, page_count INTEGER NOT NULL DEFAULT 0, scanned_pages INTEGER NOT NULL DEFAULT "
        "0, status TEXT NOT NULL, error_msg TEXT);"
        "CREATE VIRTUAL TABLE pages_fts USING fts5(body, file_name);"
        "CREATE TABLE ocr_queue (file_id INTEGER NOT NULL, page_num INTEGER NOT NULL, priority "
        "INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (file_id, page_num));"
        "INSERT INTO files VALUES (1, '/a.pdf', '/a.pdf', 'a.pdf', 1, 4242, 2, 1, 'partial_ocr', "
        "NULL);"
        "INSERT INTO ocr_queue VALUES (1, 2, 0);"
        "PRAGMA user_version = 3;"));
  }
  Connection conn = must(open_index_db(path));
  EXPECT_EQ(must(read_schema_version(conn)), 3);
  EXPECT_EQ(must(conn.query_int64("SELECT size_bytes FROM ocr_queue")), 4242);
  EXPECT_EQ(must(conn.query_int64("SELECT info_read FROM files")), 0);
  EXPECT_FALSE(must(check_fts_context_column(conn)));
  EXPECT_FALSE(must(check_fts_figure_column(conn)));
  EXPECT_TRUE(must(check_table_exists(conn, "idx_ocr_queue_next")));
}

TEST(OpenIndexDb, EmptyVersionZeroFileIsStampedCurrent) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  {
    Connection old =
        must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    must(old.exec_batch("PRAGMA user_version = 0"));
  }
  Connection conn = must(open_index_db(path));
  EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
}

// An index stamped by a newer version is neither written, upgraded, nor set aside.
TEST(OpenIndexDb, NewerVersionIsRefusedAndLeftAsItIs) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  {
    Connection conn = must(open_index_db(path));
    must(conn.exec_batch(
        "INSERT INTO files (path_key, display_path, file_name, mtime_secs, size_bytes, status) "
        "VALUES ('/a.pdf', '/a.pdf', 'a.pdf', 1, 2, 'indexed');"
        "PRAGMA journal_mode = DELETE; PRAGMA user_version = " +
        std::to_string(kSchemaVersion + 1) + ";"));
  }
  const auto read_bytes = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read_bytes();
  using Open = DbResult<Connection> (*)(const std::filesystem::path&);
  const Open opens[] = {&open_index_db,
                        [](const std::filesystem::path& p) { return open_index_db_or_reset(p); }};
  for (const Open open : opens) {
    auto conn = open(path);
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().kind, DbError::Kind::NewerSchema);
    EXPECT_NE(conn.error().message.find("made by a newer VornPdf"), std::string::npos)
        << conn.error().message;
  }
  EXPECT_EQ(read_bytes(), before);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::set<std::string>{"index_v2.db"});
}

// Damage inside a file that opened fine shows only when a read reaches it: a watched connection
// leaves the marker then, and the next open sets the file aside and starts an empty index. The
// damage here lies in the full-text index alone, which opening the file never reads, so the next
// open has nothing but the marker to go by. SQLite reports a broken page of the term lookup as
// plain damage, and full-text records that no longer decode with the full-text module's own
// extended code: both count.
TEST(OpenIndexDb, DamageMetWhileInUseSetsTheFileAsideAtTheNextOpen) {
  struct Case {
    const char* where;
    bool in_records;  // the full-text records garbled, or a whole page of its term lookup
    int extended_code;
  };
  const Case cases[] = {
      {"a page of the full-text term lookup", false, SQLITE_CORRUPT},
      {"the full-text records", true, SQLITE_CORRUPT_VTAB},
  };
  const std::string search = "SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'voltage'";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    TempDir dir;
    const auto path = dir.path() / "index_v2.db";
    std::mt19937 random(48);
    std::int64_t lookup_page = 0;
    std::int64_t page_size = 0;
    {
      Connection conn = must(open_index_db(path));
      must(conn.exec_batch(
          "INSERT INTO files (path_key, display_path, file_name, mtime_secs, size_bytes, status) "
          "VALUES ('/docs/a.pdf', '/docs/a.pdf', 'a.pdf', 1, 2, 'indexed');"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
          "INSERT INTO pages_fts (rowid, body) SELECT i, 'voltage of page ' || i FROM n;"));
      lookup_page =
          must(conn.query_int64("SELECT rootpage FROM sqlite_master WHERE name = 'pages_fts_idx'"));
      page_size = must(conn.query_int64("PRAGMA page_size"));
      if (c.in_records) {
        // Every leaf of the term list: the rows below 11 hold the totals and the structure.
        Bytes noise(1000);
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        EXPECT_GT(
            must(conn.execute("UPDATE pages_fts_data SET block = ?1 WHERE id > 10", blob(noise))),
            0);
      }
      must(conn.exec_batch("PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    if (!c.in_records) {
      ASSERT_GT(lookup_page, 1);
      ASSERT_LE(static_cast<std::uintmax_t>(lookup_page * page_size),
                std::filesystem::file_size(path));
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(static_cast<std::streamoff>((lookup_page - 1) * page_size));
      std::string noise(static_cast<std::size_t>(page_size), '\0');
      for (char& b : noise) b = static_cast<char>(random());
      file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    const auto size = std::filesystem::file_size(path);
    const std::string marker = damage_marker_path(path.native());
    {
      // An unwatched connection leaves nothing behind.
      Connection plain = must(open_read_only_index_db(path));
      EXPECT_FALSE(plain.query_int64(search));
      EXPECT_FALSE(std::filesystem::exists(marker));
    }
    {
      Connection conn = must(open_read_only_index_db(path));
      int reported = 0;
      conn.watch_for_damage([&] { ++reported; });
      // The rest of the file reads as it should.
      EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM files")), 1);
      EXPECT_EQ(reported, 0);
      auto read = conn.query_int64(search);
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error().extended_code, c.extended_code) << read.error().message;
      EXPECT_TRUE(read.error().is_sqlite_code(SQLITE_CORRUPT)) << read.error().message;
      EXPECT_EQ(reported, 1);
      EXPECT_TRUE(std::filesystem::exists(marker));
      // Met again: noted once.
      EXPECT_FALSE(conn.query_int64(search));
      EXPECT_EQ(reported, 1);
    }
    Connection fresh = must(open_index_db_or_reset(path));
    EXPECT_EQ(must(fresh.query_int64("SELECT COUNT(*) FROM files")), 0);
    EXPECT_EQ(fresh.query_int64(search).value_or(-1), 0);
    EXPECT_FALSE(std::filesystem::exists(marker));
    bool set_aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("index_v2.db.corrupt-") && name.find('-', 20) == std::string::npos) {
        set_aside = std::filesystem::file_size(entry.path()) == size;
      }
    }
    EXPECT_TRUE(set_aside);
  }
}

TEST(OpenIndexDb, LockedFileFailsBusyAndStaysInPlace) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  Connection holder =
      must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  must(holder.exec_batch("CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);"));
  auto conn = open_index_db_or_reset(path);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().code, SQLITE_BUSY);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
  }
}

TEST(OpenIndexDb, RejectsNonUnicodeAndNulPaths) {
  TempDir dir;
  auto bad = open_index_db(dir.path() / std::string("bad\xff.db"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, DbError::Kind::PathNotUnicode);
  auto nul = open_index_db(dir.path() / std::string("a\0b.db", 6));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind, DbError::Kind::PathHasNul);
}

TEST(OpenIndexDb, FileColonNameIsAPlainFileNotAUri) {
  TempDir dir;
  const auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  { Connection conn = must(open_index_db("file:x.db?mode=memory")); }
  std::filesystem::current_path(old_cwd);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "file:x.db?mode=memory"));
}

TEST(OpenReadOnlyIndexDb, NeverCreatesAndNeverWrites) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  EXPECT_FALSE(open_read_only_index_db(path));
  EXPECT_FALSE(std::filesystem::exists(path));

  Connection writer = must(open_index_db(path));
  Connection reader = must(open_read_only_index_db(path));
  EXPECT_EQ(must(reader.query_int64("SELECT COUNT(*) FROM files")), 0);
  EXPECT_FALSE(reader.execute("DELETE FROM files"));
}

}  // namespace
}  // namespace vorn::db

namespace vorn::db {
namespace {

TEST(InterruptHandle, StopsARunningQueryAndOutlivesItsConnection) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  Connection writer = must(open_index_db(path));
  auto reader = std::make_unique<Connection>(must(open_read_only_index_db(path)));
  InterruptHandle handle = reader->interrupt_handle();

  std::atomic<bool> finished = false;
  std::thread runner([&] {
    auto stmt = must(reader->prepare(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n"));
    auto r = stmt.step();
    EXPECT_FALSE(r);
    if (!r) {
      EXPECT_EQ(r.error().code, SQLITE_INTERRUPT);
    }
    finished = true;
  });
  // An interrupt that arrives before the query steps is lost, so keep asking until it stops.
  while (!finished) {
    handle.interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  runner.join();
  reader.reset();
  handle.interrupt();  // the connection is gone: nothing happens
}

}  // namespace
}  // namespace vorn::db

namespace vorn::db {
namespace {

// A transaction begun inside another one keeps or drops only its own writes, and they last only
// as long as the enclosing transaction does: a batch of files keeps each file whole.
TEST(Transaction, OneBegunInsideAnotherIsAPartOfIt) {
  struct Case {
    const char* what;
    bool commit_inner;
    bool commit_outer;
    std::vector<std::string> kept;
  };
  const std::vector<Case> cases = {
      {"both committed", true, true, {"inner", "outer"}},
      {"the inner one dropped", false, true, {"outer"}},
      {"the outer one dropped takes the inner one with it", true, false, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Connection conn = must(open_index_db_or_reset(dir.path() / "index_v2.db"));
    ASSERT_TRUE(conn.exec_batch("CREATE TABLE t(v TEXT)"));
    {
      auto outer = must(Transaction::begin_immediate(conn));
      ASSERT_TRUE(conn.execute("INSERT INTO t VALUES ('outer')"));
      {
        auto inner = must(Transaction::begin(conn));
        ASSERT_TRUE(conn.execute("INSERT INTO t VALUES ('inner')"));
        if (c.commit_inner) ASSERT_TRUE(inner.commit()) << c.what;
      }
      EXPECT_TRUE(conn.in_transaction()) << c.what;
      if (c.commit_outer) ASSERT_TRUE(outer.commit()) << c.what;
    }
    EXPECT_FALSE(conn.in_transaction()) << c.what;
    auto stmt = must(conn.prepare("SELECT v FROM t ORDER BY v"));
    std::vector<std::string> kept;
    while (must(stmt.step())) kept.push_back(must(stmt.get_text(0)));
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

TEST(StatementRow, ColumnsAreReadInOrderAndTheFirstUnreadableOneIsTheError) {
  auto conn = must(Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  auto stmt = must(conn.prepare("SELECT 7, 'text', NULL, x'0102', 2.5, NULL"));
  ASSERT_TRUE(must(stmt.step()));
  const auto row = must(stmt.get_row<std::int64_t, std::string, std::optional<std::string>,
                                     std::optional<Bytes>, double, std::optional<std::int64_t>>());
  EXPECT_EQ(row,
            std::make_tuple(std::int64_t{7}, std::string("text"), std::optional<std::string>(),
                            std::optional<Bytes>(Bytes{1, 2}), 2.5, std::optional<std::int64_t>()));

  // Columns 1 and 2 hold no integers: the error names column 1.
  auto bad = stmt.get_row<std::int64_t, std::int64_t, std::int64_t>();
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, DbError::Kind::WrongType);
  EXPECT_EQ(bad.error().message, stmt.get_int64(1).error().message);
}

TEST(QueryRow, ReadsTheFirstRowAndFailsWithoutOneOrOnAColumnOfAnotherType) {
  auto conn = must(Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  ASSERT_TRUE(
      conn.exec_batch("CREATE TABLE t(n INTEGER, s TEXT);"
                      "INSERT INTO t VALUES (1, 'a'), (2, NULL), (3, 'c');"));
  EXPECT_EQ(must(conn.query_row<std::int64_t, std::optional<std::string>>(
                "SELECT n, s FROM t WHERE n >= ?1 ORDER BY n", 2)),
            (std::tuple<std::int64_t, std::optional<std::string>>{2, std::nullopt}));
  EXPECT_EQ(must(conn.query_int64_pair("SELECT COUNT(*), SUM(n) FROM t WHERE n > ?1", 1)),
            (std::pair<std::int64_t, std::int64_t>{2, 5}));
  EXPECT_EQ(must(conn.query_int64("SELECT MAX(n) FROM t")), 3);

  const struct {
    const char* sql;
    DbError::Kind kind;
  } failures[] = {
      {"SELECT COUNT(*), n FROM t WHERE n > 9 GROUP BY n", DbError::Kind::NoRow},
      {"SELECT n, s FROM t ORDER BY n", DbError::Kind::WrongType},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.sql);
    const auto pair = conn.query_int64_pair(f.sql);
    ASSERT_FALSE(pair);
    EXPECT_EQ(pair.error().kind, f.kind);
  }
}

TEST(ForEachRow, VisitsEveryRowInOrderAndStopsAtTheFirstError) {
  auto conn = must(Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  ASSERT_TRUE(
      conn.exec_batch("CREATE TABLE t(n INTEGER, s TEXT);"
                      "INSERT INTO t VALUES (1, 'a'), (2, NULL), (3, 'c');"));
  const std::string sql = "SELECT n, s FROM t WHERE n >= ?1 ORDER BY n";

  std::vector<std::pair<std::int64_t, std::optional<std::string>>> typed;
  const auto walked = conn.for_each_row<std::int64_t, std::optional<std::string>>(
      sql, [&](std::int64_t n, std::optional<std::string> s) { typed.emplace_back(n, s); }, 2);
  ASSERT_TRUE(walked);
  EXPECT_EQ(typed, (decltype(typed){{2, std::nullopt}, {3, "c"}}));

  // A column that does not read as asked ends the walk with its error, after the rows before it.
  std::vector<std::int64_t> seen;
  auto wrong = conn.for_each_row<std::int64_t, std::string>(
      sql, [&](std::int64_t n, const std::string&) { seen.push_back(n); }, 1);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind, DbError::Kind::WrongType);
  EXPECT_EQ(seen, std::vector<std::int64_t>{1});

  // The visitor's own error ends the walk too; the statement form sees the row as it is.
  auto stmt = must(conn.prepare("SELECT n FROM t ORDER BY n"));
  seen.clear();
  auto stopped = for_each_row(stmt, [&](const Statement& row) -> DbResult<void> {
    seen.push_back(must(row.get_int64(0)));
    if (seen.size() == 2) return fail(DbError::of_kind(DbError::Kind::NoRow, "stop"));
    return {};
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, DbError::Kind::NoRow);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));

  // A bind count that does not match the statement is reported before any row.
  EXPECT_EQ(conn.for_each_row(sql, [](const Statement&) {}).error().kind,
            DbError::Kind::WrongParamCount);
}

TEST(StatementBind, AnEmptyTextIsEmptyNotNullWhateverItsPointer) {
  auto conn = must(Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  auto stmt = must(conn.prepare("SELECT ?1 IS NULL, length(?1)"));
  for (const std::string_view text :
       {std::string_view(), std::string_view(""), std::string_view("ab")}) {
    stmt.reset();
    ASSERT_TRUE(stmt.bind_all(text));
    ASSERT_TRUE(must(stmt.step()));
    EXPECT_EQ(must(stmt.get_int64(0)), 0) << text;
    EXPECT_EQ(must(stmt.get_int64(1)), static_cast<std::int64_t>(text.size())) << text;
  }
}

}  // namespace
}  // namespace vorn::db

namespace vorn::db {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A database of another program, closed with nothing beside it.
void make_foreign_db(const fs::path& path, const std::string& script) {
  Connection conn =
      must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  must(conn.exec_batch(script));
}

// The names in `dir` that begin with "index_v2.db.corrupt-", each with what it is: "link" to
// its target, or "file".
std::map<std::string, std::string> set_aside_names(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("index_v2.db.corrupt-")) continue;
    const auto digits_end = name.find_first_not_of("0123456789", 20);
    const std::string tail = digits_end == std::string::npos ? "" : name.substr(digits_end);
    out["index_v2.db.corrupt-N" + tail] = fs::is_symlink(entry.symlink_status())
                                              ? "link " + fs::read_symlink(entry.path()).string()
                                              : "file";
  }
  return out;
}

// What is not this program's index is never written into: a link at the index path (to
// another program's database, to a file of the user, to an index elsewhere, or to nothing) or a
// database of another program is set aside itself, never its target, and a fresh index opens.
TEST(OpenIndexDbOrReset, SetsAsideWhatIsNotItsOwnIndexAndNeverWritesIntoIt) {
  struct Case {
    const char* what;
    // Lays out the files in `home` (the user's) and at `index`; returns the target of a link
    // made at the index path, or "" when the case puts something else there.
    std::function<fs::path(const fs::path& home, const fs::path& index)> make;
    std::string reason;
    std::map<std::string, std::string> set_aside;  // beside the index afterwards
  };
  const auto budget = [](const fs::path& home, const fs::path&) {
    make_foreign_db(home / "budget.db",
                    "CREATE TABLE money (day TEXT, amount REAL);"
                    "INSERT INTO money VALUES ('2026-12-01', 12.5);");
    return home / "budget.db";
  };
  const auto photos = [](const fs::path& home, const fs::path&) {
    make_foreign_db(home / "photos.db",
                    "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT, note TEXT);"
                    "INSERT INTO files (path, note) VALUES ('/p/1.jpg', 'beach');");
    return home / "photos.db";
  };
  const std::vector<Case> cases = {
      {"a link to another program's database", budget, "a link to another file", {}},
      {"a link to another program's database with a files table",
       photos,
       "a link to another file",
       {}},
      {"a link to an index elsewhere",
       [](const fs::path& home, const fs::path&) {
         { Connection elsewhere = must(open_index_db(home / "other-index.db")); }
         return home / "other-index.db";
       },
       "a link to another file",
       {}},
      {"a link to a document",
       [](const fs::path& home, const fs::path&) {
         std::ofstream(home / "notes.txt") << "my notes";
         return home / "notes.txt";
       },
       "a link to another file",
       {}},
      {"a link to nothing",
       [](const fs::path& home, const fs::path&) { return home / "gone.db"; },
       "a link to another file",
       {}},
      {"another program's database in its place",
       [&](const fs::path& home, const fs::path& index) {
         photos(home, index);
         fs::copy_file(home / "photos.db", index);
         return fs::path();
       },
       "another program's database",
       {{"index_v2.db.corrupt-N", "file"}}},
      {"another program's database an earlier version added its tables to",
       [&](const fs::path& home, const fs::path& index) {
         photos(home, index);
         fs::copy_file(home / "photos.db", index);
         Connection conn =
             must(Connection::open(index.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
         EXPECT_FALSE(create_index_schema(conn));  // "no such column: size_bytes"
         EXPECT_TRUE(must(check_table_exists(conn, "pages_meta")));
         return fs::path();
       },
       "another program's database",
       {{"index_v2.db.corrupt-N", "file"}}},
      {"another program's database that says it is of a newer version",
       [&](const fs::path&, const fs::path& index) {
         make_foreign_db(index, "CREATE TABLE money (amount REAL); PRAGMA user_version = 40;");
         return fs::path();
       },
       "another program's database",
       {{"index_v2.db.corrupt-N", "file"}}},
      {"a folder in its place",
       [](const fs::path&, const fs::path& index) {
         fs::create_directories(index / "inside");
         return fs::path();
       },
       "not a file",
       {{"index_v2.db.corrupt-N", "file"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path home = dir.path() / "home";
    const fs::path data = dir.path() / "data";
    fs::create_directories(home);
    fs::create_directories(data);
    const fs::path index = data / "index_v2.db";
    const fs::path target = c.make(home, index);
    auto expected = c.set_aside;
    if (!target.empty()) {
      fs::create_symlink(target, index);
      expected = {{"index_v2.db.corrupt-N", "link " + target.string()}};
    }
    std::map<fs::path, std::string> before;
    for (const auto& entry : fs::directory_iterator(home)) {
      before[entry.path()] = read_all(entry.path());
    }

    std::optional<IndexSetAside> set_aside;
    Connection conn = must(open_index_db_or_reset(index, &set_aside));
    EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
    EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM files")), 0);
    conn = Connection();

    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(index)));
    EXPECT_EQ(set_aside_names(data), expected);
    ASSERT_TRUE(set_aside);
    EXPECT_EQ(set_aside->reason, c.reason);
    EXPECT_EQ(set_aside->kept_as.parent_path(), data);
    EXPECT_TRUE(set_aside->kept_as.filename().string().starts_with("index_v2.db.corrupt-"));
    // The user's files are as they were, with nothing new beside them.
    std::map<fs::path, std::string> after;
    for (const auto& entry : fs::directory_iterator(home)) {
      after[entry.path()] = read_all(entry.path());
    }
    EXPECT_EQ(after, before);
  }
}

// The writer itself never writes into another program's database, whoever opens it.
TEST(OpenIndexDb, RefusesAnotherProgramsDatabaseAndLeavesItAsItWas) {
  TempDir dir;
  const fs::path photos = dir.path() / "photos.db";
  make_foreign_db(photos, "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT, note TEXT);");
  const std::string before = read_all(photos);
  auto conn = open_index_db(photos);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().kind, DbError::Kind::NotAnIndex);
  EXPECT_EQ(read_all(photos), before);
  EXPECT_FALSE(fs::exists(photos.string() + "-wal"));

  // A link is not followed, also to an index.
  const fs::path index = dir.path() / "index.db";
  { Connection made = must(open_index_db(index)); }
  fs::create_symlink(index, dir.path() / "link.db");
  auto through_link = open_index_db(dir.path() / "link.db");
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().code, SQLITE_CANTOPEN);
}

// "-wal" and "-shm" files that are links or not SQLite's are set aside (the links themselves),
// and the sound index opens with what it holds; a journal beside no database goes too.
TEST(OpenIndexDbOrReset, SetsAsideCompanionsThatAreNotSqlitesOwn) {
  struct Case {
    const char* what;
    bool index;       // a sound index with one file row lies at the path
    std::string wal;  // "link", "junk", "" for none
    std::string shm;
    std::map<std::string, std::string> set_aside;
  };
  const std::vector<Case> cases = {
      {"both links",
       true,
       "link",
       "link",
       {{"index_v2.db.corrupt-N-wal", "link"}, {"index_v2.db.corrupt-N-shm", "link"}}},
      {"a link beside the index", true, "", "link", {{"index_v2.db.corrupt-N-shm", "link"}}},
      {"a log of another format", true, "junk", "", {{"index_v2.db.corrupt-N-wal", "file"}}},
      {"links beside no index",
       false,
       "link",
       "link",
       {{"index_v2.db.corrupt-N-wal", "link"}, {"index_v2.db.corrupt-N-shm", "link"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path index = dir.path() / "index_v2.db";
    const fs::path users = dir.path() / "users";
    fs::create_directories(users);
    if (c.index) {
      Connection conn = must(open_index_db(index));
      must(conn.exec_batch(
          "INSERT INTO files (path_key, display_path, file_name, mtime_secs, size_bytes, status) "
          "VALUES ('/a.pdf', '/a.pdf', 'a.pdf', 1, 2, 'indexed');"));
    }
    ASSERT_FALSE(fs::exists(index.string() + "-wal"));
    for (const auto& [suffix, kind] : {std::pair{"-wal", c.wal}, std::pair{"-shm", c.shm}}) {
      const fs::path companion = index.string() + suffix;
      if (kind == "link") {
        std::ofstream(users / (std::string("mine") + suffix)) << "the user's own words";
        fs::create_symlink(users / (std::string("mine") + suffix), companion);
      } else if (kind == "junk") {
        std::ofstream(companion) << "not a log of SQLite's";
      }
    }
    std::map<std::string, std::string> expected;
    for (const auto& [name, kind] : c.set_aside) {
      expected[name] = kind == "link"
                           ? "link " + (users / ("mine" + name.substr(name.size() - 4))).string()
                           : kind;
    }

    std::optional<IndexSetAside> set_aside;
    Connection conn = must(open_index_db_or_reset(index, &set_aside));
    EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM files")), c.index ? 1 : 0);
    conn = Connection();
    EXPECT_EQ(set_aside_names(dir.path()), expected);
    ASSERT_TRUE(set_aside);
    EXPECT_TRUE(set_aside->kept_as.empty());
    for (const auto& entry : fs::directory_iterator(users)) {
      EXPECT_EQ(read_all(entry.path()), "the user's own words") << entry.path();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(users), fs::directory_iterator()),
              (c.wal == "link") + (c.shm == "link"));
  }
}

// What is the index's own opens as it is, with nothing set aside.
TEST(OpenIndexDbOrReset, OpensItsOwnFilesAsTheyAre) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& index)> make;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const fs::path&) {}},
      {"an empty file", [](const fs::path& index) { std::ofstream{index}; }},
      {"an empty database",
       [](const fs::path& index) { make_foreign_db(index, "PRAGMA user_version = 0;"); }},
      {"an index with its log left by a crash",
       [](const fs::path& index) {
         sqlite3* raw = nullptr;
         { Connection made = must(open_index_db(index)); }
         ASSERT_EQ(sqlite3_open(index.c_str(), &raw), SQLITE_OK);
         int persist = 1;
         ASSERT_EQ(sqlite3_file_control(raw, "main", SQLITE_FCNTL_PERSIST_WAL, &persist),
                   SQLITE_OK);
         ASSERT_EQ(
             sqlite3_exec(
                 raw, "PRAGMA wal_autocheckpoint = 0; INSERT INTO acronyms VALUES (0, 'a', 'b')",
                 nullptr, nullptr, nullptr),
             SQLITE_OK);
         sqlite3_close(raw);
         ASSERT_GT(fs::file_size(index.string() + "-wal"), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path index = dir.path() / "index_v2.db";
    c.make(index);
    EXPECT_FALSE(must(find_foreign_index_files(index)).any());
    std::optional<IndexSetAside> set_aside;
    Connection conn = must(open_index_db_or_reset(index, &set_aside));
    EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
    EXPECT_FALSE(set_aside);
    EXPECT_TRUE(set_aside_names(dir.path()).empty());
  }
}

}  // namespace
}  // namespace vorn::db
