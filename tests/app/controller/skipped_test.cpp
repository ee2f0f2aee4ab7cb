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

// The rows say why in plain words, never with the PDF library's own error text.
TEST(SkippedFileReason, PlainWordsForEveryStoredError) {
  struct Case {
    std::string stored;
    bool encrypted;
    std::string shown;
  };
  const std::string damaged = "The file is damaged or is not a PDF, so its text cannot be read.";
  const std::string retried = "Reading it failed this time; it is tried again at the next scan.";
  const Case cases[] = {
      {"Pdfium open failed: cannot tell in file", false, damaged},
      {"Pdfium open failed: invalid key in dict", false, damaged},
      {"page 3 cannot be loaded", false, damaged},
      {"PDF is encrypted or password-protected", true,
       "It is protected by a password, so its text cannot be read."},
      {"Failed to open PDF file: Permission denied", false,
       "The file could not be read from the disk; it is tried again at the next scan."},
      {"Worker did not answer within 67s", false, retried},
      {"Pdfium unavailable: no PDF engine in this build", false, retried},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    db::ProblemFile file;
    file.error_msg = c.stored;
    file.encrypted = c.encrypted;
    EXPECT_EQ(plain_skip_reason(file), c.shown) << c.stored;
  }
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
