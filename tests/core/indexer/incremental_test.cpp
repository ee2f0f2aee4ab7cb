#include "core/indexer/incremental.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/db/files.h"
#include "core/indexer/roots.h"
#include "core/indexer/scan.h"
#include "core/platform/path_key.h"
#include "tests/core/indexer/indexer_fixture.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::IndexerTest;
using testing::ManualClock;

// The watcher, the pending map and the incremental update as the run loop strings them together,
// on a clock the test moves.
class IncrementalTest : public IndexerTest {
 protected:
  void SetUp() override {
    IndexerTest::SetUp();
    clock_ = std::make_shared<ManualClock>();
    auto& handle = start();
    handle.set_clock(clock_);
    queue_ = std::make_shared<WatchEventQueue>();
    watcher_ = start_folder_watcher({docs_}, queue_);
    ASSERT_TRUE(watcher_.watcher);
    ASSERT_TRUE(watcher_.unwatched.empty());
  }
  void TearDown() override {
    watcher_ = {};
    IndexerTest::TearDown();
  }

  // Moves watch events into the pending map until `key_path` is pending (or 5 s passed).
  void pump_until(const fs::path& key_path) {
    const auto key = platform::make_path_key(key_path).key;
    const auto deadline = SteadyClock::now() + 5s;
    while (SteadyClock::now() < deadline) {
      for (const auto& e : queue_->take_all()) {
        if (e.kind != WatchEvent::Kind::Changed) continue;
        const bool gone = path_is_gone(e.path, e.gone);
        const auto pk = platform::make_path_key(e.path);
        bool when_gone = false;
        if (gone) {
          auto writer = db_->lock();
          auto rows = db::list_files_under_key(writer.conn(), pk);
          when_gone = rows && !rows->empty();
        }
        const bool when_present = !gone && fs::is_directory(e.path);
        if (!is_relevant_watch_path(e.path, gone, {docs_}, {}, when_present, when_gone)) continue;
        pending_[pk.key] = PendingWatchEvent{pk, gone, clock_->now()};
      }
      if (pending_.contains(key)) return;
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "no event for " << key_path;
  }

  // Lets the pending events settle and applies them.
  void settle() {
    // Later notifications of the same change still arrive for a moment.
    std::this_thread::sleep_for(100ms);
    for (const auto& e : queue_->take_all()) {
      if (e.kind != WatchEvent::Kind::Changed) continue;
      const auto pk = platform::make_path_key(e.path);
      if (pending_.contains(pk.key)) pending_[pk.key].gone = path_is_gone(e.path, e.gone);
    }
    EXPECT_TRUE(take_settled_watch_events(pending_, clock_->now() + 749ms).empty());
    clock_->advance(750ms);
    auto settled = take_settled_watch_events(pending_, clock_->now());
    auto changes = collect_watch_changes(*handle_, settled);
    ASSERT_TRUE(changes);
    if (*changes) apply_watch_changes(*handle_, std::move(**changes));
  }

  std::int64_t id_of(const std::string& name) {
    return query("SELECT COALESCE((SELECT id FROM files WHERE file_name = '" + name + "'), 0)");
  }

  // a.pdf written and indexed through the watcher, its events drained: its row's id (0 when it
  // has none).
  std::int64_t index_a_pdf() {
    testing::write_pdf(docs_ / "a.pdf", {"alpha words here"});
    pump_until(docs_ / "a.pdf");
    settle();
    const auto id = id_of("a.pdf");
    drain_events();
    return id;
  }

  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<WatchEventQueue> queue_;
  FolderWatcher watcher_;
  PendingWatchEvents pending_;
};

TEST_F(IncrementalTest, TheIndexFollowsCreateRenameMoveModifyAndDelete) {
  const auto id = index_a_pdf();
  ASSERT_GT(id, 0);

  fs::rename(docs_ / "a.pdf", docs_ / "b.pdf");
  pump_until(docs_ / "b.pdf");
  settle();
  EXPECT_EQ(id_of("b.pdf"), id);  // the row was kept, not extracted again
  EXPECT_EQ(id_of("a.pdf"), 0);
  auto events = drain_events();
  EXPECT_EQ(count_of<event::IndexingStarted>(events), 0u);
  EXPECT_EQ(count_of<event::IndexChanged>(events), 1u);

  fs::create_directories(docs_ / "sub");
  pump_until(docs_ / "sub");
  settle();
  fs::rename(docs_ / "b.pdf", docs_ / "sub" / "b.pdf");
  pump_until(docs_ / "sub" / "b.pdf");
  settle();
  EXPECT_EQ(query("SELECT id FROM files WHERE display_path LIKE '%/sub/b.pdf'"), id);

  testing::write_pdf(docs_ / "sub" / "b.pdf", {"changed text entirely"});
  testing::set_mtime(docs_ / "sub" / "b.pdf", 2000000000);
  pump_until(docs_ / "sub" / "b.pdf");
  settle();
  EXPECT_NE(text_of("SELECT body FROM pages_fts").find("changed"), std::string::npos);

  fs::remove(docs_ / "sub" / "b.pdf");
  pump_until(docs_ / "sub" / "b.pdf");
  settle();
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 0);
  EXPECT_EQ(count_of<event::IndexChanged>(drain_events()) >= 1, true);
}

// A folder made and a file moved into it at once: the folder's event may settle, and its walk
// find the file, before the old path's event is in. The file still keeps its row.
TEST_F(IncrementalTest, AFileMovedIntoAFolderJustMadeKeepsItsRowWhenTheFolderSettlesFirst) {
  const auto id = index_a_pdf();
  ASSERT_GT(id, 0);

  fs::create_directories(docs_ / "sub");
  fs::rename(docs_ / "a.pdf", docs_ / "sub" / "b.pdf");
  const auto apply_alone = [&](const fs::path& path, bool gone) {
    const auto key = platform::make_path_key(path);
    auto changes = collect_watch_changes(*handle_, {{key.key, SettledWatchEvent{key, gone}}});
    ASSERT_TRUE(changes && *changes);
    apply_watch_changes(*handle_, std::move(**changes));
  };
  apply_alone(docs_ / "sub", false);
  EXPECT_EQ(id_of("b.pdf"), id);
  EXPECT_EQ(count_of<event::IndexingStarted>(drain_events()), 0u);  // not read again
  apply_alone(docs_ / "a.pdf", true);
  EXPECT_EQ(id_of("b.pdf"), id);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
}

TEST_F(IncrementalTest, FoldersMovedInAreWalkedAndFoldersDeletedTakeTheirRows) {
  testing::write_file(docs_ / "notes.txt", "the root never looks empty");
  const fs::path outside = tree_.path() / "outside" / "papers";
  testing::write_pdf(outside / "p1.pdf", {"first paper"});
  testing::write_pdf(outside / "deep" / "p2.pdf", {"second paper"});
  fs::rename(outside, docs_ / "papers");
  pump_until(docs_ / "papers");
  settle();
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 2);

  fs::remove_all(docs_ / "papers");
  pump_until(docs_ / "papers");
  settle();
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 0);
}

TEST_F(IncrementalTest, NothingUnderAnEmptyRootIsDeleted) {
  testing::write_pdf(docs_ / "a.pdf", {"alpha"});
  pump_until(docs_ / "a.pdf");
  settle();
  ASSERT_EQ(query("SELECT COUNT(*) FROM files"), 1);
  // The root lists nothing, as an unplugged drive would: the row stays.
  fs::remove(docs_ / "a.pdf");
  pump_until(docs_ / "a.pdf");
  settle();
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
}

TEST_F(IncrementalTest, ACancelledUpdateWritesNothing) {
  testing::write_pdf(docs_ / "a.pdf", {"alpha"});
  pump_until(docs_ / "a.pdf");
  handle_->request_cancel();
  settle();
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 0);
}

// A folder removed while new PDFs come: the removal is told before the new files are read, so
// results stop naming the removed ones at once; and the PDFs found follow, after the full walk,
// what the watcher brought and saw go (the walk of a changed folder counts no total of its own).
TEST_F(IncrementalTest, ChangesAreToldBeforeTheNewFilesAreReadAndTheFoundCountFollows) {
  testing::write_pdf(docs_ / "kept.pdf", {"kept"});
  for (int i = 0; i < 3; ++i) {
    testing::write_pdf(docs_ / "gone" / ("g" + std::to_string(i) + ".pdf"), {"gone"});
  }
  ASSERT_TRUE(run_full_scan(*handle_));
  ASSERT_EQ(query("SELECT COUNT(*) FROM files"), 4);
  const auto scanned = drain_events();
  const auto* walked = std::get_if<event::ScanProgress>(&*std::find_if(
      scanned.rbegin(), scanned.rend(),
      [](const IndexerEvent& e) { return std::holds_alternative<event::ScanProgress>(e); }));
  ASSERT_NE(walked, nullptr);
  EXPECT_EQ(walked->pdfs, 4u);
  const std::uint64_t folders = walked->folders;

  fs::remove_all(docs_ / "gone");
  testing::write_pdf(docs_ / "new1.pdf", {"first new"});
  testing::write_pdf(docs_ / "added" / "new2.pdf", {"second new"});
  pump_until(docs_ / "gone");
  pump_until(docs_ / "new1.pdf");
  pump_until(docs_ / "added");
  settle();
  ASSERT_EQ(query("SELECT COUNT(*) FROM files"), 3);

  const auto events = drain_events();
  const auto first = [&]<typename E>() {
    return std::find_if(events.begin(), events.end(),
                        [](const IndexerEvent& e) { return std::holds_alternative<E>(e); });
  };
  const auto changed = first.operator()<event::IndexChanged>();
  const auto reading = first.operator()<event::IndexingStarted>();
  ASSERT_NE(changed, events.end());
  ASSERT_NE(reading, events.end());
  EXPECT_LT(changed - events.begin(), reading - events.begin());

  std::vector<std::uint64_t> found;
  for (const IndexerEvent& e : events) {
    if (const auto* progress = std::get_if<event::ScanProgress>(&e)) {
      EXPECT_EQ(progress->folders, folders);
      found.push_back(progress->pdfs);
    }
  }
  EXPECT_EQ(found, (std::vector<std::uint64_t>{3}));
}

}  // namespace
}  // namespace vorn::indexer
