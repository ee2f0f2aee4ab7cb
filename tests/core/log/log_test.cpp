#include "core/log/log.h"

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "core/config/app_folders.h"

namespace vorn::log {
namespace {

namespace fs = std::filesystem;
using spdlog::level::level_enum;

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class LogFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorn-logs-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(NamedLoggers, SameTargetGivesSameLogger) {
  auto a = vorn::log::get("vornpdf::test");
  auto b = vorn::log::get("vornpdf::test");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->name(), "vornpdf::test");
}

TEST(LevelFilter, DirectivesSetTheLevelOfTargetsAndTheirChildren) {
  auto filter = LevelFilter::parse("vornpdf=debug, vornpdf::db=error,WARN", level_enum::info);
  ASSERT_TRUE(filter);
  EXPECT_EQ(filter->level_for("vornpdf"), level_enum::debug);
  EXPECT_EQ(filter->level_for("vornpdf::controller"), level_enum::debug);
  EXPECT_EQ(filter->level_for("vornpdf::db"), level_enum::err);
  EXPECT_EQ(filter->level_for("vornpdf::db::migrate"), level_enum::err);
  EXPECT_EQ(filter->level_for("vornpdfx"), level_enum::warn);  // a name prefix is no parent
  EXPECT_EQ(filter->level_for("other"), level_enum::warn);

  auto targets_only = LevelFilter::parse("vornpdf::db=trace", level_enum::info);
  ASSERT_TRUE(targets_only);
  EXPECT_EQ(targets_only->level_for("vornpdf"), level_enum::info);
  EXPECT_EQ(targets_only->level_for("vornpdf::db"), level_enum::trace);
}

TEST(LevelFilter, MalformedDirectivesAreRejectedWhole) {
  for (const char* bad : {"", " , ", "loud", "vornpdf=loud", "=debug", "info,vornpdf=", "debug;"}) {
    EXPECT_FALSE(LevelFilter::parse(bad, level_enum::info)) << bad;
  }
}

TEST(LevelFilter, EnvironmentVariableOrTheModeDefault) {
  {
    ScopedEnv env(kLevelEnvVar, nullptr);
    EXPECT_EQ(build_worker_log_filter().level_for("vornpdf"), level_enum::warn);
    EXPECT_EQ(build_gui_log_filter().level_for("vornpdf"), level_enum::info);
  }
  {
    ScopedEnv env(kLevelEnvVar, "not-a-level");
    EXPECT_EQ(build_worker_log_filter().level_for("vornpdf"), level_enum::warn);
    EXPECT_EQ(build_gui_log_filter().level_for("vornpdf"), level_enum::info);
  }
  {
    ScopedEnv env(kLevelEnvVar, "vornpdf::controller=trace");
    EXPECT_EQ(build_worker_log_filter().level_for("vornpdf::controller"), level_enum::trace);
    EXPECT_EQ(build_worker_log_filter().level_for("vornpdf"), level_enum::warn);
  }
}

TEST(LineFormat, UtcStampPaddedLevelTargetAndMessage) {
  using namespace std::chrono;
  const sys_days day = 2025y / January / 31;
  const auto stamp = day + 8h + 5min + 9s + 12345us;
  auto formatter = make_line_formatter();
  const struct {
    level_enum level;
    const char* label;
  } cases[] = {{level_enum::trace, "TRACE"},
               {level_enum::debug, "DEBUG"},
               {level_enum::info, " INFO"},
               {level_enum::warn, " WARN"},
               {level_enum::err, "ERROR"}};
  for (const auto& c : cases) {
    spdlog::details::log_msg msg(stamp, {}, "vornpdf::controller", c.level, "started");
    spdlog::memory_buf_t out;
    formatter->format(msg, out);
    EXPECT_EQ(std::string(out.data(), out.size()), std::string("2025-01-31T08:05:09.012345Z ") +
                                                       c.label + " vornpdf::controller: started\n");
  }
}

TEST(LogsFolder, FromXdgDataHomeElseHome) {
  {
    ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(config::find_logs_dir(), fs::path("/xdg/data/VornPdf/logs"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "");
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(config::find_logs_dir(), fs::path("/home/u/.local/share/VornPdf/logs"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(config::find_logs_dir(), std::nullopt);
  }
}

TEST_F(LogFolder, GuiStartMovesBothLogsToTheOldGenerationAndWritesAFreshLog) {
  const fs::path logs = dir_ / "VornPdf" / "logs";
  fs::create_directories(logs);
  std::ofstream(logs / "vornpdf.log") << "previous run\n";
  std::ofstream(logs / "vornpdf.old.log") << "run before that\n";
  std::ofstream(logs / "vornpdf-worker.log") << "previous workers\n";

  ScopedEnv env(kLevelEnvVar, nullptr);
  ASSERT_EQ(setup_gui_logging(logs), LogDestination::kFile);
  get("vornpdf::controller")->info("window shown");
  get("vornpdf::controller")->debug("below the default level");

  EXPECT_EQ(read(logs / "vornpdf.old.log"), "previous run\n");
  EXPECT_EQ(read(logs / "vornpdf-worker.old.log"), "previous workers\n");
  EXPECT_FALSE(fs::exists(logs / "vornpdf-worker.log"));
  // One line: a 27-character time stamp, then the level, the target and the message.
  const std::string text = read(logs / "vornpdf.log");
  ASSERT_EQ(text.size(), 27 + std::string("  INFO vornpdf::controller: window shown\n").size())
      << text;
  EXPECT_TRUE(text.substr(27) == "  INFO vornpdf::controller: window shown\n") << text;
  EXPECT_EQ(text[10], 'T');
  EXPECT_EQ(text[26], 'Z');
}

TEST_F(LogFolder, WorkerAppendsToTheSharedLogAtWarnByDefault) {
  const fs::path logs = dir_ / "logs";  // created by the set-up
  ScopedEnv env(kLevelEnvVar, nullptr);
  ASSERT_EQ(setup_worker_logging(logs), LogDestination::kFile);
  get("vornpdf")->info("not shown");
  get("vornpdf")->warn("first");
  ASSERT_EQ(setup_worker_logging(logs), LogDestination::kFile);  // a second worker
  get("vornpdf")->error("second");
  const std::string text = read(logs / "vornpdf-worker.log");
  EXPECT_EQ(text.find("not shown"), std::string::npos);
  EXPECT_NE(text.find(" WARN vornpdf: first\n"), std::string::npos);
  EXPECT_NE(text.find("ERROR vornpdf: second\n"), std::string::npos);
}

TEST_F(LogFolder, UnusableLogsFolderFallsBackToTheStandardStreams) {
  std::ofstream(dir_ / "not-a-folder") << "x";
  EXPECT_EQ(setup_worker_logging(dir_ / "not-a-folder"), LogDestination::kStandardError);
  EXPECT_EQ(setup_worker_logging(std::nullopt), LogDestination::kStandardError);
  EXPECT_EQ(setup_gui_logging(dir_ / "not-a-folder"), LogDestination::kStandardOutput);
  EXPECT_EQ(setup_gui_logging(std::nullopt), LogDestination::kStandardOutput);
}

}  // namespace
}  // namespace vorn::log
