// The self-check run by the real executable: its own document, index and worker processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/main/executable.h"
#include "tests/support/loopback_server.h"
#include "tests/support/model_mirror.h"

namespace {

using namespace vorn::test;
namespace fs = std::filesystem;

TEST_F(Executable, SelfCheckPassesItsStepsAndLeavesNothingBehind) {
  const fs::path tmp = home_ / "tmp";
  fs::create_directories(tmp);
  const Outcome o =
      run({"--selfcheck"}, VORN_EXE_PATH,
          "TMPDIR=" + quote(tmp.string()) + " VORNPDF_RESOURCE_DIR=" + quote(VORN_RESOURCE_DIR));
  const std::string through_4d =
      "=== Running VornPdf Self-Check ===\n"
      "1. Initializing SQLite index and WorkerPool\n"
      "2. Creating synthetic 2-page PDF (Page 1: native, Page 2: rasterized image scan)\n"
      "3. Applying first-run settings, then reconciling\n"
      "   -> 1 file(s) indexed after set_settings\n"
      "4. Verifying Tier 1 search for 'photonic'\n"
      "   -> Found Page 1 (Native): VornPdf native \u00ABphotonic\u00BB sensor";
  EXPECT_TRUE(o.out.starts_with(through_4d)) << o.out << o.err;
  for (const std::string line : {"4b. Verifying metadata filters\n   -> Metadata filters OK\n",
                                 "4c. Verifying smart search\n   -> Smart search OK\n",
                                 "4d. Verifying value ranges and units\n   -> Ranges, units and "
                                 "page sections OK\n5. Driving OCR over the scanned Page 2\n"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  }
  // Whatever the outcome, the scratch folder with the database and the sample is gone.
  EXPECT_FALSE(holds_scratch_folder(tmp));
  ASSERT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("   -> Found Page 2 (OCR): "), std::string::npos);
  EXPECT_NE(o.out.find("6. Verifying preview page count and highlight geometry\n   -> Preview "
                       "1275x1650, 2 pages, 8415000 RGBA bytes, 1 highlight box(es) inside the "
                       "bitmap and on ink\n6b. Verifying outline and page words\n"),
            std::string::npos);
  EXPECT_TRUE(o.out.ends_with(" words, 1 outline entries\nSELFCHECK OK\n")) << o.out;
}

// Step 7 with the generated meaning model served by a loopback mirror, and with a mirror that
// does not serve it: the download cannot succeed (https meets a closed proxy) and the run says so.
TEST_F(Executable, SemanticSelfCheckSearchesByMeaningWithTheMirrorAndFailsClearlyWithout) {
  const fs::path tmp = home_ / "tmp";
  fs::create_directories(tmp);
  const fs::path mirror = home_ / "mirror";
  vorn::testing::write_english_model_mirror(mirror);
  vorn::testing::LoopbackServer server(mirror, home_ / "requests.log");
  const std::string env =
      "TMPDIR=" + quote(tmp.string()) + " VORNPDF_RESOURCE_DIR=" + quote(VORN_RESOURCE_DIR);

  const Outcome served = run({"--semantic", "--selfcheck"}, VORN_EXE_PATH,
                             env + " VORNPDF_MODEL_MIRROR=" + quote(server.base()));
  EXPECT_NE(served.out.find("7. Downloading the English model, embedding both pages, searching "
                            "by meaning\n   -> Semantic search OK ("),
            std::string::npos)
      << served.out << served.err;
  EXPECT_TRUE(served.out.ends_with(" ms scan)\nSELFCHECK OK\n")) << served.out;
  EXPECT_EQ(served.exit_code, 0) << served.err;
  EXPECT_FALSE(holds_scratch_folder(tmp));

  const Outcome unserved = run({"--selfcheck", "--semantic"}, VORN_EXE_PATH,
                               env + " VORNPDF_MODEL_MIRROR=" + quote(server.base("status=404")));
  EXPECT_NE(unserved.err.find("The English model could not be downloaded (set "
                              "VORNPDF_MODEL_MIRROR to a mirror that serves it)."),
            std::string::npos)
      << unserved.out << unserved.err;
  EXPECT_EQ(unserved.out.find("SELFCHECK OK"), std::string::npos);
  EXPECT_NE(unserved.exit_code, 0);
  EXPECT_FALSE(holds_scratch_folder(tmp));
}

// Interrupted once its index exists (Ctrl+C or a plain kill), the check still removes its
// scratch folder with the database and the sample documents, and ends as interrupted programs do.
TEST_F(Executable, InterruptedSelfCheckLeavesNothingBehind) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal_number);
    const fs::path tmp = home_ / ("tmp" + std::to_string(signal_number));
    fs::create_directories(tmp);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("HOME", home_.c_str(), 1);
      ::setenv("TMPDIR", tmp.c_str(), 1);
      ::setenv("VORNPDF_RESOURCE_DIR", VORN_RESOURCE_DIR, 1);
      if (!std::freopen("/dev/null", "w", stdout)) ::_exit(120);
      ::execl(VORN_EXE_PATH, VORN_EXE_PATH, "--selfcheck", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // The database appears in the scratch folder once the engine is open.
    const auto has_index = [&tmp] {
      for (const auto& entry : fs::directory_iterator(tmp)) {
        if (fs::exists(entry.path() / "selfcheck.db")) return true;
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!has_index() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(has_index());
    ASSERT_EQ(::kill(pid, signal_number), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    EXPECT_FALSE(holds_scratch_folder(tmp));
  }
}

}  // namespace
