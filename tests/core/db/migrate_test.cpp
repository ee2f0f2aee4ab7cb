#include "core/db/migrate.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/db/connection.h"
#include "core/db/schema.h"
#include "tests/core/db/db_fixture.h"

namespace vorn::db {
namespace {

using testing::must;
using testing::TempDir;

// A version-0 index as an early release wrote it: a full-text table with an extra column and
// chunk vectors without AUTOINCREMENT. Page 10 holds CJK next to Latin text, page 11 only Latin.
void write_version_zero_index(const std::filesystem::path& path) {
  Connection c = must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
  must(c.exec_batch(R"sql(
CREATE TABLE files (id INTEGER PRIMARY KEY, path_key TEXT UNIQUE NOT NULL,
  display_path TEXT NOT NULL, file_name TEXT NOT NULL, mtime_secs INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL, page_count INTEGER NOT NULL DEFAULT 0,
  scanned_pages INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL, error_msg TEXT);
CREATE VIRTUAL TABLE pages_fts USING fts5(body, file_name, extra);
CREATE VIRTUAL TABLE pages_vocab USING fts5vocab(pages_fts, 'row');
CREATE TABLE pages_meta (rowid INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  page_num INTEGER NOT NULL, source TEXT NOT NULL, ocr_boxes_blob BLOB,
  UNIQUE(file_id, page_num));
CREATE TABLE page_embeddings (page_rowid INTEGER PRIMARY KEY, model TEXT NOT NULL);
CREATE TABLE chunk_vectors (id INTEGER PRIMARY KEY, page_rowid INTEGER NOT NULL,
  start_byte INTEGER NOT NULL, end_byte INTEGER NOT NULL, vec BLOB NOT NULL);
INSERT INTO files VALUES (1, '/d/日本a.pdf', '/d/日本a.pdf', '日本a.pdf', 5, 6, 2, 0, 'indexed', NULL);
INSERT INTO pages_fts(rowid, body, file_name, extra) VALUES (10, '東京abc', '日本a.pdf', 'x');
INSERT INTO pages_fts(rowid, body, file_name, extra) VALUES (11, 'plain latin', '日本a.pdf', 'y');
INSERT INTO pages_meta VALUES (10, 1, 1, 'native', NULL);
INSERT INTO pages_meta VALUES (11, 1, 2, 'native', NULL);
INSERT INTO page_embeddings VALUES (10, 'm'), (11, 'm');
INSERT INTO chunk_vectors VALUES (40, 10, 0, 3, x'00'), (77, 11, 0, 5, x'01');
)sql"));
}

std::string fts_text(Connection& c, const std::string& column, std::int64_t rowid) {
  auto stmt = must(c.prepare("SELECT " + column + " FROM pages_fts WHERE rowid = ?1"));
  must(stmt.bind_all(rowid));
  EXPECT_TRUE(must(stmt.step()));
  return must(stmt.get_text(0));
}

TEST(MigrateIndexDb, VersionZeroReachesCurrentKeepingRowidsAndChunkIds) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  write_version_zero_index(path);
  Connection conn = must(open_index_db(path));
  ASSERT_EQ(must(read_schema_version(conn)), 0);

  must(migrate_index_db(conn));
  EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
  EXPECT_TRUE(must(check_fts_figure_column(conn)));
  EXPECT_EQ(fts_text(conn, "body", 10), "東\u200B京\u200Babc");
  EXPECT_EQ(fts_text(conn, "body", 11), "plain latin");
  EXPECT_EQ(fts_text(conn, "file_name", 11), "日\u200B本\u200Ba.pdf");
  EXPECT_EQ(
      fts_text(conn, "context", 11) + fts_text(conn, "tags", 11) + fts_text(conn, "figure", 11),
      "");
  // The CJK page lost its vectors; the Latin page kept its chunk under the same id.
  EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM chunk_vectors WHERE page_rowid = 10")), 0);
  EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM page_embeddings WHERE page_rowid = 10")),
            0);
  EXPECT_EQ(must(conn.query_int64("SELECT id FROM chunk_vectors WHERE page_rowid = 11")), 77);
  must(
      conn.execute("INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) "
                   "VALUES (11, 0, 1, x'02')"));
  EXPECT_EQ(conn.last_insert_rowid(), 78);
  // The vocabulary table reads the rebuilt full-text table.
  EXPECT_EQ(must(conn.query_int64("SELECT doc FROM pages_vocab WHERE term = 'latin'")), 1);
  EXPECT_TRUE(must(check_table_exists(conn, "idx_pages_meta_ocr")));

  // Already current: nothing to do.
  must(migrate_index_db(conn));
  EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
}

TEST(MigrateIndexDb, FailedStepIsRolledBackAndEarlierStepsStay) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  write_version_zero_index(path);
  Connection conn = must(open_index_db(path));
  // A view under the name of the version-4 rebuild table makes that step's first drop fail.
  must(conn.exec_batch("CREATE VIEW pages_fts_v4 AS SELECT 1"));

  auto r = migrate_index_db(conn);
  ASSERT_FALSE(r);
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(must(read_schema_version(conn)), 3);
  EXPECT_FALSE(must(check_fts_context_column(conn)));
  EXPECT_EQ(fts_text(conn, "body", 10), "東\u200B京\u200Babc");

  // Once the obstacle is gone the next run continues at the failed step.
  must(conn.exec_batch("DROP VIEW pages_fts_v4"));
  must(migrate_index_db(conn));
  EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
  EXPECT_EQ(fts_text(conn, "body", 11), "plain latin");
}

// Each older layout, one Latin page with a vector: the page keeps its rowid, text and chunk.
TEST(MigrateIndexDb, EveryOlderVersionReachesCurrentKeepingRowidsAndVectors) {
  struct Layout {
    int version;
    const char* fts_columns;
    const char* chunk_id;
  };
  const Layout layouts[] = {
      {1, "body, file_name", "id INTEGER PRIMARY KEY"},
      {2, "body, file_name", "id INTEGER PRIMARY KEY AUTOINCREMENT"},
      {3, "body, file_name", "id INTEGER PRIMARY KEY AUTOINCREMENT"},
      {4, "body, context, chrome, file_name, tags", "id INTEGER PRIMARY KEY AUTOINCREMENT"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.version);
    TempDir dir;
    const auto path = dir.path() / "index_v2.db";
    {
      Connection c =
          must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
      must(c.exec_batch(
          std::string("CREATE TABLE files (id INTEGER PRIMARY KEY, path_key TEXT UNIQUE NOT NULL, "
                      "display_path TEXT NOT NULL, file_name TEXT NOT NULL, mtime_secs INTEGER "
                      "NOT NULL, size_bytes INTEGER NOT NULL, page_count INTEGER NOT NULL DEFAULT "
                      "0, scanned_pages INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL, "
                      "error_msg TEXT);"
                      "CREATE VIRTUAL TABLE pages_fts USING fts5(") +
          layout.fts_columns +
          ");"
          "CREATE TABLE pages_meta (rowid INTEGER PRIMARY KEY, file_id INTEGER NOT NULL, "
          "page_num INTEGER NOT NULL, source TEXT NOT NULL, ocr_boxes_blob BLOB);"
          "CREATE TABLE page_embeddings (page_rowid INTEGER PRIMARY KEY, model TEXT NOT NULL);"
          "CREATE TABLE chunk_vectors (" +
          layout.chunk_id +
          ", page_rowid INTEGER NOT NULL, start_byte INTEGER NOT NULL, end_byte INTEGER NOT "
          "NULL, vec BLOB NOT NULL);"
          "INSERT INTO files VALUES (1, '/a.pdf', '/a.pdf', 'a.pdf', 1, 2, 1, 0, 'indexed', "
          "NULL);"
          "INSERT INTO pages_fts(rowid, body, file_name) VALUES (42, 'latin words', 'a.pdf');"
          "INSERT INTO pages_meta VALUES (42, 1, 1, 'native', NULL);"
          "INSERT INTO page_embeddings VALUES (42, 'mdbr-leaf-ir-q8');"
          "INSERT INTO chunk_vectors VALUES (9, 42, 0, 5, x'0000803f01');"
          "PRAGMA user_version = " +
          std::to_string(layout.version) + ";"));
    }
    Connection conn = must(open_index_db(path));
    must(migrate_index_db(conn));
    EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
    EXPECT_TRUE(must(check_fts_figure_column(conn)));
    EXPECT_EQ(fts_text(conn, "body", 42), "latin words");
    EXPECT_EQ(fts_text(conn, "file_name", 42), "a.pdf");
    EXPECT_EQ(must(conn.query_int64("SELECT id FROM chunk_vectors WHERE page_rowid = 42")), 9);
    EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM page_embeddings")), 1);
    EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH "
                                    "'latin'")),
              1);
  }
}

// A version-5 index cut words at every mark: its table is built anew from its own texts with
// the tokenizer that keeps a word's marks, and a compound the dictionary keeps whole is cut into
// its words, so the words are found without reading a file again.
TEST(MigrateIndexDb, VersionFiveIsTokenizedAgainKeepingEachWordsMarks) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  {
    Connection c =
        must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    must(c.exec_batch(
        "CREATE VIRTUAL TABLE pages_fts USING fts5(body, context, chrome, file_name, tags, "
        "figure, tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3');"
        "CREATE VIRTUAL TABLE pages_vocab USING fts5vocab(pages_fts, 'row');"
        "INSERT INTO pages_fts(rowid, body, context, chrome, file_name, tags, figure) VALUES "
        "(7, 'पानी की कमी है \u0E23\u0E48\u0E27\u0E21\u200B\u0E01\u0E31\u0E19', 'ประเทศไทย', "
        "'', 'a.pdf', 'tag', ''),"
        "(8, 'r\u00E9sum\u00E9 \u0995\u09B2', '', '', 'b.pdf', '', '');"
        "PRAGMA user_version = 5;"));
    ASSERT_EQ(must(c.query_int64("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH "
                                 "'\"\u0E01\u0E34\u0E19\"'")),
              1);  // the fault: "กิน" matched "กัน"
  }
  Connection conn = must(open_index_db(path));
  must(migrate_index_db(conn));
  EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
  auto matches = [&](const std::string& q) {
    return must(conn.query_int64("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH ?1",
                                 "\"" + q + "\""));
  };
  EXPECT_EQ(matches("\u0E01\u0E34\u0E19"), 0);  // กิน
  EXPECT_EQ(matches("\u0E01\u0E31\u0E19"), 1);  // กัน
  EXPECT_EQ(matches("\u0915\u093E\u092E"), 0);  // काम
  EXPECT_EQ(matches("\u0915\u092E\u0940"), 1);  // कमी
  EXPECT_EQ(matches("\u0995\u09BE\u09B2"), 0);  // কাল is not কল
  EXPECT_EQ(matches("\u0995\u09B2"), 1);
  EXPECT_EQ(matches("resume"), 1);  // accents still folded
  EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH "
                                  "'context : \"\u0E44\u0E17\u0E22\"'")),
            1);  // ไทย inside ประเทศไทย
  EXPECT_EQ(fts_text(conn, "tags", 7), "tag");
  EXPECT_EQ(fts_text(conn, "file_name", 8), "b.pdf");
  EXPECT_EQ(must(conn.query_int64("SELECT doc FROM pages_vocab WHERE term = ?1",
                                  std::string("\u0915\u092E\u0940"))),
            1);
}

TEST(MigrateIndexDb, EmptyVersionThreeIndexOnlyMovesTheVersion) {
  TempDir dir;
  const auto path = dir.path() / "index_v2.db";
  {
    Connection c =
        must(Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    must(
        c.exec_batch("CREATE VIRTUAL TABLE pages_fts USING fts5(body, file_name);"
                     "PRAGMA user_version = 3;"));
  }
  Connection conn = must(open_index_db(path));
  must(migrate_index_db(conn));
  EXPECT_EQ(must(read_schema_version(conn)), kSchemaVersion);
  EXPECT_EQ(must(conn.query_int64("SELECT COUNT(*) FROM pages_fts")), 0);
}

}  // namespace
}  // namespace vorn::db
