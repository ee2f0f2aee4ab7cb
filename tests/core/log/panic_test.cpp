#include "core/log/panic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/log/log.h"
#include "tests/support/line_tables.h"

namespace vorn::log {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class PanicHook : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child of each death test is a fork of this process and sees the same folder.
    dir_ = fs::temp_directory_path() / ("vorn-panic-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string worker_log() const {
    std::ifstream in(dir_ / "vornpdf-worker.log", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // What a worker does at start before its main loop.
  void start_like_a_worker() const {
    setup_worker_logging(dir_);
    install_panic_hook();
  }

  fs::path dir_;
};

[[noreturn]] void fail_with_exception() { throw std::runtime_error("index is on fire"); }
[[noreturn]] void fail_with_number() { throw 42; }

// The panic line names where the failure arose: the file and line where the build carries line
// tables, the function otherwise (a plain Release build).
::testing::Matcher<const std::string&> names_origin(const std::string& function) {
  if (testing::build_has_line_tables()) return HasSubstr("panic_test.cpp:");
  return HasSubstr("panic at vorn::log::(anonymous namespace)::" + function);
}

TEST_F(PanicHook, UncaughtExceptionIsLoggedWithItsOriginAndBacktraceAndEndsWith101) {
  EXPECT_EXIT(
      {
        start_like_a_worker();
        // On a thread of its own: gtest would catch it on this one.
        std::thread(fail_with_exception).join();
      },
      ::testing::ExitedWithCode(kPanicExitCode),
      AllOf(StartsWith("panic at "), names_origin("fail_with_exception"),
            HasSubstr(": index is on fire\n")));
  const std::string log = worker_log();
  EXPECT_NE(log.find("ERROR vornpdf: panic at "), std::string::npos) << log;
  EXPECT_NE(log.find(": index is on fire\nstack backtrace:\n"), std::string::npos) << log;
  EXPECT_NE(log.find("fail_with_exception"), std::string::npos) << log;
}

TEST_F(PanicHook, FailuresWithoutTextUseThePlaceholder) {
  EXPECT_EXIT(
      {
        start_like_a_worker();
        std::thread(fail_with_number).join();
      },
      ::testing::ExitedWithCode(kPanicExitCode),
      AllOf(StartsWith("panic at "), HasSubstr(": Box<dyn Any>\n")));
  EXPECT_EXIT(
      {
        start_like_a_worker();
        std::terminate();
      },
      ::testing::ExitedWithCode(kPanicExitCode),
      AllOf(StartsWith("panic at "), names_origin("PanicHook_FailuresWithoutTextUseThePlaceholder"),
            HasSubstr(": Box<dyn Any>\n")));
  EXPECT_NE(worker_log().find("Box<dyn Any>"), std::string::npos);
}

TEST_F(PanicHook, ModesWithoutLoggingStillReportAndEndWith101) {
  EXPECT_EXIT(
      {
        install_panic_report();
        std::thread(fail_with_exception).join();
      },
      ::testing::ExitedWithCode(kPanicExitCode),
      AllOf(StartsWith("panic at "), names_origin("fail_with_exception"),
            HasSubstr(": index is on fire\n")));
}

}  // namespace
}  // namespace vorn::log
