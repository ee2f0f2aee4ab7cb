#include "core/platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/platform/file_identity.h"
#include "core/platform/temp_folder.h"
#include "support/temp_home.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

TEST(RunProcessToEnd, ReportsTheExitCodeWithQuietStreams) {
  TempHome home;
  home.env().set("VORN_PROBE", "handed over");
  struct Case {
    std::string what;
    std::string script;
    int code;
  };
  const Case cases[] = {
      {"an exit code", "exit 3", 3},
      {"a signal", "kill -9 $$", -1},
      // Standard input is empty: a read ends at once instead of waiting for the test's input.
      {"an empty standard input", "read line; exit $?", 1},
      {"the caller's environment", "test \"$VORN_PROBE\" = 'handed over'", 0},
      // Standard output and error lead nowhere: writing to them still works.
      {"output written", "echo out && echo err >&2", 0},
  };
  for (const Case& c : cases) {
    auto code = run_process_to_end("/bin/sh", {"-c", c.script});
    ASSERT_TRUE(code) << c.what << ": " << code.error().message;
    EXPECT_EQ(*code, c.code) << c.what;
  }
  auto missing = run_process_to_end(home.path() / "no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("No such file"), std::string::npos)
      << missing.error().message;
}

TEST(ReplaceCurrentProcess, RunsTheProgramInPlaceOrReportsWhyNot) {
  TempHome home;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const Error failed = replace_current_process("/bin/sh", {"sh", "-c", "exit 7"});
    ::_exit(failed.message.empty() ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);

  // A program that cannot be run leaves this process as it was.
  const Error failed = replace_current_process(home.path() / "no-such-program", {"x"});
  EXPECT_NE(failed.message.find("No such file"), std::string::npos) << failed.message;
}

// The running program is known by its file, which a link leads to as well; a copy is another.
TEST(FileIdentity, TheRunningProgramIsKnownByItsFile) {
  TempHome home;
  auto exe = current_executable_path();
  ASSERT_TRUE(exe);
  const auto running = current_executable_identity();
  ASSERT_TRUE(running);
  EXPECT_EQ(read_target_identity(*exe), running);

  fs::create_symlink(*exe, home.path() / "link");
  EXPECT_EQ(read_target_identity(home.path() / "link"), running);
  EXPECT_NE(read_file_identity(home.path() / "link"), running) << "the link itself";
  fs::copy_file(*exe, home.path() / "copy");
  EXPECT_NE(read_target_identity(home.path() / "copy"), running);
  EXPECT_FALSE(read_target_identity(home.path() / "missing"));
}

}  // namespace
}  // namespace vorn::platform
