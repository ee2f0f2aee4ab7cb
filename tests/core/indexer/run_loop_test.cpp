// The indexer run loop on its own thread, with time moved on by hand.
#include "core/indexer/run_loop.h"

#include <gtest/gtest.h>

#include "core/indexer/file_info.h"
#include "core/worker_pool/pool.h"
#include "indexer_fixture.h"

namespace vorn::indexer::testing {
namespace {

using namespace std::chrono_literals;

class RunLoopTest : public IndexerTest {
 protected:
  IndexerHandle& start_loop_handle(bool with_workers) {
    auto& handle = start(with_workers);
    handle.set_clock(clock_);
    handle.set_background_recycler([this] { ++recycles_; });
    return handle;
  }

  // Waits for an event of kind E, collecting everything before it.
  template <typename E>
  std::optional<E> wait_for(std::chrono::milliseconds limit = 20s) {
    const auto deadline = SteadyClock::now() + limit;
    while (SteadyClock::now() < deadline) {
      auto e = channel_.receiver.receive_for(50ms);
      if (!e) continue;
      seen_.push_back(*e);
      if (auto* hit = std::get_if<E>(&*e)) return *hit;
    }
    return std::nullopt;
  }
  template <typename F>
  bool eventually(F condition) {
    const auto deadline = SteadyClock::now() + 20s;
    while (SteadyClock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  void tick(SteadyClock::duration d) {
    clock_->advance(d);
    handle_->wake().notify();
  }
  // Moves time on and waits until the loop has gone through a turn at the new time, and through
  // the scan that turn would start. A quiet turn reads the clock three times, the scan check
  // first; a scan reads it once before it reports its start. Six reads at the new time therefore
  // take in the rest of a turn begun before the move and a whole turn after it.
  void tick_and_let_the_loop_look(SteadyClock::duration d) {
    tick(d);
    ASSERT_TRUE(eventually([&] { return clock_->reads_since_advance() >= 6; }));
  }

  // Files with enough words of their own that their rows need new pages of the database, and
  // the database's room for pages (as a full disk leaves it).
  static constexpr int kRoomFiles = 6;
  void write_files_that_need_room(int files) {
    for (int i = 0; i < files; ++i) {
      std::vector<std::string> pages;
      for (int p = 0; p < 30; ++p) {
        std::string text;
        for (int w = 0; w < 10; ++w) {
          text += "f" + std::to_string(i) + "p" + std::to_string(p) + "w" + std::to_string(w) + " ";
        }
        pages.push_back(text);
      }
      write_pdf(docs_ / ("f" + std::to_string(i) + ".pdf"), pages);
    }
  }
  void set_room(const std::string& pages) {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch("PRAGMA max_page_count = " + pages));
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(SteadyClock::now());
  std::atomic<int> recycles_{0};
  std::vector<IndexerEvent> seen_;
};

TEST_F(RunLoopTest, WithoutFoldersTheLoopReportsAnEmptyScanAndRunsTheIdleStepOnce) {
  set_roots({});
  auto& handle = start_loop_handle(false);
  auto loop = spawn_indexer_loop(handle_);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  EXPECT_EQ(count_of<event::ScanStarted>(seen_), 0u);
  tick(1s);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(recycles_.load(), 0);
  // Time moves on in steps until the idle spell is long enough (wherever it began).
  ASSERT_TRUE(eventually([&] {
    tick(500ms);
    return recycles_.load() == 1;
  }));
  tick(10s);
  tick(10s);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(recycles_.load(), 1);
  (void)handle;
}

TEST_F(RunLoopTest, TheFirstTurnScansAndARescanRequestScansAgain) {
  write_pdf(docs_ / "first.pdf", {"first file"});
  auto& handle = start_loop_handle(true);
  auto loop = spawn_indexer_loop(handle_);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);

  write_pdf(docs_ / "second.pdf", {"second file"});
  request_rescan(handle);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 2);
}

TEST_F(RunLoopTest, UnwatchedFoldersAreRescannedEveryFifteenMinutes) {
  // A root the watcher could not cover (the system gave no watch for it).
  LoopSteps steps;
  steps.start_folder_watcher = [](const std::vector<fs::path>& roots,
                                  std::shared_ptr<WatchEventQueue> sender, std::stop_token stop) {
    FolderWatcher watcher = start_folder_watcher({}, std::move(sender), stop);
    watcher.unwatched = roots;
    return watcher;
  };
  auto& handle = start_loop_handle(false);
  auto loop = spawn_indexer_loop(handle_, steps);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  seen_.clear();
  ASSERT_NO_FATAL_FAILURE(tick_and_let_the_loop_look(899s));
  while (auto e = channel_.receiver.try_receive()) seen_.push_back(*e);
  EXPECT_EQ(count_of<event::ScanStarted>(seen_), 0u);
  tick(1s);
  EXPECT_TRUE(wait_for<event::ScanStarted>());
  (void)handle;
}

// A database that refuses to grow (as on a full disk) stops the storing of a pass; every file
// left out counts as not stored, and the loop tries again a minute after the pass, and again
// two minutes after that retry, until the files fit.
TEST_F(RunLoopTest, StoringThatStoppedIsRetriedUntilTheFilesAreStored) {
  write_files_that_need_room(kRoomFiles);
  set_room(std::to_string(query("PRAGMA page_count")));
  auto& handle = start_loop_handle(true);
  auto loop = spawn_indexer_loop(handle_);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  EXPECT_EQ(count_of<event::StoringStopped>(seen_), 1u);
  const std::int64_t stored = query("SELECT COUNT(*) FROM files");
  EXPECT_LT(stored, kRoomFiles);
  EXPECT_EQ(handle.last_pass_store_failures(), static_cast<std::uint64_t>(kRoomFiles - stored));

  // Still full a minute later: tried once more, then not again before two more minutes.
  seen_.clear();
  ASSERT_NO_FATAL_FAILURE(tick_and_let_the_loop_look(59s));
  while (auto e = channel_.receiver.try_receive()) seen_.push_back(*e);
  EXPECT_EQ(count_of<event::ScanStarted>(seen_), 0u);
  tick(1s);
  ASSERT_TRUE(wait_for<event::StoringStopped>());
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  set_room("1000000");
  seen_.clear();
  ASSERT_NO_FATAL_FAILURE(tick_and_let_the_loop_look(119s));
  while (auto e = channel_.receiver.try_receive()) seen_.push_back(*e);
  EXPECT_EQ(count_of<event::ScanStarted>(seen_), 0u);
  tick(1s);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  EXPECT_EQ(count_of<event::StoringStopped>(seen_), 0u);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), kRoomFiles);
  EXPECT_EQ(handle.last_pass_store_failures(), 0u);
}

// Room freed on the index's disk while storing is stopped: the files left out are stored within
// a few seconds, not after the retry's delay; while the disk stays full nothing is tried early.
TEST_F(RunLoopTest, StoringResumesByItselfOnceTheDiskHasRoomAgain) {
  write_files_that_need_room(kRoomFiles);
  set_room(std::to_string(query("PRAGMA page_count")));
  std::atomic<std::uintmax_t> room{4096};
  LoopSteps steps;
  steps.storage_room = [&room]() -> std::optional<std::uintmax_t> { return room.load(); };
  auto& handle = start_loop_handle(true);
  auto loop = spawn_indexer_loop(handle_, steps);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  ASSERT_EQ(count_of<event::StoringStopped>(seen_), 1u);

  seen_.clear();
  ASSERT_NO_FATAL_FAILURE(tick_and_let_the_loop_look(kStoringRoomCheck));
  ASSERT_NO_FATAL_FAILURE(tick_and_let_the_loop_look(kStoringRoomCheck));
  while (auto e = channel_.receiver.try_receive()) seen_.push_back(*e);
  EXPECT_EQ(count_of<event::ScanStarted>(seen_), 0u) << "no room yet: no early retry";

  set_room("1000000");
  room = 4096 + kStoringRoomRegained;
  tick(kStoringRoomCheck);
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  EXPECT_EQ(count_of<event::StoringStopped>(seen_), 0u);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), kRoomFiles);
  EXPECT_EQ(handle.last_pass_store_failures(), 0u);
}

// Background work that found no worker it could start waits for the retry a stopped pass gets
// rather than trying again at every turn, and is taken up again at that retry.
TEST_F(RunLoopTest, BackgroundWorkThatFoundNoWorkerIsTakenUpAgainAtTheRetry) {
  set_roots({});
  std::atomic<bool> startable{false};
  std::atomic<int> calls{0};
  auto& handle = start_loop_handle(false);
  handle.set_background_worker(
      [&](const protocol::WorkerRequest&) -> Result<protocol::WorkerResponse> {
        ++calls;
        if (!startable) return make_error(std::string(worker::kSpawnFailed) + "Permission denied");
        return protocol::response::OcrDone{};
      });
  LoopSteps steps;
  steps.run_background_pass = [](IndexerHandle& h) {
    if (!h.is_pending(Pass::Ocr)) return false;
    auto answer = h.call_background_worker(protocol::request::Ocr{});
    if (is_no_answer(h, answer, Pass::Ocr)) return false;
    h.set_pending(Pass::Ocr, false);
    return true;
  };
  handle.set_pending(Pass::Ocr, true);
  auto loop = spawn_indexer_loop(handle_, steps);
  ASSERT_TRUE(eventually([&] { return calls == 1; }));
  ASSERT_NO_FATAL_FAILURE(tick_and_let_the_loop_look(59s));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(handle.is_pending(Pass::Ocr));
  startable = true;
  tick(1s);
  ASSERT_TRUE(eventually([&] { return calls == 2; }));
  EXPECT_TRUE(wait_for<event::ScanFinished>());
  EXPECT_FALSE(handle.is_pending(Pass::Ocr));
}

TEST_F(RunLoopTest, AnOlderIndexIsUpgradedOnTheFirstTurn) {
  {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch("PRAGMA user_version = 4"));
  }
  start_loop_handle(false);
  auto loop = spawn_indexer_loop(handle_);
  auto begin = wait_for<event::IndexUpgrading>();
  ASSERT_TRUE(begin);
  EXPECT_TRUE(begin->running);
  auto end = wait_for<event::IndexUpgrading>();
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->running);
}

TEST_F(RunLoopTest, BackgroundStepsRunOneUnitPerTurnUntilNothingIsLeft) {
  set_roots({});
  start_loop_handle(false);
  std::atomic<int> info_units{2}, background_units{3}, calls{0};
  LoopSteps steps;
  steps.read_pending_file_info = [&](IndexerHandle&) {
    ++calls;
    return info_units.fetch_sub(1) > 0;
  };
  steps.run_background_pass = [&](IndexerHandle&) { return background_units.fetch_sub(1) > 0; };
  auto loop = spawn_indexer_loop(handle_, steps);
  ASSERT_TRUE(eventually([&] { return background_units.load() < 0; }));
  // Two file-information units, then three background units each after a failed look for
  // file information, then the last empty look.
  EXPECT_TRUE(eventually([&] { return calls.load() == 6; }));
}

TEST_F(RunLoopTest, ShutdownWhileWaitingEndsTheLoop) {
  set_roots({});
  auto& handle = start_loop_handle(false);
  std::jthread loop([h = handle_] { run_indexer_loop(h, {}); });
  ASSERT_TRUE(wait_for<event::ScanFinished>());
  signal_indexer_shutdown(handle);
  loop.join();
  EXPECT_TRUE(handle.stop_requested());
  EXPECT_TRUE(handle.cancel_requested());
}

}  // namespace
}  // namespace vorn::indexer::testing
