// A PDF rewritten while the worker reads it is stored as the version read whole, under that
// version's size and date; one that never holds still is stored as nothing.
#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/indexer/index_files.h"
#include "core/platform/path_key.h"
#include "indexer_fixture.h"

namespace vorn::indexer::testing {
namespace {

ScannedFile as_walked(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  const auto mtime = fs::last_write_time(path, ec);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                        .count();
  return ScannedFile{platform::make_path_key(path), secs, ec ? 0 : size, 0};
}

class ChangedWhileReadTest : public IndexerTest {
 protected:
  // The real worker, with `between` run after each of its extractions, before the answer is
  // taken; `extractions_` counts them.
  void rewrite_after_extractions(IndexerHandle& handle, std::function<void(int)> between) {
    auto real = handle.background_worker();
    handle.set_background_worker([this, real, between](const protocol::WorkerRequest& r) {
      auto answer = real(r);
      if (std::holds_alternative<protocol::request::Extract>(r)) between(++extractions_);
      return answer;
    });
  }
  int extractions_ = 0;
};

TEST_F(ChangedWhileReadTest, AFileRewrittenDuringItsExtractionIsReadAgainAndStoredAsTheNewVersion) {
  const fs::path path = docs_ / "report.pdf";
  std::vector<std::string> old_pages;
  for (int k = 0; k < 40; ++k) old_pages.push_back("old draft page " + std::to_string(k));
  write_pdf(path, old_pages);
  set_mtime(path, 1'700'000'000);
  const ScannedFile walked = as_walked(path);

  IndexerHandle& handle = start();
  rewrite_after_extractions(handle, [&](int n) {
    if (n == 1) write_pdf(path, {"final text one", "final text two", "final text three"});
  });
  EXPECT_TRUE(index_pdf_files(handle, {walked}));
  EXPECT_EQ(extractions_, 2);

  EXPECT_EQ(query("SELECT page_count FROM files"), 3);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_meta"), 3);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'draft'"), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'final'"), 3);
  const ScannedFile now = as_walked(path);
  EXPECT_EQ(query("SELECT size_bytes FROM files"), static_cast<std::int64_t>(now.size_bytes));
  EXPECT_EQ(query("SELECT mtime_secs FROM files"), now.mtime_secs);
}

TEST_F(ChangedWhileReadTest, AFileThatKeepsChangingIsStoredAsNothing) {
  const fs::path path = docs_ / "log.pdf";
  write_pdf(path, {"version 0"});
  const ScannedFile walked = as_walked(path);
  IndexerHandle& handle = start();
  rewrite_after_extractions(handle, [&](int n) {
    write_pdf(path, {"version " + std::to_string(n)});
    set_mtime(path, 1'700'000'000 + n);
  });
  EXPECT_FALSE(index_pdf_files(handle, {walked}));
  EXPECT_EQ(extractions_, 3);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 0);
}

}  // namespace
}  // namespace vorn::indexer::testing
