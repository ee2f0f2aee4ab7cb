// The index benchmark run by the real executable over real folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "app/main/executable.h"
#include "core/cli/selfcheck_docs.h"
#include "core/platform/instance_lock.h"
#include "tests/support/files.h"
#include "tests/support/pdf_file.h"

namespace {

using namespace vorn::test;
namespace fs = std::filesystem;

// A one-page PDF whose text is `lines` lines of words made from `seed`: every file adds words
// of its own to the index.
std::string text_pdf(int seed, int lines = 40) {
  std::string content = "BT /F1 10 Tf 12 TL 40 760 Td\n";
  for (int line = 0; line < lines; ++line) {
    content += "(";
    for (int word = 0; word < 8; ++word) {
      content += "w" + std::to_string(seed) + "x" + std::to_string(line * 8 + word) + " ";
    }
    content += ") '\n";
  }
  content += "ET";
  return vorn::testing::assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       ">> >> /Contents 5 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"});
}

// What the counting query `sql` finds in the index at `db` (-1 where it cannot be read).
std::int64_t count_rows(const fs::path& db, const std::string& sql) {
  sqlite3* raw = nullptr;
  std::int64_t n = -1;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      n = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(raw);
  return n;
}

std::int64_t count_files(const fs::path& db) {
  return count_rows(db, "SELECT COUNT(*) FROM files");
}

std::string integrity(const fs::path& db) {
  sqlite3* raw = nullptr;
  std::string verdict;
  if (sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(raw);
  return verdict;
}

// Writes to the index at `db` and closes it with its "-wal" and "-shm" files left in place, as a
// run that was killed leaves them.
void leave_wal_behind(const fs::path& db) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
  int persist = 1;
  ASSERT_EQ(sqlite3_file_control(raw, "main", SQLITE_FCNTL_PERSIST_WAL, &persist), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                         "CREATE TABLE IF NOT EXISTS leftover (x); INSERT INTO leftover VALUES (1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
}

// Three one-page PDFs in `folder`, `prefix`0.pdf to `prefix`2.pdf, with words of their own from
// `seed` on.
void write_three_pdfs(const fs::path& folder, const std::string& prefix, int seed) {
  fs::create_directories(folder);
  for (int i = 0; i < 3; ++i) {
    std::ofstream(folder / (prefix + std::to_string(i) + ".pdf"), std::ios::binary)
        << text_pdf(seed + i);
  }
}

// Starts a benchmark of `folder` into `db` as a process of its own over `home`, at its own log
// level.
void start_benchmark(QProcess& bench, const fs::path& home, const fs::path& folder,
                     const fs::path& db) {
  QProcessEnvironment env = process_environment(home);
  env.remove("SPDLOG_LEVEL");
  bench.setProcessEnvironment(env);
  bench.start(VORN_EXE_PATH, {"--bench-index", QString::fromStdString(folder.string()), "--db",
                              QString::fromStdString(db.string())});
  ASSERT_TRUE(bench.waitForStarted());
}

// Runs `meanwhile` while a benchmark of `folder` (three PDFs) into `db` is held still at work:
// the database appears once the run holds its locks, and the run is stopped then. Let go, it
// must end well with the three files indexed.
void while_a_benchmark_is_held(const fs::path& home, const fs::path& folder, const fs::path& db,
                               const std::function<void()>& meanwhile) {
  QProcess bench;
  ASSERT_NO_FATAL_FAILURE(start_benchmark(bench, home, folder, db));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(db); }, 60'000));
  ASSERT_EQ(::kill(static_cast<pid_t>(bench.processId()), SIGSTOP), 0);
  meanwhile();
  ASSERT_EQ(::kill(static_cast<pid_t>(bench.processId()), SIGCONT), 0);
  ASSERT_TRUE(bench.waitForFinished(120'000));
  EXPECT_EQ(bench.exitCode(), 0) << bench.readAllStandardError().toStdString();
  EXPECT_EQ(count_files(db), 3);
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
    // Stale companions of SQLite's own from the run before are deleted, not reused.
    leave_wal_behind(db);
    ASSERT_TRUE(fs::exists(db.string() + "-wal"));
    ASSERT_TRUE(fs::exists(db.string() + "-shm"));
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
      << vorn::cli::build_selfcheck_sample_pdf(vorn::cli::RgbImage{2, 1, {0, 0, 0, 255, 255, 255}});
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

// The workers' models run in the ML runtime, whose own diagnostics would leave a log and a
// session file per worker in the temporary folder: nothing of theirs stays there.
TEST_F(Executable, IndexBenchmarkLeavesNothingOfTheWorkersInTheTemporaryFolder) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  std::ofstream(folder / "sample.pdf", std::ios::binary)
      << vorn::cli::build_selfcheck_sample_pdf(vorn::cli::RgbImage{2, 1, {0, 0, 0, 255, 255, 255}});
  const fs::path tmp = home_ / "tmp";
  fs::create_directories(tmp);
  const Outcome o =
      run({"--bench-index", folder.string(), "--db", (home_ / "bench.db").string()}, VORN_EXE_PATH,
          "VORNPDF_RESOURCE_DIR=" + quote(VORN_RESOURCE_DIR) + " TMPDIR=" + quote(tmp.string()));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  // The OCR pass ran, so the runtime was loaded.
  EXPECT_EQ(o.out.find("ocr=0.00s runs=0"), std::string::npos) << o.out;
  for (const auto& entry : fs::recursive_directory_iterator(tmp)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with("mat-debug-") || name.ends_with(".ses")) << entry.path();
  }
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

// Files beside --db that SQLite did not make, or any beside a file that is not an index, make
// the run refuse before anything is opened: every file stays as it was.
TEST_F(Executable, IndexBenchmarkLeavesFilesBesideTheDatabaseAlone) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  // An index of an earlier run, to pair with companions that are not its own.
  const fs::path index = home_ / "index.db";
  ASSERT_EQ(run({"--bench-index", folder.string(), "--db", index.string()}).exit_code, 0);
  const fs::path wal_copy = home_ / "genuine-wal";
  const fs::path shm_copy = home_ / "genuine-shm";
  {
    const fs::path other = home_ / "other-index.db";
    fs::copy_file(index, other);
    leave_wal_behind(other);
    fs::rename(other.string() + "-wal", wal_copy);
    fs::rename(other.string() + "-shm", shm_copy);
  }
  struct Case {
    std::string name;  // of the database
    std::string db;    // its bytes; "-" for none, "=index" for the earlier index
    std::string wal;   // "-" for no file, "=wal" for a genuine log
    std::string shm;   // "-" for no file, "=shm" for a genuine one
  };
  const Case cases[] = {
      {"notes.txt", "my notes", "-", "my shared notes"},
      {"notes2.txt", "my notes", "=wal", "=shm"},
      {"empty.txt", "", "user wal", "-"},
      {"empty2.txt", "", "", "-"},
      {"missing.db", "-", "user wal", "-"},
      {"missing2.db", "-", "-", "=shm"},
      {"index-junk-shm.db", "=index", "-", "junk"},
      {"index-junk-wal.db", "=index", "junk", "=shm"},
  };
  const auto file_of = [&](const std::string& contents) -> std::string {
    if (contents == "=index") return vorn::testing::read_file(index);
    if (contents == "=wal") return vorn::testing::read_file(wal_copy);
    if (contents == "=shm") return vorn::testing::read_file(shm_copy);
    return contents;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path db = home_ / c.name;
    std::map<fs::path, std::string> before;
    const std::pair<std::string, std::string> parts[] = {
        {"", c.db}, {"-wal", c.wal}, {"-shm", c.shm}};
    for (const auto& [suffix, contents] : parts) {
      if (contents == "-") continue;
      const fs::path p = db.string() + suffix;
      std::ofstream(p, std::ios::binary) << file_of(contents);
      before[p] = file_of(contents);
    }
    const Outcome o = run({"--bench-index", folder.string(), "--db", db.string()});
    EXPECT_EQ(o.exit_code, 1) << o.out;
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("refusing to replace " + db.string()), std::string::npos) << o.err;
    for (const auto& [suffix, contents] : parts) {
      const fs::path p = db.string() + suffix;
      if (before.contains(p)) {
        EXPECT_TRUE(vorn::testing::read_file(p) == before[p]) << p << " changed";
      } else {
        EXPECT_FALSE(fs::exists(p)) << p;
      }
    }
    EXPECT_FALSE(fs::exists(db.string() + ".lock"));
  }
}

// A window running on its index holds the instance lock in its data folder: a run on that
// index is refused and the window's index stays whole.
TEST_F(Executable, IndexBenchmarkRefusesTheIndexOfARunningWindow) {
  const fs::path folder = home_ / "pdfs";
  write_three_pdfs(folder, "w", 200);
  const fs::path data = home_ / ".local" / "share" / "VornPdf";
  const fs::path db = data / "index_v2.db";
  fs::create_directories(home_ / ".config" / "VornPdf");
  std::ofstream(home_ / ".config" / "VornPdf" / "settings.json")
      << R"({"roots": [")" << folder.string()
      << R"("], "first_run_completed": true, "ocr_enabled": false, "preview_visible": true,
            "theme": "System", "max_results": 500, "match_filename": false,
            "case_sensitive": false, "semantic_enabled": false, "semantic_default_applied": true,
            "check_updates": false})";

  QProcess window;
  QProcessEnvironment env = process_environment(home_);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  window.setProcessEnvironment(env);
  window.start(VORN_EXE_PATH, {});
  ASSERT_TRUE(window.waitForStarted());
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_files(db) == 3; }, 120'000))
      << window.readAllStandardError().toStdString();

  const fs::path other = home_ / "other";
  fs::create_directories(other);
  const Outcome o = run({"--bench-index", other.string(), "--db", db.string()});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("VornPdf is running on " + db.string()), std::string::npos) << o.err;
  EXPECT_EQ(count_files(db), 3);
  EXPECT_EQ(window.state(), QProcess::Running);
  window.terminate();
  EXPECT_TRUE(window.waitForFinished(30'000));

  // Without the window the same run may replace the index.
  const Outcome after = run({"--bench-index", other.string(), "--db", db.string()});
  EXPECT_EQ(after.exit_code, 0) << after.err;
  EXPECT_EQ(count_files(db), 0);
}

// A benchmark at work on the window's index, in a data folder where no window ran yet, keeps the
// window out: the window says why and fails to start instead of handing itself to a window that
// is not there; the run goes on and ends well.
TEST_F(Executable, AWindowStartedWhileTheBenchmarkRunsOnItsIndexRefusesToStart) {
  const fs::path folder = home_ / "pdfs";
  write_three_pdfs(folder, "b", 300);
  const fs::path data = home_ / ".local" / "share" / "VornPdf";
  const fs::path db = data / "index_v2.db";
  ASSERT_FALSE(fs::exists(data));

  while_a_benchmark_is_held(home_, folder, db, [&] {
    const Outcome window = run({}, VORN_EXE_PATH, "QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(window.exit_code, 1) << window.err;
    EXPECT_NE(window.err.find("the index benchmark is running on " + db.string()),
              std::string::npos)
        << window.err;
  });
}

// Two runs on two databases of one folder: the second is not refused for a window that does not
// run, and both end well.
TEST_F(Executable, IndexBenchmarksOnTwoDatabasesOfOneFolderRunSideBySide) {
  const fs::path folder = home_ / "pdfs";
  write_three_pdfs(folder, "t", 400);
  const fs::path first = home_ / "t" / "first.db";
  const fs::path second = home_ / "t" / "second.db";
  ASSERT_NO_FATAL_FAILURE(while_a_benchmark_is_held(home_, folder, first, [&] {
    const Outcome o = run({"--bench-index", folder.string(), "--db", second.string()});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with("files=3 pages=3\n")) << o.out;
  }));

  // A window on that folder's index keeps runs out, and the message names the window's index.
  auto window = vorn::platform::InstanceLock::acquire(home_ / "t" / "instance.lock", false);
  ASSERT_TRUE(window && *window);
  const Outcome refused = run({"--bench-index", folder.string(), "--db", second.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("VornPdf is running on " + (home_ / "t" / "index_v2.db").string()),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(count_files(second), 3);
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

// A missing folder or a file is refused instead of indexed as an empty folder; a relative
// folder is indexed under its absolute path.
TEST_F(Executable, IndexBenchmarkRefusesAMissingFolderOrAFileAndTakesARelativeOne) {
  const fs::path file = home_ / "paper.pdf";
  std::ofstream(file, std::ios::binary) << text_pdf(1);
  for (const fs::path& folder : {home_ / "nowhere", file}) {
    SCOPED_TRACE(folder.string());
    const Outcome o = run({"--bench-index", folder.string(), "--db", (home_ / "x.db").string()});
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(folder.string()), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(home_ / "x.db"));
  }

  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  std::ofstream(folder / "a.pdf", std::ios::binary) << text_pdf(2);
  const fs::path relative = fs::relative(folder, fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  const fs::path db = home_ / "bench.db";
  const Outcome o = run({"--bench-index", relative.string(), "--db", db.string()});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("files=1 pages=1\n")) << o.out;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT display_path FROM files", -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  const std::string stored = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  EXPECT_EQ(fs::path(stored), folder / "a.pdf");
  sqlite3_finalize(statement);
  sqlite3_close(raw);
}

// While one run holds the database, a second is refused and deletes nothing.
TEST_F(Executable, IndexBenchmarkRefusesASecondRunOnTheSameDatabase) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  std::ofstream(folder / "a.pdf", std::ios::binary) << text_pdf(3);
  const fs::path db = home_ / "bench.db";
  ASSERT_EQ(run({"--bench-index", folder.string(), "--db", db.string()}).exit_code, 0);
  ASSERT_EQ(count_files(db), 1);

  // The lock a running benchmark holds.
  auto held = vorn::platform::InstanceLock::acquire(db.string() + ".lock", false);
  ASSERT_TRUE(held && *held);
  const Outcome o = run({"--bench-index", folder.string(), "--db", db.string()});
  EXPECT_EQ(o.exit_code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("another index benchmark is using " + db.string()), std::string::npos)
      << o.err;
  EXPECT_EQ(count_files(db), 1);
  held->reset();
  EXPECT_EQ(run({"--bench-index", folder.string(), "--db", db.string()}).exit_code, 0);
}

// A folder the walk cannot list is named in the report, not passed over in silence. Root reads
// every folder, so the run drops to an ordinary user for this.
TEST_F(Executable, IndexBenchmarkNamesAFolderItCannotRead) {
  const fs::path folder = home_ / "pdfs";
  const fs::path closed = folder / "closed";
  fs::create_directories(closed);
  std::ofstream(folder / "a.pdf", std::ios::binary) << text_pdf(4);
  std::ofstream(closed / "b.pdf", std::ios::binary) << text_pdf(5);
  std::string as_user;
  if (::geteuid() == 0) {
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    ASSERT_EQ(std::system(("chown -R 65534:65534 " + quote(home_.string())).c_str()), 0);
    fs::permissions(home_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  }
  fs::permissions(closed, fs::perms::none);
  const fs::path db = home_ / "bench.db";
  const Outcome o =
      run({"--bench-index", folder.string(), "--db", db.string()}, VORN_EXE_PATH, as_user);
  fs::permissions(closed, fs::perms::owner_all);
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("files=1 pages=1\n")) << o.out;
  EXPECT_NE(o.out.find("\nunreadable=" + closed.string() + "\n"), std::string::npos) << o.out;
}

// `pages` pages of one line of text each.
std::string long_pdf(int pages) {
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(5 + i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  const std::string content = "BT /F1 12 Tf 40 700 Td (a long document page) Tj ET";
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream");
  for (int i = 0; i < pages; ++i) {
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R "
        ">> >> /Contents 4 0 R >>");
  }
  return vorn::testing::assemble_pdf(objects);
}

// The folder is renamed once the first file is stored, while the lanes still read the rest:
// the files that could no longer be read are not taken for broken ones, the folder is named as
// gone and the run fails.
TEST_F(Executable, IndexBenchmarkReportsAFolderThatWentAwayMidRun) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  constexpr int kFiles = 120;
  // Each takes the worker a while, so that most are still unread when the folder goes.
  const std::string document = long_pdf(300);
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(folder / ("f" + std::to_string(i) + ".pdf"), std::ios::binary) << document;
  }
  const fs::path db = home_ / "bench.db";
  QProcess bench;
  ASSERT_NO_FATAL_FAILURE(start_benchmark(bench, home_, folder, db));
  ASSERT_TRUE(QTest::qWaitFor([&] { return count_files(db) >= 1; }, 120'000));
  fs::rename(folder, home_ / "renamed");
  ASSERT_TRUE(bench.waitForFinished(300'000));
  const std::string out = bench.readAllStandardOutput().toStdString();
  const std::string err = bench.readAllStandardError().toStdString();
  EXPECT_EQ(bench.exitCode(), 1) << out << err;
  EXPECT_NE(out.find("\nunreadable=" + folder.string() + "\n"), std::string::npos) << out;
  EXPECT_NE(err.find("folder " + folder.string() + " went away"), std::string::npos) << err;
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM files WHERE status = 'error'"), 0) << out;
  // The rename came before every file was read: those left have no row.
  EXPECT_LT(count_files(db), kFiles) << out;
}

// A PDF that grows while the run reads it (a download still being written) cannot be indexed
// as one version: the run names it and fails instead of leaving it out in silence.
TEST_F(Executable, IndexBenchmarkReportsAPdfThatKeptGrowing) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  std::ofstream(folder / "steady.pdf", std::ios::binary) << text_pdf(7);
  const fs::path growing = folder / "growing.pdf";
  std::ofstream(growing, std::ios::binary) << long_pdf(300);
  std::atomic<bool> done{false};
  std::jthread writer([&] {
    std::ofstream out(growing, std::ios::binary | std::ios::app);
    while (!done) {
      out << "% more\n" << std::flush;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const fs::path db = home_ / "bench.db";
  const Outcome o = run({"--bench-index", folder.string(), "--db", db.string()});
  done = true;
  writer.join();
  EXPECT_EQ(o.exit_code, 1) << o.out << o.err;
  EXPECT_TRUE(o.out.starts_with("files=1 pages=1\n")) << o.out;
  EXPECT_NE(o.out.find("\nchanging=" + growing.string() + "\n"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("1 file(s) kept changing while they were read"), std::string::npos) << o.err;
}

// With the database on a "full disk" (a file size limit), the run reports the results it could
// not store and fails; what was stored before stays whole.
TEST_F(Executable, IndexBenchmarkOnAFullDiskFailsAndKeepsWhatWasStored) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) {
    std::ofstream(folder / ("f" + std::to_string(i) + ".pdf"), std::ios::binary)
        << text_pdf(100 + i, 60);
  }
  const fs::path db = home_ / "bench.db";
  // Writes past the limit fail with "file too large" instead of killing the process.
  const std::string limited =
      "prlimit --fsize=1048576 -- bash -c 'trap \"\" XFSZ; exec \"$@\"' limited";
  const Outcome o =
      run({"--bench-index", folder.string(), "--db", db.string()}, VORN_EXE_PATH, limited);
  EXPECT_EQ(o.exit_code, 1) << o.out << o.err;
  // Storing stops once the database refuses writes, and every file it did not store counts.
  const std::size_t failures_at = o.out.find("\nstore_failures=");
  ASSERT_NE(failures_at, std::string::npos) << o.out;
  EXPECT_NE(o.err.find("could not be stored"), std::string::npos) << o.err;
  const std::int64_t stored = count_files(db);
  EXPECT_EQ(std::stoi(o.out.substr(failures_at + 16)), kFiles - stored) << o.out;
  EXPECT_GT(stored, 0);
  EXPECT_LT(stored, kFiles);
  EXPECT_TRUE(o.out.starts_with("files=" + std::to_string(stored) + " ")) << o.out;
  EXPECT_EQ(integrity(db), "ok");
}

// A page tree that declares tens of millions or billions of pages over one real page: the file is
// indexed with its one page, and no process of the run grows past a few hundred megabytes
// (it took gigabytes, or died, while tables were sized from the declared count).
TEST_F(Executable, IndexBenchmarkReadsPageTreeBombsWithBoundedMemory) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  for (const std::string count : {"30000000", "2000000000"}) {
    std::ofstream(folder / ("bomb" + count + ".pdf"), std::ios::binary)
        << vorn::testing::page_tree_bomb(count);
  }
  const Outcome o = run({"--bench-index", folder.string(), "--db", (home_ / "bench.db").string()});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("files=2 pages=2\n")) << o.out;
  // The largest process among the waited-for descendants: the benchmark and its workers.
  rusage usage{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 1024 * 1024) << "peak kilobytes";
}

// A PDF 18 folders of 250-byte names deep lies past the system's path limit (4,096 bytes):
// it is walked, read and indexed like any other.
TEST_F(Executable, IndexBenchmarkIndexesAPdfDeeperThanThePathLimit) {
  const fs::path folder = home_ / "pdfs";
  fs::create_directories(folder);
  std::ofstream(folder / "top.pdf", std::ios::binary) << text_pdf(6);
  // Made a folder at a time through descriptors: the whole path is too long for the system.
  int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  fs::path deep = folder;
  for (int level = 0; level < 18; ++level) {
    const std::string name =
        std::string(246, static_cast<char>('a' + level)) + std::to_string(1000 + level);
    ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
    const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    ASSERT_GE(next, 0);
    at = next;
    deep /= name;
  }
  ASSERT_GT(deep.native().size(), std::size_t{PATH_MAX});
  {
    const std::string bytes = text_pdf(7);
    const int file = ::openat(at, "deep.pdf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
  }
  ::close(at);
  const fs::path db = home_ / "bench.db";
  const Outcome o = run({"--bench-index", folder.string(), "--db", db.string()});
  // The standard library cannot remove what is past the limit; rm walks by descriptors.
  ASSERT_EQ(
      std::system(("rm -rf " + quote((folder / std::string(246, 'a')).string()) + "*").c_str()), 0);
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("files=2 pages=2\n")) << o.out;
  EXPECT_EQ(o.out.find("unreadable="), std::string::npos) << o.out;
}

}  // namespace
