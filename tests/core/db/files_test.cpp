#include "core/db/files.h"

#include <gtest/gtest.h>

#include "core/platform/path_key.h"
#include "tests/core/db/db_fixture.h"

namespace vorn::db {
namespace {

using testing::add_file;
using testing::add_page;
using testing::add_vector;
using testing::must;

class FileRows : public testing::DbTest {};

TEST_F(FileRows, RenameRepointsTheRowAndSplitsCjkNamesInFullText) {
  const auto id = add_file(conn_, "/d/a.pdf", "indexed");
  add_page(conn_, id, 1, "native", "hello");
  add_page(conn_, id, 2, "native", "world");
  add_file(conn_, "/d/taken.pdf", "indexed");

  EXPECT_FALSE(must(rename_indexed_file(conn_, platform::make_path_key("/d/a.pdf"),
                                        platform::make_path_key("/d/taken.pdf"))));
  EXPECT_FALSE(must(rename_indexed_file(conn_, platform::make_path_key("/d/none.pdf"),
                                        platform::make_path_key("/d/x.pdf"))));
  EXPECT_FALSE(conn_.in_transaction());
  EXPECT_EQ(count("SELECT COUNT(*) FROM files WHERE path_key = '/d/a.pdf'"), 1);

  EXPECT_TRUE(must(rename_indexed_file(conn_, platform::make_path_key("/d/a.pdf"),
                                       platform::make_path_key("/e/東京b.pdf"))));
  EXPECT_EQ(text("SELECT file_name FROM files WHERE id = 1"), "東京b.pdf");
  EXPECT_EQ(text("SELECT path_key FROM files WHERE id = 1"), "/e/東京b.pdf");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_fts WHERE file_name = '東\u200B京\u200Bb.pdf'"), 2);
  auto row = must(find_file_row_by_key(conn_, platform::make_path_key("/e/東京b.pdf")));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->id, id);
}

TEST_F(FileRows, RemoveDeletesEverythingOfKnownFilesAndSkipsUnknownOnes) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 1);
  const auto keep = add_file(conn_, "/d/b.pdf", "indexed");
  const auto page = add_page(conn_, id, 1, "native", "text");
  add_page(conn_, keep, 1, "native", "kept");
  add_vector(conn_, page);
  must(conn_.exec_batch(
      "INSERT INTO ocr_queue(file_id, page_num) VALUES (1, 2);"
      "INSERT INTO figures(file_id, page_num, label, x0, y0, x1, y1) VALUES (1, 1, 'chart', 0, 0, "
      "1, 1);"
      "INSERT INTO acronyms VALUES (1, 'PDF', 'portable document format');"));

  EXPECT_EQ(must(remove_indexed_file(conn_, {platform::make_path_key("/d/none.pdf"),
                                             platform::make_path_key("/d/a.pdf")})),
            1);
  for (const char* table :
       {"pages_meta", "ocr_queue", "figures", "acronyms", "page_embeddings", "chunk_vectors"}) {
    EXPECT_EQ(
        count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE " +
              (std::string(table) == "page_embeddings" || std::string(table) == "chunk_vectors"
                   ? "1"
                   : "file_id = 1")),
        0)
        << table;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_fts"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM files"), 1);
}

TEST_F(FileRows, TransientFailuresAreRetriedTwiceThenWaitForAChange) {
  const auto file = platform::make_path_key("/d/broken.pdf");
  struct Step {
    std::int64_t fail_count;
    std::int64_t stored_mtime;
  };
  const Step steps[] = {{1, 0}, {2, 0}, {3, 777}, {4, 777}};
  for (const auto& s : steps) {
    must(record_failed_file(conn_, file, 777, 50, "worker crashed", false, true));
    EXPECT_EQ(count("SELECT fail_count FROM files"), s.fail_count);
    EXPECT_EQ(count("SELECT mtime_secs FROM files"), s.stored_mtime);
  }
  EXPECT_EQ(text("SELECT status FROM files"), "error");
  EXPECT_EQ(count("SELECT page_count FROM files"), 0);
}

TEST_F(FileRows, EncryptedFailureStoresRealTimeAndKeepsTheCount) {
  const auto file = platform::make_path_key("/d/locked.pdf");
  must(record_failed_file(conn_, file, 5, 50, "boom", false, true));
  must(record_failed_file(conn_, file, 9, 50, kEncryptedPdfMessage, true, false));
  EXPECT_EQ(text("SELECT status FROM files"), "encrypted");
  EXPECT_EQ(text("SELECT error_msg FROM files"), kEncryptedPdfMessage);
  EXPECT_EQ(count("SELECT mtime_secs FROM files"), 9);
  EXPECT_EQ(count("SELECT fail_count FROM files"), 1);
}

TEST_F(FileRows, FailureOfAnIndexedFileKeepsPagesAndDropsItsOcrWork) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 1);
  add_page(conn_, id, 1, "native", "text");
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 2)", id));
  must(record_failed_file(conn_, platform::make_path_key("/d/a.pdf"), 5, 50, "x", false, false));
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_meta"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_queue"), 0);
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 0);
  EXPECT_EQ(count("SELECT id FROM files"), id);
}

TEST_F(FileRows, LookupsByKeyAndFolder) {
  add_file(conn_, "/docs/a.pdf", "indexed");
  add_file(conn_, "/docs/sub/b.pdf", "error");
  add_file(conn_, "/docs2/c.pdf", "indexed");
  add_file(conn_, "/docs", "indexed");

  auto names = [](const std::vector<FileRow>& rows) {
    std::set<std::string> out;
    for (const auto& r : rows) out.insert(r.path.key);
    return out;
  };
  EXPECT_EQ(names(must(list_files_under_key(conn_, platform::make_path_key("/docs/")))),
            (std::set<std::string>{"/docs/a.pdf", "/docs/sub/b.pdf"}));
  EXPECT_EQ(names(must(list_files_under_key(conn_, platform::make_path_key("/docs")))),
            (std::set<std::string>{"/docs", "/docs/a.pdf", "/docs/sub/b.pdf"}));
  EXPECT_EQ(names(must(list_files_under_key(conn_, platform::make_path_key("/docs2/c.pdf")))),
            (std::set<std::string>{"/docs2/c.pdf"}));
  EXPECT_EQ(must(list_indexed_files(conn_)).size(), 4u);

  EXPECT_EQ(must(find_file_id_by_key(conn_, "/docs2/c.pdf")), 3);
  auto missing = find_file_id_by_key(conn_, "/nowhere.pdf");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, DbError::Kind::NoRow);
  EXPECT_FALSE(must(find_file_row_by_key(conn_, platform::make_path_key("/nowhere.pdf"))));
  auto b = must(find_file_row_by_key(conn_, platform::make_path_key("/docs/sub/b.pdf")));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->status, FileStatus::Error);
  EXPECT_EQ(b->size_bytes, 100);
}

}  // namespace
}  // namespace vorn::db
