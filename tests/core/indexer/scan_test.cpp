// Full scans over a real folder tree, a real index and the program's own worker processes.
#include "core/indexer/scan.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/db/files.h"
#include "core/db/stats.h"
#include "core/indexer/incremental.h"
#include "core/indexer/index_files.h"
#include "core/platform/path_key.h"
#include "indexer_fixture.h"
#include "tests/support/required_setup.h"

namespace vorn::indexer::testing {
namespace {

class ScanTest : public IndexerTest {};

TEST_F(ScanTest, FirstScanIndexesEveryPdfAndASecondScanDoesNothing) {
  write_pdf(docs_ / "a.pdf", {"alpha first"});
  write_pdf(docs_ / "sub" / "b.pdf", {"bravo one", "bravo two"});
  write_pdf(docs_ / "sub" / "deeper" / "C.PDF", {"charlie"});
  write_file(docs_ / "notes.txt", "not a pdf");
  write_pdf(docs_ / "node_modules" / "skip.pdf", {"skipped"});
  auto& handle = start();

  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr')"), 3);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 3);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'bravo'"), 2);
  auto events = drain_events();
  EXPECT_EQ(count_of<event::ScanStarted>(events), 1u);
  EXPECT_EQ(count_of<event::IndexingFile>(events), 3u);
  EXPECT_GE(count_of<event::ScanProgress>(events), 1u);
  EXPECT_EQ(handle.store_failures(), 0u);

  ASSERT_TRUE(run_full_scan(handle));
  events = drain_events();
  EXPECT_EQ(count_of<event::IndexingStarted>(events), 0u);
  EXPECT_EQ(count_of<event::IndexChanged>(events), 0u);
}

TEST_F(ScanTest, AChangedFileIsReindexedAndADeletedFileLosesItsRows) {
  write_pdf(docs_ / "keep.pdf", {"original words"});
  write_pdf(docs_ / "gone.pdf", {"doomed words"});
  set_mtime(docs_ / "keep.pdf", 1'600'000'000);
  auto& handle = start();
  ASSERT_TRUE(run_full_scan(handle));
  ASSERT_EQ(query("SELECT COUNT(*) FROM files"), 2);

  write_pdf(docs_ / "keep.pdf", {"rewritten content"});
  set_mtime(docs_ / "keep.pdf", 1'700'000'000);
  fs::remove(docs_ / "gone.pdf");
  drain_events();
  ASSERT_TRUE(run_full_scan(handle));

  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'doomed'"), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'rewritten'"), 1);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'original'"), 0);
  EXPECT_EQ(query("SELECT mtime_secs FROM files"), 1'700'000'000);
  // The deletion is announced before the changed file is extracted.
  auto events = drain_events();
  std::size_t changed_at = events.size(), indexing_at = events.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (std::holds_alternative<event::IndexChanged>(events[i]) && changed_at == events.size()) {
      changed_at = i;
    }
    if (std::holds_alternative<event::IndexingStarted>(events[i])) indexing_at = i;
  }
  EXPECT_LT(changed_at, indexing_at);
}

// An index written by an older extraction gets the text of the current one: the next scan reads
// such files again although they did not change on disk.
TEST_F(ScanTest, FilesStoredByAnOlderExtractionAreReadAgain) {
  write_pdf(docs_ / "old.pdf", {"current words"});
  write_pdf(docs_ / "new.pdf", {"other words"});
  auto& handle = start();
  ASSERT_TRUE(run_full_scan(handle));
  {
    auto writer = db_->lock();
    ASSERT_TRUE(
        writer.conn().execute("UPDATE files SET extract_version = ?1 WHERE file_name = 'old.pdf'",
                              db::kExtractVersion - 1));
    ASSERT_TRUE(writer.conn().execute(
        "UPDATE pages_fts SET body = 'stale' WHERE rowid IN (SELECT m.rowid FROM pages_meta m "
        "JOIN files f ON f.id = m.file_id WHERE f.file_name = 'old.pdf')"));
  }
  drain_events();
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(count_of<event::IndexingFile>(drain_events()), 1u);
  EXPECT_EQ(query("SELECT MIN(extract_version) FROM files"), db::kExtractVersion);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'stale'"), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'current'"), 1);
}

TEST_F(ScanTest, LinksAreNeverFollowedNeitherALoopNorALinkToTheRootOfTheDisk) {
  write_pdf(docs_ / "real.pdf", {"real"});
  write_pdf(tree_.path() / "outside" / "elsewhere.pdf", {"outside"});
  fs::create_directory_symlink(docs_, docs_ / "loop");
  fs::create_directory_symlink("/", docs_ / "disk");
  fs::create_symlink(tree_.path() / "outside" / "elsewhere.pdf", docs_ / "linked.pdf");
  auto& handle = start();

  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
  EXPECT_EQ(text_of("SELECT file_name FROM files"), "real.pdf");
  // The walk listed the root alone: a followed link would have listed many folders.
  std::uint64_t folders = 0;
  for (const auto& e : drain_events()) {
    if (auto* p = std::get_if<event::ScanProgress>(&e)) folders = p->folders;
  }
  EXPECT_EQ(folders, 1u);
}

TEST_F(ScanTest, ARootThatIsGoneOrEmptyKeepsTheRowsBelowIt) {
  write_pdf(docs_ / "a.pdf", {"kept"});
  write_pdf(docs_ / "b.pdf", {"kept too"});
  auto& handle = start();
  ASSERT_TRUE(run_full_scan(handle));
  ASSERT_EQ(query("SELECT COUNT(*) FROM files"), 2);

  // The disk behind the root is unmounted: its mount folder stays behind, empty.
  fs::rename(docs_, tree_.path() / "away");
  fs::create_directories(docs_);
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 2);
  EXPECT_TRUE(handle.unreadable_roots().empty());  // the empty folder can be opened

  // The mount folder itself is gone as well: the window is told which folder cannot be read.
  fs::remove(docs_);
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 2);
  EXPECT_EQ(handle.unreadable_roots(), std::vector<fs::path>{docs_});

  fs::rename(tree_.path() / "away", docs_);
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_TRUE(handle.unreadable_roots().empty());
}

// A folder chosen as ".../nest/sub/../sub" beside ".../nest" is the same folder: its files are
// indexed once, and rows stored under the written spelling go.
TEST_F(ScanTest, ARootWrittenWithDotsIsFoldedIntoTheFolderItNames) {
  const fs::path nest = docs_ / "nest";
  for (const auto& p :
       {nest / "a.pdf", nest / "b.pdf", nest / "sub" / "c.pdf", nest / "sub" / "d.pdf"}) {
    write_pdf(p, {p.stem().string() + " words"});
  }
  auto& handle = start();
  {
    auto writer = db_->lock();
    ASSERT_TRUE(db::record_failed_file(
        writer.conn(), platform::make_path_key(nest / "sub" / ".." / "sub" / "c.pdf"), 1, 1,
        "an earlier spelling", false, false));
  }
  set_roots({nest, nest / "sub" / ".." / "sub"});
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 4);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE display_path LIKE '%..%'"), 0);
}

TEST_F(ScanTest, AFolderRemovedFromTheConfigurationOrExcludedLosesItsRows) {
  const fs::path other = tree_.path() / "other";
  write_pdf(docs_ / "a.pdf", {"docs"});
  write_pdf(docs_ / "private" / "p.pdf", {"private"});
  write_pdf(other / "o.pdf", {"other"});
  set_roots({docs_, other});
  auto& handle = start();
  ASSERT_TRUE(run_full_scan(handle));
  ASSERT_EQ(query("SELECT COUNT(*) FROM files"), 3);

  settings_->change([&](config::AppSettings& s) {
    s.roots = {docs_};
    s.exclude_roots = {docs_ / "private"};
  });
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
  EXPECT_EQ(text_of("SELECT file_name FROM files"), "a.pdf");
}

// A folder chosen inside an excluded folder is indexed, and only it: its siblings and the
// excluded folder's own files stay out, through a second scan and through changes reported
// by the watcher alike.
TEST_F(ScanTest, AFolderChosenInsideAnExcludedFolderIsIndexedWithoutItsSiblings) {
  const fs::path excluded = docs_ / "a";
  const fs::path chosen = excluded / "b";
  write_pdf(docs_ / "top.pdf", {"top"});
  write_pdf(excluded / "own.pdf", {"own"});
  write_pdf(excluded / "c" / "sibling.pdf", {"sibling"});
  write_pdf(chosen / "in.pdf", {"in"});
  write_pdf(chosen / "deep" / "deeper.pdf", {"deeper"});
  settings_->change([&](config::AppSettings& s) {
    s.roots = {docs_, chosen};
    s.exclude_roots = {excluded};
  });
  auto& handle = start();
  const auto names = [&] {
    return text_of(
        "SELECT group_concat(file_name, ' ') FROM (SELECT file_name FROM files "
        "ORDER BY file_name)");
  };

  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(names(), "deeper.pdf in.pdf top.pdf");
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(names(), "deeper.pdf in.pdf top.pdf");

  // New files and a new folder, each named by a change event as the watcher reports them.
  write_pdf(chosen / "new.pdf", {"new"});
  write_pdf(chosen / "moved-in" / "inner.pdf", {"inner"});
  write_pdf(excluded / "c" / "later.pdf", {"later"});
  write_pdf(excluded / "later-own.pdf", {"later own"});
  SettledWatchEvents settled;
  for (const fs::path& p : {chosen / "new.pdf", chosen / "moved-in", excluded / "c" / "later.pdf",
                            excluded / "later-own.pdf", excluded / "c"}) {
    const auto key = platform::make_path_key(p);
    settled.emplace(key.key, SettledWatchEvent{key, false});
  }
  auto changes = collect_watch_changes(handle, settled);
  ASSERT_TRUE(changes);
  ASSERT_TRUE(*changes);
  apply_watch_changes(handle, std::move(**changes));
  EXPECT_EQ(names(), "deeper.pdf in.pdf inner.pdf new.pdf top.pdf");
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(names(), "deeper.pdf in.pdf inner.pdf new.pdf top.pdf");
}

TEST_F(ScanTest, AMovedFileKeepsItsRowAndIsNotExtractedAgain) {
  write_pdf(docs_ / "old-name.pdf", {"moving words"});
  auto& handle = start();
  ASSERT_TRUE(run_full_scan(handle));
  const auto id = query("SELECT id FROM files");
  fs::create_directories(docs_ / "moved");
  fs::rename(docs_ / "old-name.pdf", docs_ / "moved" / "new-name.pdf");
  drain_events();
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT id FROM files"), id);
  EXPECT_EQ(text_of("SELECT file_name FROM files"), "new-name.pdf");
  EXPECT_EQ(count_of<event::IndexingFile>(drain_events()), 0u);
}

TEST_F(ScanTest, ACorruptPdfIsRecordedAsAnErrorAndLeftAloneUntilItChanges) {
  write_file(docs_ / "broken.pdf", "%PDF-1.4\nthis is no PDF at all\n");
  auto& handle = start();
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(text_of("SELECT status FROM files"), "error");
  EXPECT_NE(text_of("SELECT error_msg FROM files"), "");
  drain_events();
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(count_of<event::IndexingFile>(drain_events()), 0u);
}

TEST_F(ScanTest, AFileWhoseExtractionKeepsFailingIsRetriedByTheNextScansUpToTheLimit) {
  write_pdf(docs_ / "flaky.pdf", {"flaky"});
  auto& handle = start();
  int calls = 0;
  // The worker crashes on this file every time (the client reports a lost worker).
  handle.set_background_worker([&](const protocol::WorkerRequest&) {
    ++calls;
    return Result<protocol::WorkerResponse>(
        make_error("Failed to recv from worker (crashed?): end of stream"));
  });
  for (int scan = 1; scan <= 4; ++scan) {
    ASSERT_TRUE(run_full_scan(handle));
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(query("SELECT fail_count FROM files"), 3);
  EXPECT_EQ(text_of("SELECT status FROM files"), "error");
  EXPECT_NE(query("SELECT mtime_secs FROM files"), 0);
}

TEST_F(ScanTest, QuittingInTheMiddleOfAScanMarksNoFileFailed) {
  for (int i = 0; i < 4; ++i) write_pdf(docs_ / ("f" + std::to_string(i) + ".pdf"), {"file"});
  auto& handle = start();
  // One file at a time, so that "the second file" is well defined (several at once: the
  // parallel pass tests).
  handle.set_extraction_workers(1, 0, {});
  int calls = 0;
  auto real = handle.background_worker();
  handle.set_background_worker([&](const protocol::WorkerRequest& request) {
    // The user quits while the second file is being read.
    if (++calls == 2) worker::shut_down_worker_pool(*pool_);
    return real(request);
  });
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE status NOT IN ('indexed', 'partial_ocr')"), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
  EXPECT_EQ(calls, 2);
  // The next start finds the other three as new files.
}

TEST_F(ScanTest, CancelDuringTheWalkDeletesNothing) {
  write_pdf(docs_ / "a.pdf", {"a"});
  auto& handle = start();
  ASSERT_TRUE(run_full_scan(handle));
  fs::remove(docs_ / "a.pdf");
  auto candidates = gather_scan_candidates(handle);
  ASSERT_TRUE(candidates && *candidates);
  handle.request_cancel();
  scan_indexed_folders(handle, std::move(**candidates));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
}

TEST_F(ScanTest, NoFoldersConfiguredScansNothingAndSendsNothing) {
  set_roots({});
  auto& handle = start(false);
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_TRUE(drain_events().empty());
}

TEST_F(ScanTest, EveryOddPdfEndsIndexedOrRecordedAndThePoolSurvives) {
  const fs::path odd = VORN_ODD_PDFS_DIR;
  if (!fs::is_directory(odd)) VORN_SKIP_UNLESS_CI() << "no odd PDFs at " << odd;
  set_roots({odd});
  auto& handle = start();
  ASSERT_TRUE(run_full_scan(handle));
  std::int64_t pdfs = 0;
  for (const auto& e : fs::directory_iterator(odd)) pdfs += e.path().extension() == ".pdf";
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), pdfs);
  EXPECT_GT(query("SELECT COUNT(*) FROM files WHERE status IN ('indexed', 'partial_ocr')"), 0);
  EXPECT_EQ(handle.store_failures(), 0u);
  // The worker still answers afterwards.
  write_pdf(docs_ / "after.pdf", {"afterwards"});
  set_roots({docs_});
  ASSERT_TRUE(run_full_scan(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH 'afterwards'"), 1);
}

}  // namespace
}  // namespace vorn::indexer::testing
