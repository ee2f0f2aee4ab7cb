#include <gtest/gtest.h>

#include "core/db/migrate.h"
#include "core/db/schema.h"
#include "core/db/stats.h"
#include "core/db/upkeep.h"
#include "tests/core/db/db_fixture.h"

namespace vorn::db {
namespace {

using testing::add_file;
using testing::add_page;
using testing::add_vector;
using testing::must;

constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(ShouldVacuum, NeedsEnoughFreeBytesAndAQuarterOfTheFile) {
  struct Case {
    std::uint64_t file, free;
    bool vacuum;
  };
  const Case cases[] = {
      {400 * kMiB, 80 * kMiB, false},  // less than a quarter
      {400 * kMiB, 120 * kMiB, true},
      {100 * kMiB, 40 * kMiB, false},  // a quarter, but below 64 MiB
      {100 * kMiB, 64 * kMiB, true},
      {0, 64 * kMiB, false},
      {UINT64_MAX, UINT64_MAX / 2, true},  // 4 × free would wrap
  };
  for (const auto& c : cases) {
    EXPECT_EQ(should_vacuum(c.free, c.file, 64 * kMiB), c.vacuum) << c.file << " " << c.free;
  }
}

class Upkeep : public testing::DbTest {};

TEST_F(Upkeep, FreshIndexIsNotVacuumedAndFreedSpaceIs) {
  auto report = must(optimize_index_db(conn_, 64 * kMiB));
  EXPECT_FALSE(report.vacuumed);

  const auto id = add_file(conn_, "/d/a.pdf", "indexed");
  must(conn_.exec_batch("BEGIN"));
  for (int i = 1; i <= 300; ++i) add_page(conn_, id, i, "native", std::string(4000, 'a' + i % 26));
  must(conn_.exec_batch("COMMIT"));
  must(conn_.execute("DELETE FROM pages_fts"));
  must(conn_.execute("DELETE FROM files"));
  ASSERT_GT(must(read_db_freelist_count(conn_)), 0);

  report = must(optimize_index_db(conn_, 1));
  EXPECT_TRUE(report.vacuumed);
  EXPECT_EQ(must(read_db_freelist_count(conn_)), 0);
}

TEST_F(Upkeep, ClearKeepsChunkIdsGrowing) {
  const auto id = add_file(conn_, "/d/a.pdf", "indexed");
  const auto page = add_page(conn_, id, 1);
  must(conn_.execute(
      "INSERT INTO chunk_vectors(id, page_rowid, start_byte, end_byte, vec) VALUES (1234, ?1, 0, "
      "1, x'00')",
      page));
  must(conn_.execute("DELETE FROM chunk_vectors"));

  must(clear_index_db(conn_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM files"), 0);
  EXPECT_EQ(must(read_schema_version(conn_)), kSchemaVersion);
  const auto id2 = add_file(conn_, "/d/b.pdf", "indexed");
  add_vector(conn_, add_page(conn_, id2, 1));
  EXPECT_EQ(count("SELECT id FROM chunk_vectors"), 1235);
}

TEST_F(Upkeep, ClearWithoutChunksWritesNoSequenceRow) {
  add_file(conn_, "/d/a.pdf", "indexed");
  must(conn_.exec_batch("PRAGMA user_version = 3"));
  must(clear_index_db(conn_));
  EXPECT_EQ(must(read_schema_version(conn_)), kSchemaVersion);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_sequence WHERE name = 'chunk_vectors'"), 0);
}

class Stats : public testing::DbTest {};

TEST_F(Stats, EmptyIndexCountsZero) {
  auto s = must(read_index_stats(conn_));
  EXPECT_EQ(s.indexed_files + s.text_files + s.scanned_files + s.pending_ocr_pages + s.ocr_pages +
                s.error_files + s.encrypted_files,
            0);
  EXPECT_TRUE(must(list_problem_files(conn_, 10)).empty());
}

TEST_F(Stats, KnownIndexCountsEveryCounterAndNeverGoesNegative) {
  const auto text_file = add_file(conn_, "/d/text.pdf", "indexed");
  add_page(conn_, text_file, 1);
  const auto waiting = add_file(conn_, "/d/waiting.pdf", "partial_ocr", 2);
  add_page(conn_, waiting, 1);
  const auto ocred = add_file(conn_, "/d/ocred.pdf", "indexed");
  add_page(conn_, ocred, 1, "ocr");
  add_page(conn_, ocred, 2, "ocr");
  // Failed files that kept their OCR pages count as scanned but not as indexed.
  for (const char* name : {"/d/e1.pdf", "/d/e2.pdf", "/d/e3.pdf"}) {
    add_page(conn_, add_file(conn_, name, "error"), 1, "ocr");
  }
  add_file(conn_, "/d/z.pdf", "encrypted");
  must(conn_.execute(
      "UPDATE files SET extract_version = " + std::to_string(kExtractVersion) + " WHERE id = ?1",
      text_file));

  auto s = must(read_index_stats(conn_));
  EXPECT_EQ(s.indexed_files, 3);
  EXPECT_EQ(s.scanned_files, 5);
  EXPECT_EQ(s.text_files, 1);
  EXPECT_EQ(s.pending_ocr_pages, 2);
  EXPECT_EQ(s.ocr_pages, 5);
  EXPECT_EQ(s.error_files, 3);
  EXPECT_EQ(s.encrypted_files, 1);
  EXPECT_EQ(must(count_indexed_files(conn_)), 3);
  EXPECT_EQ(must(count_files_below_extract_version(conn_)), 2);
  EXPECT_EQ(must(count_pages(conn_)), 7);
}

TEST_F(Stats, ProblemListPutsEncryptedFirstThenByNameAndHonoursTheLimit) {
  add_file(conn_, "/d/b.pdf", "error");
  add_file(conn_, "/d/a.pdf", "error");
  add_file(conn_, "/d/z.pdf", "encrypted");
  must(conn_.execute("UPDATE files SET error_msg = 'bad' WHERE file_name = 'b.pdf'"));
  auto list = must(list_problem_files(conn_, 10));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].file_name, "z.pdf");
  EXPECT_TRUE(list[0].encrypted);
  EXPECT_EQ(list[1].file_name, "a.pdf");
  EXPECT_EQ(list[1].error_msg, "");
  EXPECT_EQ(list[2].error_msg, "bad");
  EXPECT_EQ(must(list_problem_files(conn_, 2)).size(), 2u);
  EXPECT_EQ(must(list_problem_files(conn_, UINT64_MAX)).size(), 3u);
}

TEST_F(Stats, EnglishAndLayoutCounts) {
  for (const char* mark : {"1", "0", "-1", "NULL"}) {
    const auto id = add_file(conn_, std::string("/d/") + mark + ".pdf", "indexed");
    must(conn_.execute(std::string("UPDATE files SET english = ") + mark + " WHERE id = ?1", id));
  }
  EXPECT_EQ(must(count_english_files(conn_)), (std::pair<std::int64_t, std::int64_t>{1, 1}));
  add_page(conn_, 1, 1, "native", "", 4, 1);
  add_page(conn_, 1, 2, "native", "", 0, 1);
  add_page(conn_, 1, 3, "native", "", 0, 0);
  EXPECT_EQ(must(count_layout_done_pages(conn_)), 1);
}

}  // namespace
}  // namespace vorn::db
