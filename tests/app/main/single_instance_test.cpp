// One GUI instance per user: a second launch hands its query over and ends, and the running
// instance claims each request exactly once.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "app/main/executable.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using test::Executable;

TEST(SingleInstance, QueryIsNormalised) {
  const std::string long_text(250, 'a');
  const std::string non_bmp = "\xF0\x9D\x9B\x80";  // one character outside the BMP
  std::string many;
  for (int i = 0; i < 201; ++i) many += non_bmp;
  const struct {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"  ohm\t\tlaw \n", "ohm law"},
      {"a\u00a0b\u2003c", "a b c"},  // Unicode spaces too
      {"", std::nullopt},
      {" \t\n ", std::nullopt},
      {long_text, std::string(200, 'a')},
      {std::string(199, 'a') + " b", std::string(199, 'a')},  // trimmed after the cut
      {many, many.substr(0, 200 * non_bmp.size())},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_query(c.in), c.out) << c.in;
}

TEST(SingleInstance, SwitchesAndTheLastQueryWin) {
  const auto clipboard = [] { return std::optional<std::string>(" from   clipboard "); };
  const auto none = [] { return std::optional<std::string>(); };
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> query;
    bool minimized;
    bool wait;
  } cases[] = {
      {{"vornpdf"}, std::nullopt, false, false},
      {{"vornpdf", "--minimized"}, std::nullopt, true, false},
      {{"--minimized"}, std::nullopt, true, false},  // the program path counts as a switch
      {{"vornpdf", "-q", "ohm"}, "ohm", false, false},
      {{"vornpdf", "--query", "--minimized"}, "--minimized", false, false},
      {{"vornpdf", "--query"}, std::nullopt, false, false},
      {{"vornpdf", "--query=a b", "-q", "c"}, "c", false, false},
      {{"vornpdf", "--query="}, std::nullopt, false, false},
      {{"vornpdf", "-q", "x", "--query-clipboard"}, "from clipboard", false, false},
      {{"vornpdf", "--wait-for-exit", "--Minimized"}, std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    const GuiSwitches s = read_gui_switches(c.args, clipboard);
    EXPECT_EQ(s.query, c.query) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.minimized, c.minimized) << ::testing::PrintToString(c.args);
    EXPECT_EQ(s.wait_for_exit, c.wait) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(read_gui_switches(std::vector<std::string>{"v", "--query-clipboard"}, none).query,
            std::nullopt);
}

// Claimers racing for requests (the watcher and a poll, or two events for one request) each get
// a request of their own, and no request is lost because another claimer removed it.
TEST(SingleInstance, ConcurrentClaimsLoseNoRequest) {
  const fs::path folder = fs::temp_directory_path() / ("vorn-claims-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  constexpr int kRequests = 200;
  std::mutex mutex;
  std::multiset<std::string> claimed;
  std::atomic<bool> done{false};
  std::vector<std::jthread> claimers;
  for (int t = 0; t < 4; ++t) {
    claimers.emplace_back([&] {
      while (!done) {
        if (auto text = claim_show_request(folder)) {
          std::lock_guard lock(mutex);
          claimed.insert(*text);
        }
      }
    });
  }
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(write_show_request(folder, "query " + std::to_string(i)));
    // The next launch waits until this request was taken, as a real one would find it gone.
    while (fs::exists(folder / kShowRequestFile)) std::this_thread::yield();
  }
  EXPECT_TRUE(QTest::qWaitFor([&] {
    std::lock_guard lock(mutex);
    return claimed.size() == kRequests;
  }));
  done = true;
  claimers.clear();
  std::set<std::string> distinct(claimed.begin(), claimed.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kRequests));
  EXPECT_EQ(claimed.size(), static_cast<std::size_t>(kRequests));
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

TEST(SingleInstance, LeftoversOfAnEarlierRunAreRemoved) {
  const fs::path folder = fs::temp_directory_path() / ("vorn-left-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const char* name : {"show-window.request", "show-window.taken", "show-window.7.taken",
                           "instance.lock", "show-window.note"}) {
    std::ofstream(folder / name) << "x";
  }
  remove_leftover_requests(folder);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"instance.lock", "show-window.note"}));
  fs::remove_all(folder);
}

// Two real processes: the first holds the instance lock; the second hands its query over and
// ends with 0; the first claims it and shows its window.
TEST_F(Executable, SecondLaunchHandsItsQueryToTheRunningInstance) {
  const fs::path data = home_ / ".local" / "share" / "VornPdf";
  const fs::path log = data / "logs" / "vornpdf.log";
  fs::create_directories(home_ / ".config" / "VornPdf");
  std::ofstream(home_ / ".config" / "VornPdf" / "settings.json")
      << R"({"first_run_completed": true, "semantic_enabled": false, "check_updates": false})";

  QProcess first;
  QProcessEnvironment env = test::process_environment(home_);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SPDLOG_LEVEL", "info,vornpdf::controller=debug");
  first.setProcessEnvironment(env);
  first.start(VORN_EXE_PATH, {});
  ASSERT_TRUE(first.waitForStarted());
  // The log is set up right after the lock is taken.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(log); }, 60'000))
      << first.readAllStandardError().toStdString();

  const test::Outcome second = run({"--query", "  ohm \t law  "});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");

  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return test::read(log).find("second launch query: \"ohm law\"") != std::string::npos; },
      60'000))
      << test::read(log);
  EXPECT_NE(test::read(log).find("second launch: showing the window"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(data)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("show-window")) << entry.path();
  }
  EXPECT_EQ(first.state(), QProcess::Running);
  first.terminate();
  EXPECT_TRUE(first.waitForFinished(30'000));
}

}  // namespace
}  // namespace vorn::app
