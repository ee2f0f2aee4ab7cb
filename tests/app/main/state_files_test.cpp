// The real executable over state files that no list edit would have written: huge lists, and
// things other than a small regular file in place of settings.json. The window must come up as
// usual, and the program quits by itself once its first frame is reported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "app/main/running_program.h"
#include "core/config/lists.h"
#include "core/config/settings.h"
#include "tests/support/pdf_file.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using Report = test::StartReport;

using StateFiles = test::RunningProgram;

// 100,000 entries in each list file: the recent lists keep what the window shows, the
// favourites are all there, and the window comes up with its usual memory.
TEST_F(StateFiles, HugeListsLoadWithinTheirLimitsAndTheWindowStarts) {
  write_settings();
  constexpr int kEntries = 100'000;
  config::SearchHistory history;
  config::Library library;
  config::PinnedPages pins;
  history.patterns.push_back("   ");
  for (int i = 0; i < kEntries; ++i) {
    history.patterns.push_back("search text " + std::to_string(i % 3 == 0 ? 0 : i));
    library.history.push_back("/home/u/docs/f" + std::to_string(i % 300) + "/" + std::to_string(i) +
                              ".pdf");
    library.favourites.push_back("/home/u/fav/" + std::to_string(i) + ".pdf");
    pins.pins.push_back({"/home/u/pin" + std::to_string(i) + ".pdf", 1, "pin"});
  }
  const config::AppFolders folders{config_dir(), home_ / ".local" / "share" / "VornPdf"};
  ASSERT_TRUE(config::save_search_history(folders, history));
  ASSERT_TRUE(config::save_library(folders, library));
  ASSERT_TRUE(config::save_pins(folders, pins));

  Report seen = start_window();
  const auto& state = seen["state"];
  ASSERT_TRUE(state.contains("recent_searches"));
  EXPECT_EQ(state.at("recent_searches"),
            "search text 0 | search text 1 | search text 2 | search text 4 | search text 5");
  EXPECT_EQ(state.at("history_rows"), "100");
  EXPECT_EQ(state.at("favourite_rows"), std::to_string(kEntries));
  ASSERT_TRUE(seen.contains("rss_kib"));
  // The sanitizers' own memory included; the lists drawn whole took well over 6 GB.
  EXPECT_LT(std::stoll(seen["rss_kib"].begin()->first), 3'000'000);
}

// Anything but a small regular file in place of settings.json is unreadable: a warning, the
// defaults, and the thing itself kept (in place, or moved aside before the first save).
TEST_F(StateFiles, SettingsThatAreNoSmallRegularFileAreUnreadable) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  };
  const std::vector<Case> cases = {
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       fs::file_type::symlink},
      {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       fs::file_type::fifo},
      {"600 MB file",
       [](const fs::path& p) {
         std::ofstream(p) << "{";
         fs::resize_file(p, 600u << 20);  // sparse: nothing is written
       },
       fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home_);
    fs::create_directories(config_dir());
    c.make(config_dir() / "settings.json");

    Report seen = start_window();
    EXPECT_EQ(seen["state"]["window_shown"], "true");
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(config_dir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("settings.json") && entry.symlink_status().type() == c.type &&
          (c.type != fs::file_type::regular || entry.file_size() == 600u << 20)) {
        ++kept;
      }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_NE(test::read(log_file()).find("failed to read config JSON"), std::string::npos);
  }
}

// Logout, shutdown and `kill` end the program by SIGTERM: the shut-down is the tray's Quit, so a
// change whose save failed while history.json could not be replaced is written once it can be.
TEST_F(StateFiles, SigtermWritesAChangeWhoseSaveFailed) {
  const fs::path history = config_dir() / "history.json";
  QProcess program;
  // History.json is read at the start, long before the first scan ends.
  ASSERT_TRUE(start_until_logged(program, "scan complete"));

  // A folder in the file's place: the atomic replace cannot put the new file there.
  fs::create_directories(history / "obstacle");
  EXPECT_EQ(run({"-q", "ohm"}).exit_code, 0);
  ASSERT_TRUE(log_shows("failed to save search history"));
  fs::remove_all(history);

  ASSERT_NO_FATAL_FAILURE(terminate_and_expect_a_clean_end(program));
  ASSERT_TRUE(fs::is_regular_file(history));
  EXPECT_EQ(config::load_search_history({config_dir(), {}}).patterns,
            std::vector<std::string>{"ohm"});
}

// A signal that comes while the start still waits for the index or the window's QML ends the
// program as one that comes later does, instead of being lost to a wait of the start's own.
TEST_F(StateFiles, SigtermDuringTheStartEndsTheProgram) {
  QProcess program;
  // Logged once signals are caught, just before the index opens and the window loads.
  ASSERT_TRUE(start_until_logged(program, "scene graph:"));
  ASSERT_NO_FATAL_FAILURE(terminate_and_expect_a_clean_end(program));
  EXPECT_NE(test::read(log_file()).find("signal 15 received: quitting"), std::string::npos);
}

}  // namespace
}  // namespace vorn::app
