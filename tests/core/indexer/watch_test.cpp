#include "core/indexer/watch.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/log/log.h"
#include "core/platform/path_key.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/required_setup.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::FsEvent;
using platform::FsEventKind;
using testing::TempTree;

std::vector<WatchEvent> forward(const platform::FsNotification& note) {
  WatchEventQueue queue;
  forward_watcher_events(queue, {note});
  return queue.take_all();
}

TEST(WatchEvents, NotificationKindsBecomeChangedPathsWithTheirGoneFlag) {
  struct Case {
    FsEventKind kind;
    std::optional<bool> gone;  // none: nothing is sent
  };
  const Case cases[] = {
      {FsEventKind::Create, false},        {FsEventKind::Remove, true},
      {FsEventKind::RenameFrom, true},     {FsEventKind::RenameTo, false},
      {FsEventKind::ModifyContent, false}, {FsEventKind::ModifyMetadata, false},
      {FsEventKind::Access, std::nullopt}, {FsEventKind::Other, std::nullopt},
  };
  for (const auto& c : cases) {
    auto events = forward(FsEvent{c.kind, {"/r/a.pdf", "/r/b.pdf"}, false});
    if (!c.gone) {
      EXPECT_TRUE(events.empty()) << static_cast<int>(c.kind);
      continue;
    }
    ASSERT_EQ(events.size(), 2u) << static_cast<int>(c.kind);
    EXPECT_EQ(events[0].path, "/r/a.pdf");
    EXPECT_EQ(events[1].path, "/r/b.pdf");
    EXPECT_EQ(events[0].gone, *c.gone);
    EXPECT_EQ(events[0].kind, WatchEvent::Kind::Changed);
  }
}

TEST(WatchEvents, ARootWhoseFolderWentAwayIsToldBesideItsRemoval) {
  FsEvent gone{FsEventKind::RenameFrom, {"/r"}, false};
  gone.root_gone = true;
  auto events = forward(gone);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, WatchEvent::Kind::Changed);
  EXPECT_TRUE(events[0].gone);
  EXPECT_EQ(events[1].kind, WatchEvent::Kind::RootGone);
  EXPECT_EQ(events[1].path, "/r");
}

TEST(WatchEvents, LostNotificationsBecomeRescansAndOtherErrorsAreDropped) {
  auto rescan = forward(FsEvent{FsEventKind::Create, {"/r/a.pdf"}, true});
  ASSERT_EQ(rescan.size(), 1u);
  EXPECT_EQ(rescan[0].kind, WatchEvent::Kind::Rescan);

  auto limit = forward(platform::FsWatchError{true, "/r", "No space left on device"});
  ASSERT_EQ(limit.size(), 2u);
  EXPECT_EQ(limit[0].kind, WatchEvent::Kind::RootUnwatched);
  EXPECT_EQ(limit[0].path, "/r");
  EXPECT_EQ(limit[1].kind, WatchEvent::Kind::Rescan);

  EXPECT_TRUE(forward(platform::FsWatchError{false, "/r", "odd"}).empty());
}

TEST(WatchEvents, RepeatedEventsForOnePathCollapseAndTooManyPathsBecomeOneRescan) {
  int wakes = 0;
  WatchEventQueue queue(3, [&] { ++wakes; });
  queue.send({WatchEvent::Kind::Changed, "/r/a.pdf", false});
  queue.send({WatchEvent::Kind::Changed, "/r/b.pdf", false});
  queue.send({WatchEvent::Kind::Changed, "/r/a.pdf", true});
  auto events = queue.take_all();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].path, "/r/a.pdf");
  EXPECT_TRUE(events[0].gone);
  EXPECT_EQ(wakes, 3);

  for (int i = 0; i < 4; ++i)
    queue.send({WatchEvent::Kind::Changed, "/r/" + std::to_string(i), false});
  queue.send({WatchEvent::Kind::Changed, "/r/late", false});
  events = queue.take_all();
  ASSERT_EQ(events.size(), 2u);  // the path after the overflow, then the rescan that covers all
  EXPECT_EQ(events[0].path, "/r/late");
  EXPECT_EQ(events[1].kind, WatchEvent::Kind::Rescan);
  EXPECT_TRUE(queue.take_all().empty());

  queue.close();
  queue.send({WatchEvent::Kind::Changed, "/r/a.pdf", false});
  EXPECT_TRUE(queue.take_all().empty());
}

// The loop takes what is waiting as soon as it is woken, so a wake in the middle of one read's
// notifications would part the two sides of a rename, and they would settle apart: the old
// folder's rows removed before the new folder is seen, its PDFs read again from scratch.
TEST(WatchEvents, TheNotificationsOfOneReadAreTakenTogether) {
  std::vector<std::vector<WatchEvent>> takes;
  std::shared_ptr<WatchEventQueue> queue;
  queue = std::make_shared<WatchEventQueue>(4096, [&] { takes.push_back(queue->take_all()); });
  forward_watcher_events(*queue, {FsEvent{FsEventKind::RenameFrom, {"/r/old"}, false},
                                  FsEvent{FsEventKind::Access, {"/r/x.pdf"}, false},
                                  FsEvent{FsEventKind::RenameTo, {"/r/new"}, false}});
  ASSERT_EQ(takes.size(), 1u);
  ASSERT_EQ(takes[0].size(), 2u);
  EXPECT_EQ(takes[0][0].path, "/r/old");
  EXPECT_TRUE(takes[0][0].gone);
  EXPECT_EQ(takes[0][1].path, "/r/new");
  EXPECT_FALSE(takes[0][1].gone);
  // Nothing to send wakes nobody.
  forward_watcher_events(*queue, {FsEvent{FsEventKind::Access, {"/r/x.pdf"}, false}});
  EXPECT_EQ(takes.size(), 1u);
}

TEST(WatchPaths, PdfNamesPlaceholdersRelevanceAndRebasing) {
  EXPECT_TRUE(has_pdf_extension("/r/REPORT.PDF"));
  EXPECT_TRUE(has_pdf_extension("/r/.pdf"));
  EXPECT_FALSE(has_pdf_extension("/r/report.pdf.bak"));
  EXPECT_FALSE(has_pdf_extension("/"));
  EXPECT_EQ(watch_event_pdf_path("/r/.report.pdf.icloud"), fs::path("/r/report.pdf"));
  EXPECT_EQ(watch_event_pdf_path("/r/notes.txt"), std::nullopt);

  const std::vector<fs::path> roots{"/r"};
  EXPECT_FALSE(is_relevant_watch_path("/r/node_modules/a.pdf", false, roots, {}, true, true));
  EXPECT_TRUE(is_relevant_watch_path("/r/a.pdf", false, roots, {}, false, false));
  EXPECT_FALSE(is_relevant_watch_path("/elsewhere/a.pdf", false, roots, {}, true, true));
  EXPECT_TRUE(is_relevant_watch_path("/r/sub", false, roots, {}, true, false));
  EXPECT_FALSE(is_relevant_watch_path("/r/sub", true, roots, {}, true, false));
  EXPECT_TRUE(is_relevant_watch_path("/r/sub", true, roots, {}, false, true));
  EXPECT_FALSE(is_relevant_watch_path("/r/ex/a.pdf", false, roots,
                                      {platform::make_path_key("/r/ex")}, true, true));

  const std::vector<std::optional<fs::path>> alternatives{fs::path("/mnt/mirror/docs")};
  EXPECT_EQ(rebase_path_to_root("/mnt/mirror/docs/a.pdf", {"/home/u/docs"}, alternatives),
            fs::path("/home/u/docs/a.pdf"));
  EXPECT_EQ(rebase_path_to_root("/mnt/mirror/other/a.pdf", {"/home/u/docs"}, alternatives),
            std::nullopt);
  EXPECT_EQ(rebase_path_to_root("/mnt/mirror/docs/a.pdf", {"/home/u/docs"}, {std::nullopt}),
            std::nullopt);
}

TEST(WatchPaths, ExistenceTests) {
  TempTree tree;
  const fs::path file = tree.path() / "a.pdf";
  testing::write_file(file, "x");
  EXPECT_FALSE(path_is_gone(file, false));
  EXPECT_TRUE(path_is_gone(file, true));
  EXPECT_TRUE(path_is_gone(tree.path() / "missing.pdf", false));
  EXPECT_TRUE(is_missing_outside_excluded(platform::make_path_key(tree.path() / "m.pdf"), {}));
  EXPECT_FALSE(is_missing_outside_excluded(platform::make_path_key(tree.path() / "m.pdf"),
                                           {platform::make_path_key(tree.path())}));
  EXPECT_FALSE(is_missing_outside_excluded(platform::make_path_key(file), {}));

  fs::create_directories(tree.path() / "empty");
  EXPECT_FALSE(folder_has_entries(tree.path() / "empty"));
  EXPECT_FALSE(folder_has_entries(tree.path() / "missing"));
  EXPECT_TRUE(folder_has_entries(tree.path()));

  if (::geteuid() != 0) {  // root reads through any permission
    fs::create_directories(tree.path() / "locked");
    testing::write_file(tree.path() / "locked" / "x.pdf", "x");
    ::chmod((tree.path() / "locked").c_str(), 0);
    EXPECT_FALSE(path_is_gone(tree.path() / "locked" / "x.pdf", false));
    ::chmod((tree.path() / "locked").c_str(), 0700);
  }
}

TEST(WatchSettling, EventsSettleAfter750msAndTheWakeUpIsTheEarliestDeadline) {
  const auto now = SteadyClock::time_point{} + 1000s;
  PendingWatchEvents pending;
  pending["/r/a.pdf"] = {platform::make_path_key("/r/a.pdf"), false, now - 749ms};
  pending["/r/b.pdf"] = {platform::make_path_key("/r/b.pdf"), true, now - 750ms};
  pending["/r/c.pdf"] = {platform::make_path_key("/r/c.pdf"), false, now + 5ms};
  auto settled = take_settled_watch_events(pending, now);
  ASSERT_EQ(settled.size(), 1u);
  EXPECT_TRUE(settled.at("/r/b.pdf").gone);
  EXPECT_EQ(pending.size(), 2u);

  PendingWatchEvents two;
  two["a"] = {platform::make_path_key("/a"), false, now - 100ms};
  two["b"] = {platform::make_path_key("/b"), false, now - 600ms};
  EXPECT_EQ(next_wakeup_delay(now, two, std::nullopt, false, false, now), 150ms);
  EXPECT_EQ(next_wakeup_delay(now, PendingWatchEvents{}, now - 1500ms, false, false, now), 500ms);
  EXPECT_EQ(next_wakeup_delay(now, PendingWatchEvents{}, now - 1500ms, true, false, now),
            std::nullopt);
  auto periodic =
      next_wakeup_delay(now, PendingWatchEvents{}, std::nullopt, false, true, now - 899s);
  ASSERT_TRUE(periodic);
  EXPECT_LE(*periodic, 1s);
  EXPECT_EQ(next_wakeup_delay(now, PendingWatchEvents{}, std::nullopt, false, false, now),
            std::nullopt);
}

// Waits until the queue has handed out an event that `pred` accepts.
template <typename Pred>
bool wait_for_event(WatchEventQueue& queue, std::vector<WatchEvent>& seen, Pred pred) {
  const auto deadline = SteadyClock::now() + 5s;
  while (SteadyClock::now() < deadline) {
    for (auto& e : queue.take_all()) seen.push_back(std::move(e));
    for (const auto& e : seen) {
      if (pred(e)) return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(FolderWatcherStart, WatchesRealRootsAndLeavesOthersUnwatched) {
  TempTree tree;
  const fs::path docs = tree.path() / "docs";
  fs::create_directories(docs / "sub");
  fs::create_directory_symlink(docs, tree.path() / "link");
  auto queue = std::make_shared<WatchEventQueue>();
  auto watcher =
      start_folder_watcher({"/", docs, tree.path() / "missing", tree.path() / "link"}, queue);
  ASSERT_TRUE(watcher.watcher);
  EXPECT_EQ(watcher.unwatched, (std::vector<fs::path>{"/", tree.path() / "missing"}));

  std::vector<WatchEvent> seen;
  const auto changed = [](const fs::path& p, bool gone) {
    return [p, gone](const WatchEvent& e) {
      return e.kind == WatchEvent::Kind::Changed && e.path == p && e.gone == gone;
    };
  };
  testing::write_pdf(docs / "sub" / "a.pdf", {"alpha"});
  EXPECT_TRUE(wait_for_event(*queue, seen, changed(docs / "sub" / "a.pdf", false)));
  fs::rename(docs / "sub" / "a.pdf", docs / "b.pdf");
  EXPECT_TRUE(wait_for_event(*queue, seen, changed(docs / "sub" / "a.pdf", true)));
  EXPECT_TRUE(wait_for_event(*queue, seen, changed(docs / "b.pdf", false)));
  fs::remove(docs / "b.pdf");
  EXPECT_TRUE(wait_for_event(*queue, seen, changed(docs / "b.pdf", true)));
}

// The system's limit of watched folders, met inside a user namespace of the test's own whose
// limit the test sets low (the machine's own limit is left alone). The warning names the limit
// and what is done instead.
TEST(FolderWatcherStart, ARootPastTheWatchLimitIsNamedWithTheLimitInPlainWords) {
  if (std::getenv("VORN_TEST_WATCH_LIMIT_CHILD") == nullptr) {
    const std::string command =
        "VORN_TEST_WATCH_LIMIT_CHILD=1 unshare --user --map-root-user '" +
        fs::read_symlink("/proc/self/exe").string() +
        "' --gtest_filter=FolderWatcherStart.ARootPastTheWatchLimitIsNamedWithTheLimitInPlainWords"
        " 2>&1";
    std::FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;) {
      output.append(buffer, n);
    }
    const int status = ::pclose(child);
    // Under CI the namespace is part of the setup: this is the only guard of the warning.
    if (output.starts_with("unshare: ")) {
      VORN_SKIP_UNLESS_CI() << "no user namespaces here: " << output;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }
  ASSERT_TRUE(std::ofstream("/proc/sys/user/max_inotify_watches") << "4");
  TempTree tree;
  const fs::path docs = tree.path() / "docs";
  for (int i = 0; i < 10; ++i) fs::create_directories(docs / ("part" + std::to_string(i)));
  auto logger = log::get("vornpdf::indexer");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  sink->set_pattern("%v");
  logger->sinks().push_back(sink);
  auto queue = std::make_shared<WatchEventQueue>();
  auto watcher = start_folder_watcher({docs}, queue);
  logger->sinks().pop_back();
  ASSERT_TRUE(watcher.watcher);
  EXPECT_EQ(watcher.unwatched, std::vector<fs::path>{docs});
  std::vector<std::string> lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  while (lines[0].ends_with('\n')) lines[0].pop_back();
  EXPECT_EQ(lines[0], "filesystem watcher could not watch " + docs.string() +
                          ": the system's limit of watched folders "
                          "(fs.inotify.max_user_watches) is reached; the folder is rescanned "
                          "every 15 minutes instead");
}

}  // namespace
}  // namespace vorn::indexer
