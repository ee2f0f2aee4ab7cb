// The skipped-PDFs list read from a real index file.
#include "app/controller/skipped.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/db/db_fixture.h"

namespace vorn::app {
namespace {

using db::testing::add_file;
using db::testing::must;

class SkippedFiles : public db::testing::DbTest {};

TEST_F(SkippedFiles, EncryptedFirstThenByNameWithReasonsAndAtMostTwoHundred) {
  EXPECT_TRUE(read_skipped_files(conn_)->empty());
  for (int i = 0; i < 240; ++i) {
    add_file(conn_, "/d/f" + std::to_string(1000 + i) + ".pdf", "error");
  }
  // Encrypted files whose names sort after every failed one still come first.
  add_file(conn_, "/d/zz2.pdf", "encrypted");
  add_file(conn_, "/d/zz1.pdf", "encrypted");
  add_file(conn_, "/d/aa-fine.pdf", "indexed");
  must(conn_.execute("UPDATE files SET error_msg = 'no pages' WHERE file_name = 'f1001.pdf'"));

  const auto rows = read_skipped_files(conn_);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 200u);
  EXPECT_EQ((*rows)[0].file_name, "zz1.pdf");
  EXPECT_TRUE((*rows)[0].encrypted);
  EXPECT_EQ((*rows)[1].file_name, "zz2.pdf");
  EXPECT_EQ((*rows)[2].file_name, "f1000.pdf");
  EXPECT_FALSE((*rows)[2].encrypted);
  EXPECT_EQ((*rows)[2].error_msg, "");
  EXPECT_EQ((*rows)[2].display_path, "/d/f1000.pdf");
  EXPECT_EQ((*rows)[3].error_msg, "no pages");
  EXPECT_EQ(rows->back().file_name, "f1197.pdf");
}

TEST_F(SkippedFiles, AnUnreadableIndexGivesTheToastText) {
  must(conn_.execute("DROP TABLE files"));
  const auto rows = read_skipped_files(conn_);
  ASSERT_FALSE(rows);
  EXPECT_TRUE(rows.error().message.starts_with("Could not read skipped files: "))
      << rows.error().message;
}

}  // namespace
}  // namespace vorn::app
