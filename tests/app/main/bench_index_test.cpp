// The index benchmark run by the real executable over real folders.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/main/executable.h"
#include "core/cli/selfcheck_docs.h"
#include "tests/support/files.h"

namespace {

using namespace vorn::test;
namespace fs = std::filesystem;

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
  ASSERT_EQ(o.exit_code, 0) << o.err;
  const fs::path db = home_ / ".local" / "share" / "VornPdf" / "bench-index" / "index.db";
  EXPECT_TRUE(o.out.ends_with("db=" + db.string() + "\n")) << o.out;
  EXPECT_TRUE(fs::exists(db));
}

TEST_F(Executable, IndexBenchmarkCountsTheFilesAndPagesOfARealPdf) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  // Page 1 has a text layer, page 2 only a one-pixel picture for the OCR pass.
  std::ofstream(folder / "sample.pdf", std::ios::binary)
      << vorn::cli::build_selfcheck_sample_pdf(vorn::cli::RgbImage{1, 1, {0, 0, 0}});
  const fs::path db = home_ / "bench.db";
  const Outcome o = run({"--bench-index", folder.string(), "--db", db.string()}, VORN_EXE_PATH,
                        "VORNPDF_RESOURCE_DIR=" + quote(VORN_RESOURCE_DIR));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("files=1 pages=2\ntier1=")) << o.out;
  EXPECT_TRUE(o.out.ends_with("\ndb=" + db.string() + "\n")) << o.out;
  std::size_t lines = 0;
  for (char c : o.out) lines += c == '\n';
  EXPECT_EQ(lines, 7u);
}

TEST_F(Executable, IndexBenchmarkReportsAnUnusableDatabaseFolder) {
  const fs::path file = home_ / "plain";
  std::ofstream(file) << "x";
  const Outcome o = run({"--bench-index", home_.string(), "--db", (file / "x.db").string()});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_TRUE(o.err.starts_with("Error: ")) << o.err;
}

// The benchmark empties its database first: whatever else lies at --db stays as it was, with its
// "-wal" and "-shm" neighbours, and the run ends with an error naming the path.
TEST_F(Executable, IndexBenchmarkRefusesToReplaceWhatIsNotAnIndex) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  const fs::path notes = home_ / "notes.txt";
  std::ofstream(notes) << "my notes";
  const fs::path pdf = folder / "paper.pdf";
  std::ofstream(pdf) << "%PDF-1.4 not really";
  const fs::path empty_folder = home_ / "empty";
  fs::create_directories(empty_folder);
  const fs::path link = home_ / "link.db";
  fs::create_symlink(notes, link);
  const fs::path other_db = home_ / "other.db";
  // An SQLite database of another program: valid, but without the index's tables.
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(other_db.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE notes (text TEXT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    std::ofstream(other_db.string() + "-wal") << "wal of another program";
  }
  struct Case {
    fs::path db;
    bool names_path;
  };
  const Case cases[] = {{notes, true},    {pdf, true}, {empty_folder, true}, {link, true},
                        {other_db, true}, {"", false}, {":memory:", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db.string());
    std::string before;
    if (fs::is_regular_file(fs::symlink_status(c.db))) {
      before = vorn::testing::read_file(c.db);
    }
    const Outcome o = run({"--bench-index", folder.string(), "--db", c.db.string()});
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(o.err.starts_with("Error: ")) << o.err;
    if (c.names_path) {
      EXPECT_NE(o.err.find(c.db.string()), std::string::npos) << o.err;
    }
    if (!before.empty()) {
      EXPECT_EQ(vorn::testing::read_file(c.db), before);
    }
  }
  EXPECT_TRUE(fs::is_directory(empty_folder));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(vorn::testing::read_file(other_db.string() + "-wal"), "wal of another program");
  EXPECT_EQ(vorn::testing::read_file(notes), "my notes");
}

// An empty file and an index of an earlier run are both replaced by a fresh index.
TEST_F(Executable, IndexBenchmarkReplacesAnEmptyFileOrAnEarlierIndex) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  const fs::path db = home_ / "bench.db";
  std::ofstream{db};
  for (int run_number = 0; run_number < 2; ++run_number) {
    const Outcome o = run({"--bench-index", folder.string(), "--db", db.string()});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with("files=0 pages=0\n")) << o.out;
  }
}

}  // namespace
