#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/indexer/background.h"
#include "core/indexer/run_loop.h"
#include "core/log/log.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/captured_log.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::IndexerTest;
using testing::ManualClock;

class RunLoopWatchTest : public IndexerTest {
 protected:
  template <typename E>
  bool wait_for(std::chrono::milliseconds limit = 20s) {
    const auto deadline = SteadyClock::now() + limit;
    while (SteadyClock::now() < deadline) {
      auto e = channel_.receiver.receive_for(50ms);
      if (e && std::holds_alternative<E>(*e)) return true;
    }
    return false;
  }
  bool eventually(const std::function<bool()>& done) {
    const auto deadline = SteadyClock::now() + 20s;
    while (SteadyClock::now() < deadline) {
      if (done()) return true;
      // Time passes for the loop only as the test says; each step lets events settle.
      clock_->advance(800ms);
      handle_->wake().notify();
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Waits for an event while the loop's time moves on, for scans that wait on a held watcher.
  template <typename E>
  bool wait_for_ticking() {
    const auto deadline = SteadyClock::now() + 20s;
    while (SteadyClock::now() < deadline) {
      tick(1s);
      auto e = channel_.receiver.receive_for(50ms);
      if (e && std::holds_alternative<E>(*e)) return true;
    }
    return false;
  }
  // Moves the loop's time on and lets it look at it.
  void tick(SteadyClock::duration d) {
    clock_->advance(d);
    handle_->wake().notify();
  }
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
};

// The inotify instances the process holds: one per live watcher.
std::size_t open_watchers() {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    if (fs::read_symlink(entry.path(), link_ec) == "anon_inode:inotify") ++n;
  }
  return n;
}

// Holds a watcher start until the test opens it; opening on destruction keeps a failed test
// from leaving the loop waiting for a start that never ends.
class Gate {
 public:
  ~Gate() { open(); }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// The warnings of the indexer's logger while it lives, one per line.
class IndexerWarnings {
 public:
  IndexerWarnings() : logger_(log::get("vornpdf::indexer")), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
    if (logger_->level() > spdlog::level::warn) logger_->set_level(spdlog::level::warn);
  }
  ~IndexerWarnings() { std::erase(logger_->sinks(), sink_); }
  bool has(std::string_view line) { return sink_->has(line); }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    bool has(std::string_view line) {
      std::lock_guard lock(mutex_);
      return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      if (msg.level == spdlog::level::warn)
        lines_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

   private:
    std::vector<std::string> lines_;
  };
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
};

TEST_F(RunLoopWatchTest, TheLoopFollowsAWatchedTreeWithoutAFullScan) {
  testing::write_file(docs_ / "notes.txt", "keeps the root from looking empty");
  auto& handle = start();
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, make_indexer_loop_steps());
  ASSERT_TRUE(wait_for<event::ScanFinished>());

  testing::write_pdf(docs_ / "a.pdf", {"alpha words"});
  EXPECT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") == 1; }));
  const auto id = query("SELECT id FROM files");
  fs::create_directories(docs_ / "sub");
  fs::rename(docs_ / "a.pdf", docs_ / "sub" / "b.pdf");
  EXPECT_TRUE(eventually([&] {
    return text_of("SELECT file_name FROM files WHERE id = " + std::to_string(id)) == "b.pdf";
  }));
  fs::remove(docs_ / "sub" / "b.pdf");
  EXPECT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") == 0; }));
}

// The root's folder replaced under the watcher (moved aside and made again with the files
// copied back), then renamed away and back: each time the root is watched again and scanned,
// so that a PDF added afterwards is found without a periodic rescan.
TEST_F(RunLoopWatchTest, ARootReplacedOrRenamedAwayAndBackIsWatchedAgain) {
  testing::write_pdf(docs_ / "a.pdf", {"alpha words"});
  auto& handle = start();
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, make_indexer_loop_steps());
  ASSERT_TRUE(wait_for_ticking<event::ScanFinished>());
  ASSERT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") == 1; }));
  const auto count_is = [&](std::int64_t n) {
    return eventually([&] { return query("SELECT COUNT(*) FROM files") == n; });
  };

  const fs::path aside = tree_.path() / "docs.old";
  fs::rename(docs_, aside);
  fs::create_directories(docs_);
  fs::copy_file(aside / "a.pdf", docs_ / "a.pdf");
  testing::write_pdf(docs_ / "b.pdf", {"bravo words"});
  EXPECT_TRUE(count_is(2));
  testing::write_pdf(docs_ / "c.pdf", {"charlie words"});
  EXPECT_TRUE(count_is(3));

  const fs::path away = tree_.path() / "docs.x";
  fs::rename(docs_, away);
  fs::rename(away, docs_);
  testing::write_pdf(docs_ / "d.pdf", {"delta words"});
  EXPECT_TRUE(count_is(4));
  // The old folder's files are no longer anyone's: nothing under it is reported.
  testing::write_pdf(aside / "e.pdf", {"echo words"});
  testing::write_pdf(docs_ / "f.pdf", {"foxtrot words"});
  EXPECT_TRUE(count_is(5));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE file_name = 'e.pdf'"), 0);
}

// A root that is a link is watched through the folder it leads to. Made to lead to another
// folder, the root is that folder from then on: its PDFs are found and followed, the rows of the
// old one's go, and the log says the root is another folder now, not that it went away (a root
// gone would be looked at until it is back, and found at once here, as nothing was looked at
// before). Removed and replaced by a file, the root cannot be read and keeps its rows; a folder
// put in its place then is watched and scanned.
TEST_F(RunLoopWatchTest, ARootThatIsALinkFollowsTheLinkWhenItChanges) {
  const fs::path x = tree_.path() / "dirX";
  const fs::path y = tree_.path() / "dirY";
  const fs::path link = tree_.path() / "L";
  fs::create_directories(x);
  fs::create_directories(y);
  testing::write_pdf(x / "a.pdf", {"alpha words"});
  testing::write_pdf(x / "b.pdf", {"bravo words"});
  testing::write_pdf(y / "c.pdf", {"charlie words"});
  fs::create_directory_symlink(x, link);
  set_roots({link});
  auto& handle = start();
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, make_indexer_loop_steps());
  ASSERT_TRUE(wait_for_ticking<event::ScanFinished>());
  const auto names_are = [&](const std::string& names) {
    return eventually([&] {
      return text_of(
                 "SELECT group_concat(file_name, ' ') FROM (SELECT file_name FROM files "
                 "ORDER BY file_name)") == names;
    });
  };
  ASSERT_TRUE(names_are("a.pdf b.pdf"));
  testing::write_pdf(x / "d.pdf", {"delta words"});
  EXPECT_TRUE(names_are("a.pdf b.pdf d.pdf"));

  // Made to lead elsewhere as `ln -sfn` does it: a new link renamed over the old one.
  {
    const vorn::testing::CapturedLog log("vornpdf::indexer");
    fs::create_directory_symlink(y, tree_.path() / "L.new");
    fs::rename(tree_.path() / "L.new", link);
    EXPECT_TRUE(names_are("c.pdf"));
    const auto said = [&](const std::string& text) {
      return std::ranges::any_of(log.lines(),
                                 [&](const std::string& line) { return line.contains(text); });
    };
    EXPECT_TRUE(said("L is another folder now; watching and scanning it"));
    EXPECT_FALSE(said("went away"));
  }
  testing::write_pdf(y / "e.pdf", {"echo words"});
  EXPECT_TRUE(names_are("c.pdf e.pdf"));
  testing::write_pdf(x / "f.pdf", {"foxtrot words"});

  fs::remove(link);
  testing::write_file(link, "not a folder");
  EXPECT_TRUE(eventually([&] { return handle.unreadable_roots() == std::vector<fs::path>{link}; }));
  EXPECT_TRUE(names_are("c.pdf e.pdf"));
  fs::remove(link);
  fs::create_directories(link);
  testing::write_pdf(link / "g.pdf", {"golf words"});
  EXPECT_TRUE(names_are("g.pdf"));
  EXPECT_TRUE(handle.unreadable_roots().empty());
  testing::write_pdf(link / "h.pdf", {"hotel words"});
  EXPECT_TRUE(names_are("g.pdf h.pdf"));
}

// A root that does not exist when the indexer starts is watched once it is made; one that goes
// away while watched is named by the scan that follows, and its rows stay.
TEST_F(RunLoopWatchTest, ARootMissingAtStartIsWatchedOnceItIsMade) {
  fs::remove_all(docs_);
  auto& handle = start();
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, make_indexer_loop_steps());
  ASSERT_TRUE(wait_for_ticking<event::ScanFinished>());
  EXPECT_EQ(handle.unreadable_roots(), std::vector<fs::path>{docs_});
  fs::create_directories(docs_);
  testing::write_pdf(docs_ / "a.pdf", {"alpha words"});
  EXPECT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") == 1; }));
  EXPECT_TRUE(handle.unreadable_roots().empty());
  testing::write_pdf(docs_ / "b.pdf", {"bravo words"});
  EXPECT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") == 2; }));

  // Gone while watched: the scan that follows names it, and keeps its rows.
  fs::rename(docs_, tree_.path() / "docs.x");
  EXPECT_TRUE(
      eventually([&] { return handle.unreadable_roots() == std::vector<fs::path>{docs_}; }));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 2);
}

TEST_F(RunLoopWatchTest, AStartForOlderRootsThatReportsLateIsDroppedWithItsWatcher) {
  const fs::path newer = tree_.path() / "newer";
  fs::create_directories(newer);
  testing::write_file(newer / "notes.txt", "keeps the root from looking empty");
  Gate older_start;
  std::atomic<bool> older_returned{false};
  std::atomic<bool> newer_returned{false};
  LoopSteps steps;
  steps.start_folder_watcher = [&](const std::vector<fs::path>& roots,
                                   std::shared_ptr<WatchEventQueue> sender, std::stop_token stop) {
    if (roots != std::vector<fs::path>{docs_}) {
      auto watcher = start_folder_watcher(roots, sender, stop);
      newer_returned = true;
      return watcher;
    }
    older_start.pass();
    auto watcher = start_folder_watcher(roots, sender, stop);
    older_returned = true;
    return watcher;
  };
  auto& handle = start();
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, steps);
  // The first scan waits for the watcher only so long.
  ASSERT_TRUE(wait_for_ticking<event::ScanFinished>());

  set_roots({newer});
  handle.wake().notify();
  // The loop's clock stands still here, so the new roots' scan is held until their watcher's
  // report is in: once it has finished, the newer report was taken before the older one can be.
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  ASSERT_TRUE(newer_returned.load());
  older_start.open();
  // The older start's watcher comes in after the newer one and is closed; the newer one stays.
  EXPECT_TRUE(eventually([&] { return older_returned && open_watchers() == 1; }));

  testing::write_pdf(docs_ / "older.pdf", {"older root"});
  testing::write_pdf(newer / "newer.pdf", {"newer root"});
  EXPECT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") > 0; }));
  EXPECT_EQ(text_of("SELECT file_name FROM files"), "newer.pdf");
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);

  // A watched root needs no periodic rescan.
  drain_events();
  tick(kPeriodicRescan + 100s);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(count_of<event::ScanStarted>(drain_events()), 0u);
}

TEST_F(RunLoopWatchTest, TheLoopScansAndStopsPromptlyWhileItsWatcherIsStillStarting) {
  std::atomic<bool> start_stopped{false};
  LoopSteps steps;
  // A start over a tree so large that it only ends when asked to.
  steps.start_folder_watcher = [&](const std::vector<fs::path>& roots,
                                   std::shared_ptr<WatchEventQueue> sender, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    cv.wait(lock, stop, [] { return false; });
    start_stopped = true;
    return start_folder_watcher(roots, sender, stop);
  };
  auto& handle = start(false);
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, steps);
  ASSERT_TRUE(wait_for_ticking<event::ScanFinished>());
  // Until its watcher reports, every root is rescanned periodically.
  tick(kPeriodicRescan);
  EXPECT_TRUE(wait_for<event::ScanStarted>());
  EXPECT_FALSE(start_stopped);

  signal_indexer_shutdown(handle);
  loop.join();  // a loop that waited for the start would hang here
  EXPECT_TRUE(start_stopped);
}

TEST_F(RunLoopWatchTest, AReportWithoutAWatcherLeavesEveryRootToPeriodicRescans) {
  IndexerWarnings warnings;
  LoopSteps steps;
  // What the start reports when the system gives no watcher at all.
  steps.start_folder_watcher = [](const std::vector<fs::path>& roots,
                                  std::shared_ptr<WatchEventQueue>, std::stop_token) {
    return FolderWatcher{nullptr, roots};
  };
  auto& handle = start(false);
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, steps);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  const auto deadline = SteadyClock::now() + 20s;
  const std::string_view warning = "filesystem watcher unavailable; rescanning periodically";
  while (!warnings.has(warning) && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(warnings.has(warning));
  tick(kPeriodicRescan);
  EXPECT_TRUE(wait_for<event::ScanStarted>());
  (void)handle;
}

TEST_F(RunLoopWatchTest, ARootThatHitTheWatchLimitWhileItsWatcherStartedStaysUnwatched) {
  Gate send_limit, finish_start;
  std::atomic<bool> returned{false};
  LoopSteps steps;
  // The watcher's thread reports the watch limit inside the root while the start still runs.
  steps.start_folder_watcher = [&](const std::vector<fs::path>& roots,
                                   std::shared_ptr<WatchEventQueue> sender, std::stop_token stop) {
    send_limit.pass();
    sender->send(WatchEvent{WatchEvent::Kind::RootUnwatched, roots.front(), false});
    finish_start.pass();
    auto watcher = start_folder_watcher(roots, sender, stop);
    returned = true;
    return watcher;
  };
  auto& handle = start(false);
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, steps);
  ASSERT_TRUE(wait_for_ticking<event::ScanFinished>());
  send_limit.open();
  ASSERT_TRUE(wait_for<event::ScanFinished>());  // the limit asks for a scan
  finish_start.open();
  ASSERT_TRUE(eventually([&] { return returned.load(); }));
  // Whether the report is in before this tick or after it, the loop looks again when it comes
  // (a report wakes the loop) and finds the rescan due.
  tick(kPeriodicRescan);
  EXPECT_TRUE(wait_for<event::ScanStarted>());
  (void)handle;
}

TEST_F(RunLoopWatchTest, TheScanWaitsForItsWatcherAndAChangeDuringALateStartIsFoundAfterIt) {
  const fs::path later = tree_.path() / "later";
  fs::create_directories(later);
  testing::write_file(later / "notes.txt", "keeps the root from looking empty");
  Gate first_start, later_start;
  LoopSteps steps;
  steps.start_folder_watcher = [&](const std::vector<fs::path>& roots,
                                   std::shared_ptr<WatchEventQueue> sender, std::stop_token stop) {
    (roots == std::vector<fs::path>{docs_} ? first_start : later_start).pass();
    return start_folder_watcher(roots, sender, stop);
  };
  auto& handle = start();
  handle.set_clock(clock_);
  auto loop = spawn_indexer_loop(handle_, steps);
  // A start that reports in time: the scan runs once, after it.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(count_of<event::ScanStarted>(drain_events()), 0u);
  first_start.open();
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(count_of<event::ScanStarted>(drain_events()), 0u);

  // A start that does not: the scan runs without it, and a file made before the watches
  // existed is found by the scan that follows the report.
  set_roots({later});
  handle.wake().notify();
  ASSERT_TRUE(wait_for_ticking<event::ScanFinished>());
  testing::write_pdf(later / "made-meanwhile.pdf", {"made while the watches were added"});
  later_start.open();
  EXPECT_TRUE(eventually([&] { return query("SELECT COUNT(*) FROM files") == 1; }));
}

}  // namespace
}  // namespace vorn::indexer
