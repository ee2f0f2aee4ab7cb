#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/platform/detached_process.h"
#include "support/temp_home.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempHome;

// A launcher (xdg-open, a browser, a viewer) that ends at once with an error failed; one that
// ends well or keeps running started. Nothing is left behind unreaped.
TEST(LaunchAndCheck, AnEarlyEndWithAnErrorIsAFailure) {
  TempHome home;
  struct Case {
    std::string what;
    std::string script;
    bool ok;
    int exit_status;
  };
  const Case cases[] = {
      {"exit 0", "exit 0", true, -1},
      {"no method available", "echo 'xdg-open: no method available' >&2; exit 3", false, 3},
      {"a failed action", "exit 4", false, 4},
      {"a signal", "kill -9 $$", false, -1},
      {"still running after the watch", "echo $$ > \"$0\"; exec sleep 1", true, -1},
  };
  const fs::path pid_file = home.path() / "running.pid";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto launched = launch_and_check("/bin/sh", {"-c", c.script, pid_file.string()}, 300ms);
    EXPECT_EQ(launched.has_value(), c.ok);
    if (!launched) {
      EXPECT_EQ(launched.error().exit_status, c.exit_status);
      EXPECT_FALSE(launched.error().message.empty());
    }
  }
  auto missing = launch_and_check(home.path() / "no-such-launcher", {"x"}, 300ms);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("no-such-launcher"), std::string::npos);

  // The program still running at the end of its watch is reaped when it ends: its process
  // entry goes (an unreaped one would stay as a zombie).
  const std::string pid = testing::read_file(pid_file);
  ASSERT_FALSE(pid.empty());
  const fs::path entry = "/proc/" + pid.substr(0, pid.find('\n'));
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (fs::exists(entry) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(fs::exists(entry));
}

}  // namespace
}  // namespace vorn::platform
