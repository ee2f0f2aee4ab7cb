#include "core/startup/process_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorn::startup {
namespace {

TEST(ChooseProcessMode, ArgumentTable) {
  const struct {
    std::vector<std::string> args;
    ProcessMode mode;
    std::string folder;
    std::optional<std::string> db;
  } cases[] = {
      {{"vornpdf"}, ProcessMode::kGui, "", std::nullopt},
      {{"vornpdf", "--worker"}, ProcessMode::kWorker, "", std::nullopt},
      {{"vornpdf", "--selfcheck", "--worker"}, ProcessMode::kWorker, "", std::nullopt},
      {{"vornpdf", "--bench-ocr", "--selfcheck"}, ProcessMode::kSelfCheck, "", std::nullopt},
      {{"vornpdf", "--bench-index", "f", "--bench-ocr"}, ProcessMode::kOcrBenchmark, "", {}},
      // The program path is an argument like any other.
      {{"--worker"}, ProcessMode::kWorker, "", std::nullopt},
      {{"vornpdf", "--bench-index", "/pdfs"}, ProcessMode::kIndexBenchmark, "/pdfs", std::nullopt},
      {{"vornpdf", "--bench-index", "/pdfs", "--db"}, ProcessMode::kIndexBenchmark, "/pdfs", {}},
      {{"vornpdf", "--db", "/x.db", "--bench-index", "/pdfs"},
       ProcessMode::kIndexBenchmark,
       "/pdfs",
       "/x.db"},
      {{"vornpdf", "--bench-index", "--db", "/x.db"},
       ProcessMode::kIndexBenchmark,
       "--db",
       "/x.db"},
      {{"vornpdf", "--bench-index", "a", "--bench-index", "b", "--db", "1", "--db", "2"},
       ProcessMode::kIndexBenchmark,
       "a",
       "1"},
      // Other letter case, a value after "=", or a prefix: no switch.
      {{"vornpdf", "--Worker", "--SELFCHECK", "--bench-OCR"}, ProcessMode::kGui, "", {}},
      {{"vornpdf", "--worker=1", "--selfcheck=yes", "--bench-index=/pdfs"},
       ProcessMode::kGui,
       "",
       {}},
      {{"vornpdf", "--work", "-worker", "--bench"}, ProcessMode::kGui, "", std::nullopt},
      {{"vornpdf", "--db", "/x.db"}, ProcessMode::kGui, "", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string shown = testing::PrintToString(c.args);
    auto choice = choose_process_mode(c.args);
    ASSERT_TRUE(choice) << shown << ": " << choice.error().message;
    EXPECT_EQ(choice->mode, c.mode) << shown;
    EXPECT_EQ(choice->folder, c.folder) << shown;
    EXPECT_EQ(choice->db_path, c.db) << shown;
  }
}

TEST(ChooseProcessMode, BenchIndexAsLastArgumentIsMissingItsFolder) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"vornpdf", "--bench-index"},
        std::vector<std::string>{"vornpdf", "--db", "/x.db", "--bench-index"}}) {
    auto choice = choose_process_mode(args);
    ASSERT_FALSE(choice);
    EXPECT_EQ(choice.error().message, "Missing folder after --bench-index");
  }
}

TEST(CheckCommandLine, HelpAndUnknownOptionsOfTheProgramsOwnForm) {
  const struct {
    std::vector<std::string> args;
    bool help;
    std::optional<std::string> unknown;
  } cases[] = {
      {{"vornpdf"}, false, {}},
      {{"vornpdf", "--help"}, true, {}},
      {{"vornpdf", "--worker", "--selfcheck", "--semantic", "--bench-ocr", "--minimized",
        "--wait-for-exit", "--query-clipboard", "--query=x"},
       false,
       {}},
      // The program path and the values of the options that take one are never options.
      {{"--frobnicate"}, false, {}},
      {{"vornpdf", "-q", "--help", "--query", "--x", "--bench-index", "--y", "--db", "--z"},
       false,
       {}},
      {{"vornpdf", "--frobnicate"}, false, "--frobnicate"},
      {{"vornpdf", "--bench-idex", "/pdfs"}, false, "--bench-idex"},
      {{"vornpdf", "--help", "--Worker"}, true, "--Worker"},
      {{"vornpdf", "--worker=1"}, false, "--worker=1"},
      {{"vornpdf", "---"}, false, "---"},
      // Qt's options in both of its forms, with their values; plain and single-dash arguments.
      {{"vornpdf", "-platform", "--x", "--platform", "offscreen", "-style=Fusion", "--reverse",
        "-qmljsdebugger=port:1", "--display", ":1"},
       false,
       {}},
      {{"vornpdf", "notes.pdf", "-x", "--", "-"}, false, {}},
      {{"vornpdf", "--platfrom", "offscreen"}, false, "--platfrom"},
  };
  for (const auto& c : cases) {
    const CommandLineRequest request = check_command_line(c.args);
    EXPECT_EQ(request.help, c.help) << testing::PrintToString(c.args);
    EXPECT_EQ(request.unknown_option, c.unknown) << testing::PrintToString(c.args);
  }
}

TEST(StartupFailureText, NamesTheLogFileOnlyWhenKnown) {
  EXPECT_EQ(startup_failure_text("no platform config directory", std::nullopt),
            "VornPdf encountered an error during startup:\n\nno platform config directory");
  EXPECT_EQ(startup_failure_text("boom",
                                 std::filesystem::path("/h/.local/share/VornPdf/logs/vornpdf.log")),
            "VornPdf encountered an error during startup:\n\nboom\n\nLogs: "
            "/h/.local/share/VornPdf/logs/vornpdf.log");
}

}  // namespace
}  // namespace vorn::startup
