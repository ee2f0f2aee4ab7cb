#pragma once
// Runs the real executable as its own process with a fresh HOME and captures what it writes.
#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/loopback_server.h"

namespace vorn::test {

namespace fs = std::filesystem;

inline std::string quote(const std::string& text) {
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

inline std::string read(const fs::path& p) {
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
    // The modes may fetch the meaning model: only a test's own loopback mirror may serve it.
    ::vorn::testing::keep_http_on_loopback();
    home_ = fs::temp_directory_path() / ("vorn-exe-home-" + std::to_string(std::random_device{}()));
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  // Runs the executable with `args` after the program path; `program` replaces the program path
  // text the process sees. `env` goes before the command (for example "TMPDIR=...").
  Outcome run(const std::vector<std::string>& args, const std::string& program = VORN_EXE_PATH,
              const std::string& env = "") {
    const fs::path io = home_ / "io";
    fs::create_directories(io);
    std::string command = "exec -a " + quote(program) + " " + quote(VORN_EXE_PATH);
    for (const std::string& a : args) command += " " + quote(a);
    const std::string shell =
        "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u SPDLOG_LEVEL -u TMPDIR -u VORNPDF_MODEL_MIRROR "
        "HOME=" +
        quote(home_.string()) + " " + env + " bash -c " + quote(command) + " </dev/null >" +
        quote((io / "out").string()) + " 2>" + quote((io / "err").string()) + "; echo $? >" +
        quote((io / "rc").string());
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

// The environment for the executable started as a QProcess over `home`: none of the caller's XDG
// folders or temporary folder reach it.
inline QProcessEnvironment process_environment(const fs::path& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMPDIR"}) env.remove(name);
  env.insert("HOME", QString::fromStdString(home.string()));
  return env;
}

// Whether `folder` holds a scratch folder of ours (".tmp" and six letters or digits). Other
// libraries may leave their own files there.
inline bool holds_scratch_folder(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 10 && name.starts_with(".tmp")) return true;
  }
  return false;
}

// The start report a window run writes: "kind\tname\tvalue" lines, by kind and name.
using StartReport = std::map<std::string, std::map<std::string, std::string>>;
inline StartReport read_start_report(const fs::path& path) {
  StartReport out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, name, value;
    std::getline(fields, kind, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, value);
    out[kind][name] = value;
  }
  return out;
}

}  // namespace vorn::test
