#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/db/connection.h"
#include "core/db/files.h"
#include "core/indexer/index_files.h"
#include "core/indexer/moved_files.h"
#include "core/platform/path_key.h"
#include "tests/core/indexer/indexer_fixture.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;
using testing::IndexerTest;

class MovedIdentityTest : public IndexerTest {
 protected:
  db::FileRow row_of(const fs::path& path) {
    auto writer = db_->lock();
    auto rows = db::list_files_under_key(writer.conn(), platform::make_path_key(path));
    EXPECT_TRUE(rows && rows->size() == 1);
    return rows && !rows->empty() ? rows->front() : db::FileRow{};
  }
  ScannedFile found(const fs::path& path) {
    return ScannedFile{platform::make_path_key(path), 1700000000, fs::file_size(path), 0};
  }
  void index(const fs::path& path) {
    testing::set_mtime(path, 1700000000);
    ASSERT_TRUE(index_pdf_files(*handle_, {found(path)}));
  }
};

TEST_F(MovedIdentityTest, ARenamedFileKeepsItsRow) {
  auto& handle = start();
  testing::write_pdf(docs_ / "a.pdf", {"alpha"});
  index(docs_ / "a.pdf");
  const auto old_row = row_of(docs_ / "a.pdf");
  fs::rename(docs_ / "a.pdf", docs_ / "b.pdf");
  std::vector<platform::PathKey> deletions{old_row.path};
  auto [files, moved] =
      keep_moved_file_row(handle, {found(docs_ / "b.pdf")}, {old_row}, deletions, {});
  EXPECT_TRUE(moved);
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(deletions.empty());
  EXPECT_EQ(row_of(docs_ / "b.pdf").id, old_row.id);
}

// A search that reads while a folder's rows are being moved finds them all where they were or
// all where they went: it looks at the index at every commit of the move.
TEST_F(MovedIdentityTest, AFolderMovedIsSeenMovedWholeOrNotAtAll) {
  auto& handle = start();
  std::vector<db::FileRow> old_rows;
  for (const char* name : {"a", "bb", "ccc"}) {
    const fs::path pdf = docs_ / "old" / (std::string(name) + ".pdf");
    testing::write_pdf(pdf, {std::string("words of ") + name});
    index(pdf);
    old_rows.push_back(row_of(pdf));
  }
  fs::rename(docs_ / "old", docs_ / "new");
  std::vector<ScannedFile> files;
  std::vector<platform::PathKey> deletions;
  for (const auto& row : old_rows) {
    files.push_back(found(docs_ / "new" / row.path.path.filename()));
    deletions.push_back(row.path);
  }

  auto reader = db::open_read_only_index_db(tree_.path() / "index" / "index_v2.db");
  ASSERT_TRUE(reader);
  const std::string moved_rows =
      "SELECT COUNT(*) FROM files WHERE display_path LIKE '" + (docs_ / "new").string() + "/%'";
  struct Seen {
    db::Connection* reader;
    const std::string* sql;
    std::vector<std::int64_t> moved;  // what the reader found as each commit began
  } seen{&*reader, &moved_rows, {}};
  sqlite3* writer = db_->lock().conn().handle();
  sqlite3_commit_hook(
      writer,
      [](void* data) {
        auto* s = static_cast<Seen*>(data);
        s->moved.push_back(s->reader->query_int64(*s->sql).value_or(-1));
        return 0;
      },
      &seen);
  auto [left, moved] = keep_moved_file_row(handle, files, old_rows, deletions, {});
  sqlite3_commit_hook(writer, nullptr, nullptr);

  EXPECT_TRUE(moved);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(seen.moved, std::vector<std::int64_t>{0});
  EXPECT_EQ(reader->query_int64(moved_rows).value_or(-1), 3);
}

TEST_F(MovedIdentityTest, AnotherFileOfTheSameSizeAndSecondNeverInheritsTheRow) {
  auto& handle = start();
  const std::string bytes = testing::make_pdf({"alpha"});
  testing::write_file(docs_ / "a.pdf", bytes);
  index(docs_ / "a.pdf");
  const auto old_row = row_of(docs_ / "a.pdf");
  // The old file goes and an unrelated copy with the same size and time appears elsewhere.
  testing::write_file(docs_ / "c.pdf", bytes);
  testing::set_mtime(docs_ / "c.pdf", 1700000000);
  fs::remove(docs_ / "a.pdf");
  std::vector<platform::PathKey> deletions{old_row.path};
  auto [files, moved] =
      keep_moved_file_row(handle, {found(docs_ / "c.pdf")}, {old_row}, deletions, {});
  EXPECT_FALSE(moved);
  EXPECT_EQ(files.size(), 1u);
  EXPECT_EQ(deletions.size(), 1u);
}

TEST_F(MovedIdentityTest, ARowWithoutARecordedIdentityIsNotTakenForAMove) {
  auto& handle = start();
  testing::write_pdf(docs_ / "a.pdf", {"alpha"});
  index(docs_ / "a.pdf");
  {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch("DELETE FROM file_identity"));
  }
  const auto old_row = row_of(docs_ / "a.pdf");
  fs::rename(docs_ / "a.pdf", docs_ / "b.pdf");
  std::vector<platform::PathKey> deletions{old_row.path};
  auto [files, moved] =
      keep_moved_file_row(handle, {found(docs_ / "b.pdf")}, {old_row}, deletions, {});
  EXPECT_FALSE(moved);
  EXPECT_EQ(files.size(), 1u);
}

TEST_F(MovedIdentityTest, TheIdentityRowGoesWithItsFile) {
  start();
  testing::write_pdf(docs_ / "a.pdf", {"alpha"});
  index(docs_ / "a.pdf");
  EXPECT_EQ(query("SELECT COUNT(*) FROM file_identity"), 1);
  {
    auto writer = db_->lock();
    ASSERT_TRUE(db::remove_indexed_file(writer.conn(), {platform::make_path_key(docs_ / "a.pdf")}));
  }
  EXPECT_EQ(query("SELECT COUNT(*) FROM file_identity"), 0);
}

}  // namespace
}  // namespace vorn::indexer
