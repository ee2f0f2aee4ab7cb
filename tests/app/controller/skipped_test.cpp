// The skipped-PDFs list read from a real index file.
#include "app/controller/skipped.h"

#include <gtest/gtest.h>

#include <string>

#include "core/db/files.h"
#include "core/platform/path_key.h"
#include "core/worker_pool/client.h"
#include "core/worker_pool/pool.h"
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
    bool retried;
    std::string shown;
  };
  const std::string damaged = "The file is damaged or is not a PDF, so its text cannot be read.";
  const std::string retried = "Reading it failed this time; it is tried again at the next scan.";
  const Case cases[] = {
      {"Pdfium open failed: cannot tell in file", false, false, damaged},
      {"Pdfium open failed: invalid key in dict", false, false, damaged},
      {"page 3 cannot be loaded", false, false, damaged},
      {"PDF is encrypted or password-protected", true, false,
       "It is protected by a password, so its text cannot be read."},
      {"Failed to open PDF file: Permission denied", false, true,
       "The file could not be read from the disk; it is tried again at the next scan."},
      {"Failed to open PDF file: Permission denied", false, false,
       "The file could not be read from the disk; it is tried again when the file changes."},
      {"Worker did not answer within 67s", false, true, retried},
      {"Worker did not answer within 67s", false, false,
       "Reading it failed; it is tried again when the file changes."},
      {"Pdfium unavailable: no PDF engine in this build", false, true, retried},
      // The worker ended while it read the file (it crashed): no sign of a damaged file.
      {std::string(worker::kRecvFailed) + "end of stream", false, true, retried},
      {std::string(worker::kRecvFailed) + "end of stream", false, false,
       "Reading it failed; it is tried again when the file changes."},
      {std::string(worker::kUnexpectedResponse), false, true, retried},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    db::ProblemFile file;
    file.error_msg = c.stored;
    file.encrypted = c.encrypted;
    file.retried_at_next_scan = c.retried;
    EXPECT_EQ(plain_skip_reason(file), c.shown) << c.stored;
  }
}

// A failed reading is tried again by the next two scans; from the third failure in a row on, the
// file waits until it changes, and its row says so.
TEST_F(SkippedFiles, TheThirdFailureInARowSaysTheFileWaitsForAChange) {
  const auto key = platform::make_path_key("/d/slow.pdf");
  const auto reason = [&] {
    const auto rows = read_skipped_files(conn_);
    EXPECT_TRUE(rows && rows->size() == 1u);
    return rows && !rows->empty() ? plain_skip_reason(rows->front()) : std::string();
  };
  const std::string next_scan = "Reading it failed this time; it is tried again at the next scan.";
  must(db::record_failed_file(conn_, key, 77, 50, "Worker did not answer within 67s", false, true));
  EXPECT_EQ(reason(), next_scan);
  must(db::record_failed_file(conn_, key, 77, 50, "Worker did not answer within 67s", false, true));
  EXPECT_EQ(reason(), next_scan);
  must(db::record_failed_file(conn_, key, 77, 50, "Worker did not answer within 67s", false, true));
  EXPECT_EQ(reason(), "Reading it failed; it is tried again when the file changes.");
  // A failure that is not worth retrying waits for a change at once.
  const auto other = platform::make_path_key("/d/gone.pdf");
  must(conn_.execute("DELETE FROM files"));
  must(db::record_failed_file(conn_, other, 77, 50, "Failed to open PDF file: Permission denied",
                              false, false));
  EXPECT_EQ(reason(),
            "The file could not be read from the disk; it is tried again when the file changes.");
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
