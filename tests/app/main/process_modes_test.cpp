// The mode switches of the real executable, each run as its own process with a fresh HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class Executable : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("vorn-exe-home-" + std::to_string(std::random_device{}()));
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs the executable with `args` after the program path; `program` replaces the program path
  // text the process sees.
  Outcome run(const std::vector<std::string>& args, const std::string& program = VORN_EXE_PATH) {
    const fs::path io = home_ / "io";
    fs::create_directories(io);
    std::string command = "exec -a " + quote(program) + " " + quote(VORN_EXE_PATH);
    for (const std::string& a : args) command += " " + quote(a);
    const std::string shell =
        "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u SPDLOG_LEVEL HOME=" + quote(home_.string()) +
        " bash -c " + quote(command) + " </dev/null >" + quote((io / "out").string()) + " 2>" +
        quote((io / "err").string()) + "; echo $? >" + quote((io / "rc").string());
    EXPECT_EQ(std::system(shell.c_str()), 0);
    Outcome outcome;
    outcome.exit_code = std::stoi(read(io / "rc"));
    outcome.out = read(io / "out");
    outcome.err = read(io / "err");
    fs::remove_all(io);
    return outcome;
  }

  fs::path home_;
};

TEST_F(Executable, SwitchOrderDbRulesAndExactSpelling) {
  const std::string gui = "Error: the GUI is not available in this build\n";
  // A worker whose input is already closed has nothing to serve and ends quietly.
  const std::string worker = "";
  const std::string selfcheck = "Error: the self-check is not available in this build\n";
  const std::string ocr = "Error: the OCR benchmark is not available in this build\n";
  const std::string index = "Error: the index benchmark is not available in this build\n";
  const std::string missing = "Error: Missing folder after --bench-index\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, gui},
      {{"--worker"}, worker},
      {{"--selfcheck", "--worker"}, worker},
      {{"--bench-ocr", "--selfcheck"}, selfcheck},
      {{"--bench-index", "/pdfs", "--bench-ocr"}, ocr},
      {{"--bench-index", "/pdfs"}, index},
      {{"--bench-index"}, missing},
      {{"--db", "/x.db", "--bench-index"}, missing},
      {{"--bench-index", "/pdfs", "--db"}, index},
      {{"--db", "/x.db", "--bench-index", "/pdfs"}, index},
      {{"--bench-index", "--db"}, index},  // "--db" is the folder
      {{"--WORKER"}, gui},
      {{"--Selfcheck"}, gui},
      {{"--worker=1"}, gui},
      {{"--bench-index=/pdfs"}, gui},
      {{"--bench-ocr=", "--selfcheck=x"}, gui},
      {{"-q", "--worker"}, worker},
  };
  for (const auto& c : cases) {
    const Outcome outcome = run(c.args);
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.exit_code, c.err.empty() ? 0 : 1) << shown;
    EXPECT_EQ(outcome.err, c.err) << shown;
    EXPECT_EQ(outcome.out, "") << shown;
  }
}

TEST_F(Executable, ProgramPathCountsAsAnArgument) {
  const Outcome outcome = run({}, "--selfcheck");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.err, "Error: the self-check is not available in this build\n");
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

}  // namespace
