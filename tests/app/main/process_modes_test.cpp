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
  if (o.exit_code == 0 && o.out.starts_with("Usage: vornpdf") && o.err.empty()) return "help";
  if (o.exit_code == 2 && o.out.empty() && o.err.starts_with("vornpdf: unknown option ")) {
    return "refused " + o.err.substr(24, o.err.find('\n') - 24);
  }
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
      // Other letter case or a value after "=" make no switch: an option the program does not
      // know, which it refuses rather than start the window for.
      {{"--WORKER"}, "refused --WORKER"},
      {{"--Selfcheck"}, "refused --Selfcheck"},
      {{"--worker=1"}, "refused --worker=1"},
      {{"--bench-index=/pdfs"}, "refused --bench-index=/pdfs"},
      {{"--bench-ocr=", "--selfcheck=x"}, "refused --bench-ocr="},
      {{"-q", "--worker"}, "worker"},
      // "--help" wherever it is an option; the values of the options that take one are values.
      {{"--help"}, "help"},
      {{"--minimized", "--help", "--worker"}, "help"},
      {{"-q", "--help"}, "gui"},
      {{"--query", "--frobnicate"}, "gui"},
      {{"--bench-index", "--help"}, "index"},
      {{"--db", "--frobnicate", "--bench-index", "/pdfs"}, "index"},
      // Unknown options of the program's own form, wherever they stand.
      {{"--frobnicate"}, "refused --frobnicate"},
      {{"--bench-idex", "/pdfs"}, "refused --bench-idex"},
      {{"--selfcheck", "--semantik"}, "refused --semantik"},
      {{"--worker", "--help", "--x"}, "refused --x"},
      // Qt's own options pass, in either of the forms Qt takes, and so do plain arguments.
      {{"-platform", "offscreen"}, "gui"},
      {{"--platform", "offscreen", "-style=Fusion", "-reverse"}, "gui"},
      {{"-title", "--not-ours", "--query=x", "-x", "notes.pdf", "--"}, "gui"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.args, VORN_EXE_PATH, env);
    EXPECT_EQ(which_mode(outcome), c.mode)
        << ::testing::PrintToString(c.args) << "\nout: " << outcome.out << "\nerr: " << outcome.err;
  }
}

// Help and a refused option need no display: they are told before any mode starts.
TEST_F(Executable, HelpAndRefusedOptionsNeedNoDisplay) {
  const std::string no_display = "DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=";
  const Outcome help = run({"--help"}, VORN_EXE_PATH, no_display);
  EXPECT_EQ(help.exit_code, 0) << help.err;
  for (const char* option :
       {"--selfcheck", "--bench-index FOLDER [--db FILE]", "--bench-ocr", "--worker", "-q TEXT",
        "--query-clipboard", "--minimized", "--wait-for-exit", "--help", "-platform"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;
  }
  const Outcome refused = run({"--bench-idex", "/pdfs"}, VORN_EXE_PATH, no_display);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.err, "vornpdf: unknown option --bench-idex\n\n" + help.out);
  EXPECT_EQ(refused.out, "");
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
