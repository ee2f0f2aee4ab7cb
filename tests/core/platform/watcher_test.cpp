#include "core/platform/watcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <stop_token>
#include <thread>

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Collector {
 public:
  // Each call's notifications are kept with the number of the call. While held, the reading
  // thread waits in the call once it has kept them.
  FsHandler handler() {
    return [this](std::vector<FsNotification> notes) {
      std::unique_lock lock(mutex_);
      for (auto& note : notes) {
        notes_.push_back(std::move(note));
        calls_.push_back(call_count_);
      }
      ++call_count_;
      cv_.notify_all();
      cv_.wait(lock, [&] { return !held_; });
    };
  }
  void hold(bool held) {
    std::lock_guard lock(mutex_);
    held_ = held;
    cv_.notify_all();
  }
  // Whether both events came in one call.
  bool in_one_call(FsEventKind kind, const fs::path& path, FsEventKind other_kind,
                   const fs::path& other_path) {
    std::lock_guard lock(mutex_);
    const auto call_of = [&](FsEventKind k, const fs::path& p) -> std::optional<int> {
      for (std::size_t i = 0; i < notes_.size(); ++i) {
        const auto* e = std::get_if<FsEvent>(&notes_[i]);
        if (e && e->kind == k && !e->paths.empty() && e->paths[0] == p) return calls_[i];
      }
      return std::nullopt;
    };
    const auto one = call_of(kind, path);
    return one && one == call_of(other_kind, other_path);
  }
  // Waits until an event of `kind` for `path` arrived.
  bool wait_for(FsEventKind kind, const fs::path& path, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return has(kind, path); });
  }
  bool has(FsEventKind kind, const fs::path& path, bool root_gone = false) {
    for (const auto& n : notes_) {
      const auto* e = std::get_if<FsEvent>(&n);
      if (e && e->kind == kind && !e->paths.empty() && e->paths[0] == path &&
          e->root_gone == root_gone) {
        return true;
      }
    }
    return false;
  }
  bool seen(FsEventKind kind, const fs::path& path) {
    std::lock_guard lock(mutex_);
    return has(kind, path);
  }
  // Waits until the root at `path` was told gone, by an event of `kind`.
  bool wait_for_root_gone(FsEventKind kind, const fs::path& path) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, 5s, [&] { return has(kind, path, true); });
  }
  bool any_under(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    for (const auto& n : notes_) {
      const auto* e = std::get_if<FsEvent>(&n);
      if (!e || e->paths.empty()) continue;
      if (e->paths[0].native().starts_with(folder.native() + "/")) return true;
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<FsNotification> notes_;
  std::vector<int> calls_;  // the call each of `notes_` came in
  int call_count_ = 0;
  bool held_ = false;
};

class WatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() /
            ("vorn-watch-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(root_ / "a" / "b");
    auto w = RecursiveWatcher::create(collector_.handler());
    ASSERT_TRUE(w) << w.error();
    watcher_ = std::move(*w);
  }
  void TearDown() override {
    collector_.hold(false);
    watcher_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::remove_all(outside(), ec);
  }
  fs::path outside() const { return root_.string() + "-outside"; }
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  fs::path root_;
  Collector collector_;
  std::unique_ptr<RecursiveWatcher> watcher_;
};

TEST_F(WatcherTest, ReportsCreateRemoveAndBothSidesOfARenameAtAnyDepth) {
  ASSERT_TRUE(watcher_->watch_recursively(root_));
  EXPECT_EQ(watcher_->watch_count(), 3u);
  touch(root_ / "a" / "b" / "x.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::Create, root_ / "a" / "b" / "x.pdf"));
  fs::rename(root_ / "a" / "b" / "x.pdf", root_ / "a" / "y.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::RenameFrom, root_ / "a" / "b" / "x.pdf"));
  EXPECT_TRUE(collector_.wait_for(FsEventKind::RenameTo, root_ / "a" / "y.pdf"));
  fs::remove(root_ / "a" / "y.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::Remove, root_ / "a" / "y.pdf"));
}

// What one read of the kernel's queue brings is handed over in one call: the two sides of a
// rename made while the reading thread was busy come together.
TEST_F(WatcherTest, TheTwoSidesOfARenameComeInOneCall) {
  touch(root_ / "a" / "b" / "x.pdf");
  ASSERT_TRUE(watcher_->watch_recursively(root_));
  collector_.hold(true);
  touch(root_ / "busy");
  ASSERT_TRUE(collector_.wait_for(FsEventKind::Create, root_ / "busy"));
  fs::rename(root_ / "a" / "b" / "x.pdf", root_ / "a" / "y.pdf");
  collector_.hold(false);
  ASSERT_TRUE(collector_.wait_for(FsEventKind::RenameTo, root_ / "a" / "y.pdf"));
  EXPECT_TRUE(collector_.in_one_call(FsEventKind::RenameFrom, root_ / "a" / "b" / "x.pdf",
                                     FsEventKind::RenameTo, root_ / "a" / "y.pdf"));
}

TEST_F(WatcherTest, FoldersThatAppearLaterAreWatchedToo) {
  ASSERT_TRUE(watcher_->watch_recursively(root_));
  fs::create_directories(root_ / "new");
  ASSERT_TRUE(collector_.wait_for(FsEventKind::Create, root_ / "new"));
  fs::create_directories(root_ / "new" / "deeper");
  ASSERT_TRUE(collector_.wait_for(FsEventKind::Create, root_ / "new" / "deeper"));
  touch(root_ / "new" / "deeper" / "z.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::Create, root_ / "new" / "deeper" / "z.pdf"));
  // A folder moved in from outside brings its whole tree under watch.
  fs::create_directories(outside() / "m" / "n");
  fs::rename(outside(), root_ / "moved");
  ASSERT_TRUE(collector_.wait_for(FsEventKind::RenameTo, root_ / "moved"));
  touch(root_ / "moved" / "m" / "n" / "w.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::Create, root_ / "moved" / "m" / "n" / "w.pdf"));
}

TEST_F(WatcherTest, AFolderMovedOutOfTheTreeIsNoLongerReported) {
  ASSERT_TRUE(watcher_->watch_recursively(root_));
  fs::rename(root_ / "a", outside());
  ASSERT_TRUE(collector_.wait_for(FsEventKind::RenameFrom, root_ / "a"));
  touch(outside() / "b" / "late.pdf");
  touch(root_ / "marker");
  ASSERT_TRUE(collector_.wait_for(FsEventKind::Create, root_ / "marker"));
  EXPECT_FALSE(collector_.any_under(root_ / "a"));
  EXPECT_EQ(watcher_->watch_count(), 1u);
}

TEST_F(WatcherTest, MissingRootsFilesAndLinksToThemCannotBeWatched) {
  auto missing = watcher_->watch_recursively(root_ / "nope");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().watch_limit);
  touch(root_ / "file");
  EXPECT_FALSE(watcher_->watch_recursively(root_ / "file"));
  fs::create_symlink(root_ / "file", root_ / "file-link");
  EXPECT_FALSE(watcher_->watch_recursively(root_ / "file-link"));
  fs::create_directory_symlink(root_ / "nope", root_ / "dangling");
  EXPECT_FALSE(watcher_->watch_recursively(root_ / "dangling"));
  EXPECT_EQ(watcher_->watch_count(), 0u);
}

// A root that is a link is watched through the folder it leads to, under the link's path; links
// below it are not followed. Made to lead elsewhere or removed, the link ends the root: nothing
// of the old folder is reported any more, and the root can be watched afresh.
TEST_F(WatcherTest, ARootThatIsALinkIsWatchedThroughItsFolderUntilTheLinkChanges) {
  const fs::path link = root_ / "link";
  const fs::path marker_root = root_ / "m";
  fs::create_directories(marker_root);
  fs::create_directories(outside() / "o");
  fs::create_directory_symlink(root_ / "a", link);
  fs::create_directory_symlink(outside(), root_ / "a" / "inner-link");
  ASSERT_TRUE(watcher_->watch_recursively(link));
  ASSERT_TRUE(watcher_->watch_recursively(marker_root));
  EXPECT_EQ(watcher_->watch_count(), 3u);  // a and a/b through the link, and m
  touch(root_ / "a" / "b" / "x.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::Create, link / "b" / "x.pdf"));

  // Made to lead elsewhere as `ln -sfn` does it: a new link renamed over the old one.
  fs::create_directory_symlink(outside(), root_ / "link.new");
  fs::rename(root_ / "link.new", link);
  EXPECT_TRUE(collector_.wait_for_root_gone(FsEventKind::Create, link));
  touch(root_ / "a" / "old-folder.pdf");
  touch(marker_root / "marker");
  ASSERT_TRUE(collector_.wait_for(FsEventKind::Create, marker_root / "marker"));
  EXPECT_FALSE(collector_.seen(FsEventKind::Create, link / "old-folder.pdf"));
  EXPECT_EQ(watcher_->watch_count(), 1u);

  ASSERT_TRUE(watcher_->watch_recursively(link));
  touch(outside() / "o" / "new-folder.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::Create, link / "o" / "new-folder.pdf"));
  fs::remove(link);
  EXPECT_TRUE(collector_.wait_for_root_gone(FsEventKind::Remove, link));
  EXPECT_EQ(watcher_->watch_count(), 1u);
}

// A root that is a chain of links (L to M to the folder) ends when any link of the chain is made
// to lead elsewhere, M in a folder of its own and named by a relative target as much as L.
TEST_F(WatcherTest, ARootThatIsAChainOfLinksEndsWhenALaterLinkChanges) {
  const fs::path link = root_ / "l";
  const fs::path middle = outside() / "links" / "m";
  fs::create_directories(outside() / "links");
  fs::create_directories(outside() / "other");
  fs::create_directory_symlink(root_ / "a", middle);
  fs::create_directory_symlink(fs::path("..") / outside().filename() / "links" / "m", link);
  ASSERT_TRUE(watcher_->watch_recursively(link));
  touch(root_ / "a" / "b" / "x.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::Create, link / "b" / "x.pdf"));

  fs::create_directory_symlink(outside() / "other", outside() / "links" / "m.new");
  fs::rename(outside() / "links" / "m.new", middle);
  EXPECT_TRUE(collector_.wait_for_root_gone(FsEventKind::Create, link));
  EXPECT_EQ(watcher_->watch_count(), 0u);
}

TEST_F(WatcherTest, AStoppedWatchLeavesNoWatchOfItsTreeBehind) {
  std::stop_source stopped;
  stopped.request_stop();
  auto result = watcher_->watch_recursively(root_, stopped.get_token());
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().watch_limit);
  EXPECT_EQ(watcher_->watch_count(), 0u);
  // The same tree can still be watched when nobody asks to stop.
  ASSERT_TRUE(watcher_->watch_recursively(root_));
  EXPECT_EQ(watcher_->watch_count(), 3u);
}

TEST_F(WatcherTest, DeletingTheRootReportsItAndEndsItsWatches) {
  ASSERT_TRUE(watcher_->watch_recursively(root_ / "a"));
  fs::remove_all(root_ / "a");
  EXPECT_TRUE(collector_.wait_for_root_gone(FsEventKind::Remove, root_ / "a"));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (watcher_->watch_count() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(watcher_->watch_count(), 0u);
}

// A root renamed away takes its watches along to its new place, where nothing reports under
// paths that hold; a folder made at its path has no watch. The watcher says the root is gone,
// and the folder at its path can be watched afresh.
TEST_F(WatcherTest, ARootMovedAwayIsToldGoneAndTheFolderBackAtItsPathCanBeWatched) {
  const fs::path root = root_ / "a";
  const fs::path marker_root = root_ / "m";
  fs::create_directories(marker_root);
  ASSERT_TRUE(watcher_->watch_recursively(root));
  ASSERT_TRUE(watcher_->watch_recursively(marker_root));
  fs::rename(root, outside());
  EXPECT_TRUE(collector_.wait_for_root_gone(FsEventKind::RenameFrom, root));
  fs::create_directories(root);
  touch(outside() / "b" / "moved-away.pdf");
  touch(root / "unwatched.pdf");
  // One queue carries every watch's events in order: once the marker's is in, so would be theirs.
  touch(marker_root / "marker");
  ASSERT_TRUE(collector_.wait_for(FsEventKind::Create, marker_root / "marker"));
  EXPECT_FALSE(collector_.any_under(root));
  EXPECT_EQ(watcher_->watch_count(), 1u);  // the marker's root alone

  ASSERT_TRUE(watcher_->watch_recursively(root));
  touch(root / "watched.pdf");
  EXPECT_TRUE(collector_.wait_for(FsEventKind::Create, root / "watched.pdf"));
  // A root deleted and made again the same way.
  fs::remove_all(root);
  EXPECT_TRUE(collector_.wait_for_root_gone(FsEventKind::Remove, root));
}

TEST(WatcherOverflow, AnOverflowingKernelQueueArrivesAsOneRescanEvent) {
  std::random_device rd;
  const fs::path root = fs::temp_directory_path() / ("vorn-watch-overflow-" + std::to_string(rd()));
  fs::create_directories(root);
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  bool rescan = false;
  auto w = RecursiveWatcher::create([&](std::vector<FsNotification> notes) {
    std::unique_lock lock(mutex);
    // The first notifications hold the reading thread so that the kernel queue fills up.
    cv.wait(lock, [&] { return release; });
    for (const auto& note : notes) {
      if (const auto* e = std::get_if<FsEvent>(&note); e && e->rescan) rescan = true;
    }
    cv.notify_all();
  });
  ASSERT_TRUE(w);
  ASSERT_TRUE((*w)->watch_recursively(root));
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  int limit = 16384;
  limit_file >> limit;
  for (int i = 0; i <= limit / 2 + 10; ++i) {
    const fs::path p = root / ("f" + std::to_string(i));
    std::ofstream(p) << "x";  // create, modify and close-write: at least two events each
  }
  {
    std::unique_lock lock(mutex);
    release = true;
    cv.notify_all();
    EXPECT_TRUE(cv.wait_for(lock, 20s, [&] { return rescan; }));
  }
  w->reset();
  fs::remove_all(root);
}

}  // namespace
}  // namespace vorn::platform
