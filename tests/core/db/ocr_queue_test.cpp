#include "core/db/ocr_queue.h"

#include <gtest/gtest.h>

#include "core/protocol/codec.h"
#include "tests/core/db/db_fixture.h"

namespace vorn::db {
namespace {

using testing::add_file;
using testing::add_page;
using testing::must;

class OcrQueue : public testing::DbTest {
 protected:
  void queue(std::int64_t file, std::int64_t page, std::int64_t priority, std::int64_t size,
             std::optional<Bytes> regions = std::nullopt) {
    std::optional<BlobRef> bytes;
    if (regions) bytes = blob(*regions);
    must(conn_.execute(
        "INSERT INTO ocr_queue(file_id, page_num, priority, size_bytes, regions) VALUES (?1, ?2, "
        "?3, ?4, ?5)",
        file, page, priority, size, bytes));
  }
};

TEST_F(OcrQueue, EmptyQueueGivesNoJob) { EXPECT_FALSE(must(take_next_ocr_job(conn_, 4))); }

TEST_F(OcrQueue, WholePagesOfOneFileAndPriorityAreBatchedInPageOrder) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 3);
  for (int page : {5, 2, 9}) queue(id, page, 0, 100);
  auto job = must(take_next_ocr_job(conn_, 4));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->pages, (std::vector<std::uint32_t>{2, 5, 9}));
  EXPECT_TRUE(job->regions.empty());
  EXPECT_EQ(job->path, std::filesystem::path("/d/a.pdf"));
  EXPECT_EQ(must(take_next_ocr_job(conn_, 1))->pages, (std::vector<std::uint32_t>{2}));
}

TEST_F(OcrQueue, RegionJobsStayAloneAndSmallFilesGoFirst) {
  const auto big = add_file(conn_, "/d/big.pdf", "partial_ocr", 1, 50'000'000);
  const auto small = add_file(conn_, "/d/small.pdf", "partial_ocr", 2, 1'000'000);
  queue(big, 1, 10, 50'000'000);
  const protocol::NormRect r{0.1f, 0.2f, 0.3f, 0.4f};
  queue(small, 3, 10, 1'000'000, protocol::encode_norm_rect_list({r}));
  queue(small, 4, 10, 1'000'000);
  auto job = must(take_next_ocr_job(conn_, 4));
  ASSERT_TRUE(job);
  EXPECT_EQ(job->file_id, small);
  EXPECT_EQ(job->pages, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(job->regions, (std::vector<protocol::NormRect>{r}));

  // Undecodable regions turn the job into whole-page work.
  must(conn_.execute("UPDATE ocr_queue SET regions = x'05' WHERE page_num = 3"));
  job = must(take_next_ocr_job(conn_, 4));
  EXPECT_TRUE(job->regions.empty());
  EXPECT_EQ(job->pages, (std::vector<std::uint32_t>{4}));
}

// A page that fails three times is given up but not taken for read: its file stays partly read
// with the reason in its error text, and the page is not handed out again (another page of the
// file still is).
TEST_F(OcrQueue, APageIsTriedThreeTimesThenGivenUpAndCountedAsNotRead) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 2);
  queue(id, 7, 5, 100);
  queue(id, 8, -5000, 100);
  EXPECT_TRUE(must(note_ocr_failure(conn_, id, 7, "timed out")));
  EXPECT_EQ(count("SELECT attempts FROM ocr_queue WHERE page_num = 7"), 1);
  EXPECT_EQ(count("SELECT priority FROM ocr_queue WHERE page_num = 7"), -995);
  EXPECT_TRUE(must(note_ocr_failure(conn_, id, 7, "timed out")));
  EXPECT_EQ(count("SELECT priority FROM ocr_queue WHERE page_num = 7"), -1995);
  EXPECT_FALSE(must(note_ocr_failure(conn_, id, 7, "the worker was killed")));
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_queue"), 2);
  EXPECT_EQ(text("SELECT status FROM files"), "partial_ocr");
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 2);
  EXPECT_EQ(text("SELECT error_msg FROM files"), "OCR could not read page 7: the worker was killed");
  EXPECT_EQ(must(take_next_ocr_job(conn_, 4))->pages, (std::vector<std::uint32_t>{8}));
  EXPECT_EQ(count_ocr_work(conn_).second, 1);

  EXPECT_FALSE(must(note_ocr_failure(conn_, id, 7, "again")));
  EXPECT_EQ(count("SELECT attempts FROM ocr_queue WHERE page_num = 7"), 3);
  must(give_up_ocr_job(conn_, id, 8, "Failed to load PDF for OCR"));
  EXPECT_EQ(text("SELECT error_msg FROM files"),
            "OCR could not read pages 7, 8: Failed to load PDF for OCR");
  EXPECT_FALSE(must(take_next_ocr_job(conn_, 4)));
  EXPECT_EQ(text("SELECT status FROM files"), "partial_ocr");
  EXPECT_FALSE(must(note_ocr_failure(conn_, id, 9, "not queued")));
  EXPECT_FALSE(conn_.in_transaction());
}

TEST_F(OcrQueue, SkipRecountsAndFailedFilesKeepTheirStatus) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 2);
  queue(id, 1, 0, 100);
  queue(id, 2, 0, 100);
  must(skip_ocr_job(conn_, id, 1));
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 1);
  EXPECT_EQ(text("SELECT status FROM files"), "partial_ocr");

  const auto failed = add_file(conn_, "/d/b.pdf", "error", 4);
  queue(failed, 1, 0, 100);
  must(remove_ocr_job(conn_, failed, 1));
  EXPECT_EQ(text("SELECT status FROM files WHERE id = 2"), "error");
  EXPECT_EQ(count("SELECT scanned_pages FROM files WHERE id = 2"), 4);

  add_page(conn_, id, 3, "ocr");
  EXPECT_EQ(count_ocr_work(conn_), (std::pair<std::int64_t, std::int64_t>{1, 1}));
  must(conn_.exec_batch("DROP TABLE ocr_queue"));
  EXPECT_EQ(count_ocr_work(conn_), (std::pair<std::int64_t, std::int64_t>{1, 0}));
}

}  // namespace
}  // namespace vorn::db
