#include "core/log/capped_writer.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace vorn::log {
namespace {

namespace fs = std::filesystem;

class CappedWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn-capped-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
    live_ = dir_ / "vornpdf-worker.log";
    old_ = dir_ / "vornpdf-worker.old.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }

  fs::path dir_, live_, old_;
};

TEST_F(CappedWriterTest, AppendModeCountsFromTheExistingSize) {
  write_file(live_, "earlier\n");
  auto writer = open_capped_log_writer(live_, old_, /*append=*/true);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->written, 8u);
  EXPECT_EQ(writer->cap, 10'485'760u);
  ASSERT_TRUE(write_log_with_rotation(*writer, "later\n"));
  EXPECT_EQ(read(live_), "earlier\nlater\n");
  EXPECT_EQ(writer->written, 14u);
}

TEST_F(CappedWriterTest, TruncateModeStartsAnEmptyFile) {
  write_file(live_, "previous run\n");
  auto writer = open_capped_log_writer(live_, old_, /*append=*/false);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->written, 0u);
  ASSERT_TRUE(write_log_with_rotation(*writer, "new\n"));
  EXPECT_EQ(read(live_), "new\n");
}

TEST_F(CappedWriterTest, OpenFailureGivesNothing) {
  EXPECT_FALSE(open_capped_log_writer(dir_ / "missing" / "x.log", dir_ / "x.old.log", true));
}

TEST_F(CappedWriterTest, FileAtTheCapRotatesBeforeTheFirstRecord) {
  const std::string full(kLogFileCap, 'a');
  write_file(live_, full);
  write_file(old_, "oldest generation");
  auto writer = open_capped_log_writer(live_, old_, /*append=*/true);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(write_log_with_rotation(*writer, "first record\n"));
  EXPECT_EQ(read(old_), full);  // the generation before it is gone
  EXPECT_EQ(read(live_), "first record\n");
  EXPECT_EQ(writer->written, 13u);
}

TEST_F(CappedWriterTest, RecordCrossingTheCapIsWrittenWholeAndTheNextStartsTheNewFile) {
  write_file(live_, std::string(kLogFileCap - 5, 'a'));
  auto writer = open_capped_log_writer(live_, old_, /*append=*/true);
  ASSERT_TRUE(writer);
  const std::string big(100, 'b');
  ASSERT_TRUE(write_log_with_rotation(*writer, big));
  EXPECT_FALSE(fs::exists(old_));
  EXPECT_EQ(fs::file_size(live_), kLogFileCap - 5 + 100);
  ASSERT_TRUE(write_log_with_rotation(*writer, "next\n"));
  EXPECT_EQ(fs::file_size(old_), kLogFileCap - 5 + 100);
  EXPECT_EQ(read(live_), "next\n");
}

TEST_F(CappedWriterTest, FailedRenameKeepsAppendingAndRetriesAtTheNextRecord) {
  write_file(live_, std::string(kLogFileCap, 'a'));
  // A folder with content in place of the old file: it can neither be deleted nor replaced.
  fs::create_directories(old_ / "blocker");
  auto writer = open_capped_log_writer(live_, old_, /*append=*/true);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(write_log_with_rotation(*writer, "kept\n"));
  EXPECT_EQ(fs::file_size(live_), kLogFileCap + 5);
  EXPECT_GE(writer->written, kLogFileCap);

  fs::remove_all(old_);
  ASSERT_TRUE(write_log_with_rotation(*writer, "rotated\n"));
  EXPECT_EQ(fs::file_size(old_), kLogFileCap + 5);
  EXPECT_EQ(read(live_), "rotated\n");
}

TEST_F(CappedWriterTest, WriterThatLostItsFileToAnotherProcessFollowsTheFileUntilItsOwnCap) {
  // Two workers share one log: the first rotates; the second keeps its handle on the moved file.
  write_file(live_, std::string(kLogFileCap - 10, 'a'));
  auto first = open_capped_log_writer(live_, old_, /*append=*/true);
  auto second = open_capped_log_writer(live_, old_, /*append=*/true);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(write_log_with_rotation(*first, std::string(20, 'x')));
  ASSERT_TRUE(write_log_with_rotation(*first, "first after rotation\n"));
  ASSERT_TRUE(write_log_with_rotation(*second, "second\n"));
  EXPECT_EQ(read(live_), "first after rotation\n");
  EXPECT_TRUE(read(old_).ends_with(std::string(20, 'x') + "second\n"));
}

TEST_F(CappedWriterTest, WriterWithoutFileDropsRecordsQuietly) {
  auto writer = open_capped_log_writer(live_, old_, /*append=*/false);
  ASSERT_TRUE(writer);
  writer->file.reset();
  EXPECT_TRUE(write_log_with_rotation(*writer, "dropped\n"));
  EXPECT_EQ(read(live_), "");
}

TEST_F(CappedWriterTest, SinkRotatesRecordsOfALogger) {
  write_file(live_, std::string(kLogFileCap, 'a'));
  auto writer = open_capped_log_writer(live_, old_, /*append=*/true);
  ASSERT_TRUE(writer);
  auto sink = std::make_shared<CappedLogSink>(std::move(*writer));
  sink->set_pattern("%v");
  spdlog::logger logger("vornpdf::test", sink);
  logger.warn("one");
  logger.warn("two");
  EXPECT_EQ(fs::file_size(old_), kLogFileCap);
  EXPECT_EQ(read(live_), "one\ntwo\n");
}

}  // namespace
}  // namespace vorn::log
