// The index benchmark run by the real executable over real folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/main/executable.h"

namespace {

using namespace vorn::test;
namespace fs = std::filesystem;

bool lacks_background_passes(const Outcome& o) {
  return o.err == "Error: the index benchmark needs the indexer's background passes\n";
}

TEST_F(Executable, IndexBenchmarkOfAnEmptyFolderStartsFreshEachRun) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  // The database folder does not exist yet.
  const fs::path db = home_ / "new" / "deeper" / "bench.db";
  const std::string expected =
      "files=0 pages=0\n"
      "info=0.00s runs=0 ms/page=0.00\n"
      "embed=0.00s runs=0 ms/page=0.00\n"
      "ocr=0.00s runs=0 ms/page=0.00\n"
      "figures=0.00s runs=0 processed=0 ms/page=0.00\n"
      "db=" +
      db.string() + "\n";
  for (int run_number = 0; run_number < 2; ++run_number) {
    const Outcome o = run({"--bench-index", folder.string(), "--db", db.string()});
    if (lacks_background_passes(o)) {
      EXPECT_EQ(o.exit_code, 1);
      return;
    }
    ASSERT_EQ(o.exit_code, 0) << o.err;
    // The tier-1 time varies; everything else is fixed.
    const std::size_t tier1 = o.out.find("\ntier1=");
    ASSERT_NE(tier1, std::string::npos) << o.out;
    const std::size_t end = o.out.find("s\n", tier1);
    ASSERT_NE(end, std::string::npos);
    const std::string seconds = o.out.substr(tier1 + 7, end - tier1 - 7);
    EXPECT_EQ(seconds.size() - seconds.find('.'), 3u) << seconds;
    EXPECT_EQ(o.out.substr(0, tier1 + 1) + o.out.substr(end + 2), expected);
    EXPECT_TRUE(fs::exists(db));
    // A stale companion from the run before is deleted, not reused.
    std::ofstream(db.string() + "-wal") << "junk";
  }
}

TEST_F(Executable, IndexBenchmarkWithoutDbUsesItsOwnFolderInTheLocalDataFolder) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  const Outcome o = run({"--bench-index", folder.string()});
  if (lacks_background_passes(o)) return;
  ASSERT_EQ(o.exit_code, 0) << o.err;
  const fs::path db = home_ / ".local" / "share" / "VornPdf" / "bench-index" / "index.db";
  EXPECT_TRUE(o.out.ends_with("db=" + db.string() + "\n")) << o.out;
  EXPECT_TRUE(fs::exists(db));
}

TEST_F(Executable, IndexBenchmarkReportsAnUnusableDatabaseFolder) {
  const fs::path file = home_ / "plain";
  std::ofstream(file) << "x";
  const Outcome o = run({"--bench-index", home_.string(), "--db", (file / "x.db").string()});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(o.err.starts_with("Error: ")) << o.err;
}

}  // namespace
