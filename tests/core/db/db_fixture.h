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
