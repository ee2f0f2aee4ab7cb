// The mode switches of the real executable, each run as its own process with a fresh HOME.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/running_program.h"
#include "core/db/connection.h"
#include "tests/support/child_processes.h"

namespace {

using namespace vorn::test;
namespace fs = std::filesystem;

// The modes are told apart by their first output. Every mode that does work is made to fail at
// its first step, so the table stays quick: no temporary folder exists, and the home and the
// database paths lie below a plain file.
std::string which_mode(const Outcome& o) {
  if (o.exit_code == 0 && o.out.empty() && o.err.empty()) return "worker";
  if (o.exit_code == 1 && o.err.starts_with("startup failed: ")) return "gui";
  if (o.err == "Error: Missing folder after --bench-index\n") return "missing";
  if (o.out.starts_with("=== Running VornPdf Self-Check ===\n")) return "selfcheck";
  if (o.out.starts_with(std::string(66, '=') + "\n         VornPdf v2")) return "ocr";
  if (o.exit_code == 1 && o.out.empty() && o.err.starts_with("Error: ")) return "index";
  return "?";
}

TEST_F(Executable, SwitchOrderDbRulesAndExactSpelling) {
  const fs::path file = home_ / "file";
  std::ofstream(file) << "x";
  const std::string db = (file / "x.db").string();
  const std::string env =
      "HOME=" + quote(file.string()) + " TMPDIR=" + quote((home_ / "none").string());
  const struct {
    std::vector<std::string> args;
    std::string mode;
  } cases[] = {
      {{}, "gui"},
      {{"--worker"}, "worker"},
      {{"--selfcheck", "--worker"}, "worker"},
      {{"--bench-ocr", "--selfcheck"}, "selfcheck"},
      {{"--bench-index", "/pdfs", "--bench-ocr"}, "ocr"},
      {{"--bench-index", "/pdfs"}, "index"},
      {{"--bench-index"}, "missing"},
      {{"--db", db, "--bench-index"}, "missing"},
      {{"--bench-index", "/pdfs", "--db"}, "index"},
      {{"--db", db, "--bench-index", "/pdfs"}, "index"},
      {{"--bench-index", "--db"}, "index"},  // "--db" is the folder
      {{"--WORKER"}, "gui"},
      {{"--Selfcheck"}, "gui"},
      {{"--worker=1"}, "gui"},
      {{"--bench-index=/pdfs"}, "gui"},
      {{"--bench-ocr=", "--selfcheck=x"}, "gui"},
      {{"-q", "--worker"}, "worker"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.args, VORN_EXE_PATH, env);
    EXPECT_EQ(which_mode(outcome), c.mode)
        << ::testing::PrintToString(c.args) << "\nout: " << outcome.out << "\nerr: " << outcome.err;
  }
}

TEST_F(Executable, ProgramPathCountsAsAnArgument) {
  const Outcome outcome = run({}, "--selfcheck", "TMPDIR=" + quote((home_ / "none").string()));
  EXPECT_EQ(which_mode(outcome), "selfcheck");
  EXPECT_EQ(outcome.exit_code, 1);
}

TEST_F(Executable, WorkerSetsUpItsLogInTheLocalDataFolder) {
  const fs::path log = home_ / ".local" / "share" / "VornPdf" / "logs" / "vornpdf-worker.log";
  EXPECT_EQ(run({"--worker"}).exit_code, 0);
  ASSERT_TRUE(fs::exists(log));
  // Appended to, never emptied: all workers share the file.
  std::ofstream(log) << "from an earlier worker\n";
  EXPECT_EQ(run({"--worker"}).exit_code, 0);
  EXPECT_EQ(read(log), "from an earlier worker\n");
  EXPECT_FALSE(fs::exists(log.parent_path() / "vornpdf.log"));
}

// libcurl and libarchive serve only downloads and updates: they are loaded when one begins, so
// neither the window nor a worker waits at its start for the libraries they bring. What the
// started processes map is read once the window's first scan has stored its PDF, read by a
// worker.
using StartedWindow = RunningProgram;
TEST_F(StartedWindow, MapsNeitherTheDownloadNorTheArchiveLibrary) {
  QProcess program;
  ASSERT_TRUE(start_until_logged(program, "scan complete"));
  const fs::path index = home_ / ".local" / "share" / "VornPdf" / "index_v2.db";
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        auto conn = vorn::db::open_read_only_index_db(index);
        return conn && conn->query_int64("SELECT COUNT(*) FROM files WHERE status = 'indexed'")
                               .value_or(0) == 1;
      },
      60'000));
  const int window = static_cast<int>(program.processId());
  std::vector<int> processes = vorn::testing::child_pids(window);
  EXPECT_GE(processes.size(), 2u) << "the window's two workers";
  processes.push_back(window);
  for (const int pid : processes) {
    const std::string maps = read("/proc/" + std::to_string(pid) + "/maps");
    EXPECT_FALSE(maps.empty()) << pid;
    EXPECT_EQ(maps.find("libcurl"), std::string::npos) << pid;
    EXPECT_EQ(maps.find("libarchive"), std::string::npos) << pid;
  }
  ASSERT_NO_FATAL_FAILURE(terminate_and_expect_a_clean_end(program));
}

}  // namespace
