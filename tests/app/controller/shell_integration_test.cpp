// The desktop entries: the Exec line starts the program it names whatever its path holds, and
// quick toggles of "start at login" end in the state of the last one.
#include "app/controller/shell_integration.h"

#include <gtest/gtest.h>

#include <QTest>
#include <fstream>
#include <thread>
#include <vector>

#include "app/controller/context.h"
#include "tests/support/temp_home.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

// A reader of Exec values as the Desktop Entry specification describes it: first the string
// escapes of the file format, then the quoting rules of the Exec key; "%%" is a literal "%".
std::vector<std::string> read_exec(const std::string& value) {
  std::string unescaped;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      unescaped += next == 'n'   ? '\n'
                   : next == 't' ? '\t'
                   : next == 'r' ? '\r'
                   : next == 's' ? ' '
                                 : next;
    } else {
      unescaped += value[i];
    }
  }
  std::vector<std::string> args;
  std::string current;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < unescaped.size()) {
        const char next = unescaped[++i];
        EXPECT_TRUE(next == '"' || next == '`' || next == '$' || next == '\\') << value;
        current += next;
      } else {
        EXPECT_FALSE(c == '`' || c == '$') << "unescaped reserved character in " << value;
        if (c == '%') {
          EXPECT_EQ(unescaped[i + 1], '%') << value;
          ++i;
        }
        current += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ' ') {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  EXPECT_FALSE(quoted) << value;
  if (any) args.push_back(current);
  return args;
}

std::string exec_line(const std::string& entry) {
  const auto at = entry.find("\nExec=");
  return entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
}

TEST(ShellIntegration, ExecLineSurvivesHostilePaths) {
  const char* paths[] = {
      "/usr/bin/vornpdf",           "/home/u/My Apps/vornpdf",
      "/home/u/\"quoted\"/vornpdf", "/home/u/100%/vornpdf",
      "/home/u/%f %u/vornpdf",      "/home/u/$HOME/vornpdf",
      "/home/u/`id`/vornpdf",       "/home/u/back\\slash/vornpdf",
      "/home/u/it's/vornpdf",       "/home/u/semi;colon=eq/vornpdf",
      "/home/u/tab\there/vornpdf",  "/home/u/ünïcödé €/vornpdf",
  };
  for (const char* path : paths) {
    const std::string entry = desktop_entry_text(path, true);
    const std::vector<std::string> args = read_exec(exec_line(entry));
    ASSERT_EQ(args.size(), 2u) << entry;
    EXPECT_EQ(args[0], path);
    EXPECT_EQ(args[1], "--minimized");
    EXPECT_EQ(exec_line(entry).find('\n'), std::string::npos);
  }
  EXPECT_EQ(read_exec(exec_line(desktop_entry_text("/opt/v", false))),
            std::vector<std::string>{"/opt/v"});
}

TEST(ShellIntegration, AutostartEntryFollowsTheNewestRequest) {
  testing::TempHome home;
  home.env().set("XDG_CONFIG_HOME", (home.path() / "cfg").string());
  EXPECT_EQ(autostart_entry_path(), home.path() / "cfg" / "autostart" / "vornpdf.desktop");

  AutostartEntry entry;
  const auto on = entry.next_generation();
  const auto off = entry.next_generation();
  // The later request runs first; the earlier one, overtaken, must not bring the entry back.
  ASSERT_TRUE(entry.apply(false, off, "/opt/vornpdf"));
  ASSERT_TRUE(entry.apply(true, on, "/opt/vornpdf"));
  EXPECT_FALSE(fs::exists(autostart_entry_path()));
  ASSERT_TRUE(entry.apply(true, entry.next_generation(), "/opt/vornpdf"));
  ASSERT_TRUE(fs::exists(autostart_entry_path()));
  std::ifstream in(autostart_entry_path());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Exec=\"/opt/vornpdf\" --minimized\n"), std::string::npos);
}

TEST(ShellIntegration, QuickTogglesEndInTheLastState) {
  testing::TempHome home;
  Controller controller;
  for (int round = 0; round < 20; ++round) {
    for (bool on : {true, false, true, false, true}) apply_launch_at_login(controller, on);
    controller.pool().waitForDone();
    EXPECT_TRUE(fs::exists(autostart_entry_path()));
    for (bool on : {false, true, false}) apply_launch_at_login(controller, on);
    controller.pool().waitForDone();
    EXPECT_FALSE(fs::exists(autostart_entry_path()));
  }
}

}  // namespace
}  // namespace vorn::app
