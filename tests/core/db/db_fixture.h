#pragma once
// A temporary folder with a real index database file for the database tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/db/connection.h"
#include "core/db/sqlite.h"

namespace vorn::db::testing {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("vorn-db-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Unwraps a result in a test, failing it with the database's message.
template <typename T>
T must(DbResult<T> r) {
  if (!r) {
    ADD_FAILURE() << r.error().message;
    throw std::runtime_error(r.error().message);
  }
  return std::move(*r);
}
inline void must(DbResult<void> r) {
  if (!r) {
    ADD_FAILURE() << r.error().message;
    throw std::runtime_error(r.error().message);
  }
}

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override { conn_ = must(open_index_db(db_path())); }
  std::filesystem::path db_path() const { return dir_.path() / "index_v2.db"; }
  std::int64_t count(const std::string& sql) { return must(conn_.query_int64(sql)); }
  std::string text(const std::string& sql) {
    auto stmt = must(conn_.prepare(sql));
    EXPECT_TRUE(must(stmt.step())) << sql;
    return must(stmt.get_text(0));
  }

  TempDir dir_;
  Connection conn_;
};

}  // namespace vorn::db::testing

namespace vorn::db::testing {

// Rows written straight into the tables, for tests of the readers and the smaller writers.
inline std::int64_t add_file(Connection& c, const std::string& key, const std::string& status,
                             std::int64_t scanned_pages = 0, std::int64_t size_bytes = 100) {
  const std::string name = std::filesystem::path(key).filename().string();
  must(c.execute(
      "INSERT INTO files(path_key, display_path, file_name, mtime_secs, size_bytes, status, "
      "scanned_pages) VALUES (?1, ?1, ?2, 10, ?3, ?4, ?5)",
      key, name, size_bytes, status, scanned_pages));
  return c.last_insert_rowid();
}

inline std::int64_t add_page(Connection& c, std::int64_t file_id, std::int64_t page_num,
                             const std::string& source = "native", const std::string& body = "",
                             std::int64_t kind = 0, std::int64_t layout_done = 0) {
  must(c.execute(
      "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) VALUES (?1, '', '', "
      "(SELECT file_name FROM files WHERE id = ?2), '', '')",
      body, file_id));
  const std::int64_t rowid = c.last_insert_rowid();
  must(c.execute(
      "INSERT INTO pages_meta(rowid, file_id, page_num, source, kind, layout_done) VALUES (?1, "
      "?2, ?3, ?4, ?5, ?6)",
      rowid, file_id, page_num, source, kind, layout_done));
  return rowid;
}

inline void add_vector(Connection& c, std::int64_t page_rowid, const std::string& model = "m") {
  must(c.execute("INSERT OR REPLACE INTO page_embeddings(page_rowid, model) VALUES (?1, ?2)",
                 page_rowid, model));
  must(c.execute(
      "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, 0, 1, x'00')",
      page_rowid));
}

}  // namespace vorn::db::testing
