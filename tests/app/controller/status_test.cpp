// The index status: the texts of the status line and the tray, the indexer's events as status
// properties, and the status loop's rules for reading the counters and publishing.
#include "app/controller/status.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "app/controller/qt/window_state_gen.h"

namespace vorn::app {
namespace {

namespace ev = indexer::event;

TEST(StatusTexts, SkippedFiles) {
  EXPECT_EQ(skipped_files_text(2, 3), "2 encrypted, 3 unreadable");
  EXPECT_EQ(skipped_files_text(2, 0), "2 encrypted");
  EXPECT_EQ(skipped_files_text(0, 3), "3 unreadable");
  EXPECT_EQ(skipped_files_text(0, 0), "");
  EXPECT_EQ(skipped_files_text(2, 3, 4), "2 encrypted, 3 unreadable, 4 not stored");
  EXPECT_EQ(skipped_files_text(0, 0, 1), "1 not stored");
}

TEST(StatusTexts, TrayTooltipByPriority) {
  const struct {
    TrayStatus status;
    std::string tooltip;
  } cases[] = {
      {{1, 0, false, false, false, true}, "1 PDF indexed"},
      {{2, 0, false, false, false, true}, "2 PDFs indexed"},
      {{0, 0, false, false, false, true}, "0 PDFs indexed"},
      {{1, 5, false, false, false, false}, "1 PDF indexed · OCR paused"},
      {{7, 12, false, false, false, true}, "OCR running (12 left)"},
      {{7, 12, false, true, false, true}, "Reading PDFs…"},
      {{7, 12, true, true, false, true}, "Scanning folders for PDFs"},
      {{7, 12, true, true, true, true}, "Upgrading the index"},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_tooltip(c.status), c.tooltip);
  EXPECT_EQ(tray_ocr_item_text(true), "Pause OCR");
  EXPECT_EQ(tray_ocr_item_text(false), "Resume OCR");
}

TEST(StatusTexts, DownloadProgress) {
  EXPECT_EQ(download_status_text(5'000'000, 31'457'280), "Downloading model… 4 of 30 MB");
  EXPECT_NEAR(download_fraction(5'000'000, 31'457'280), 0.159, 0.001);
  EXPECT_EQ(download_fraction(5, 0), 0.0);
  EXPECT_EQ(download_fraction(9, 4), 1.0);
}

// A model is named only when a usable one is present: without one the line says what stands in
// the way (the model status never claims the English model when there is none).
TEST(StatusTexts, ModelLineNamesOnlyAUsableModel) {
  engine::ModelStatus english;
  english.semantic_enabled = true;
  english.model = embed::EmbeddingModel::EnglishLeafIr;
  english.model_files_present = true;
  engine::ModelStatus multilingual = english;
  multilingual.model = embed::EmbeddingModel::MultilingualGranite;
  engine::ModelStatus missing = english;
  missing.model_files_present = false;
  engine::ModelStatus none = english;
  none.model.reset();
  engine::ModelStatus failed = missing;
  failed.download_error = "Could not resolve host";
  engine::ModelStatus downloading = missing;
  downloading.download_running = true;
  engine::ModelStatus off = english;
  off.semantic_enabled = false;

  EXPECT_EQ(model_status_line(english).text, "Using the English model");
  EXPECT_TRUE(model_status_line(english).ready);
  EXPECT_EQ(model_status_line(multilingual).text, "Using the multilingual model");
  for (const auto* status : {&missing, &none, &failed, &downloading, &off}) {
    const ModelLine line = model_status_line(*status);
    EXPECT_FALSE(line.ready);
    EXPECT_EQ(line.text.find("Using the"), std::string::npos) << line.text;
  }
  EXPECT_EQ(model_status_line(failed).text, "Download failed: Could not resolve host");
}

TEST(StatusEvents, EventsBecomeStatusValues) {
  IndexStatus s;
  s.scan_folders_searched = 9;
  s.activity_text = "old.pdf";
  EXPECT_EQ(apply_event(s, ev::ScanStarted{}), EventFollowUp::kNone);
  EXPECT_TRUE(s.scanning);
  EXPECT_EQ(s.scan_folders_searched, 0);
  EXPECT_EQ(s.activity_text, "");
  apply_event(s, ev::ScanProgress{4, 11});
  EXPECT_EQ(s.scan_folders_searched, 4);
  EXPECT_EQ(s.scan_pdfs_found, 11);
  apply_event(s, ev::IndexingStarted{7});
  EXPECT_FALSE(s.scanning);
  EXPECT_TRUE(s.reading);
  EXPECT_EQ(s.reading_total, 7);
  apply_event(s, ev::IndexingFile{"a.pdf", 3, 7});
  EXPECT_EQ(s.reading_done, 3);
  EXPECT_EQ(s.activity_text, "a.pdf");
  EXPECT_EQ(apply_event(s, ev::IndexingFinished{7}), EventFollowUp::kReadCountsNow);
  EXPECT_FALSE(s.reading);
  EXPECT_EQ(s.reading_done, 7);
  EXPECT_EQ(s.reading_total, 7);
  // The last PDF read is not the page OCR works on: until OCR names one, none is named.
  EXPECT_EQ(s.activity_text, "");
  EXPECT_EQ(s.activity_count, 0);
  apply_event(s, ev::OcrProgress{"scan.pdf", 40, 60, 3});
  EXPECT_EQ(s.ocr_done_pages, 40);
  EXPECT_EQ(s.ocr_waiting_pages, 60);
  EXPECT_EQ(s.activity_text, "scan.pdf");
  EXPECT_EQ(s.activity_count, 3);
  EXPECT_EQ(apply_event(s, ev::IndexChanged{}), EventFollowUp::kRefreshCounts);
  EXPECT_EQ(apply_event(s, ev::FilesGone{}), EventFollowUp::kRefreshCounts);
  apply_event(s, ev::ModelDownloadProgress{5'000'000, 31'457'280});
  EXPECT_TRUE(s.download_running);
  EXPECT_EQ(s.model_text, "Downloading model… 4 of 30 MB");
  apply_event(s, ev::ModelDownloadFailed{"no network"});
  EXPECT_TRUE(s.download_failed);
  EXPECT_FALSE(s.download_running);
  EXPECT_EQ(s.model_text, "Download failed: no network");
  EXPECT_EQ(apply_event(s, ev::EmbeddingStatusChanged{}), EventFollowUp::kReadModelStatus);
  apply_event(s, ev::EmbeddingProgress{10, 10});
  EXPECT_FALSE(s.embedding_incomplete);
  EXPECT_EQ(s.model_text, "10 of 10 pages ready for meaning search");
}

// A pass that stops storing says so, and why, until a later pass stores all it read.
TEST(StatusEvents, StoringThatStoppedIsShownUntilAPassStoresEverything) {
  WindowState state;
  IndexStatus s;
  s.indexed_files = 19;
  apply_event(s, ev::IndexingStarted{400});
  EXPECT_EQ(apply_event(s, ev::StoringStopped{"database or disk is full"}),
            EventFollowUp::kReadCountsNow);
  apply_event(s, ev::IndexingFinished{400});
  engine::IndexCounts counts;
  counts.indexed_files = 19;
  counts.store_failures = 381;
  counts.encrypted_files = 1;
  apply_counts(s, counts);
  write_index_status(state, s);
  EXPECT_EQ(state.index_problem_text(),
            "Storing stopped: database or disk is full \u00b7 1 encrypted, 381 not stored");
  EXPECT_EQ(state.storing_stopped_text(),
            "database or disk is full \u00b7 1 encrypted, 381 not stored");
  // The retry stops again: still shown.
  apply_event(s, ev::IndexingStarted{381});
  apply_event(s, ev::StoringStopped{"database or disk is full"});
  apply_event(s, ev::IndexingFinished{381});
  write_index_status(state, s);
  EXPECT_TRUE(state.index_problem_text().startsWith("Storing stopped: database or disk is full"));
  // Space was freed: the next pass stores again, and the card says so as soon as files land,
  // without the count of files the last stop left out.
  apply_event(s, ev::IndexingStarted{381});
  write_index_status(state, s);
  EXPECT_TRUE(state.index_problem_text().startsWith("Storing stopped: database or disk is full"));
  apply_event(s, ev::IndexChanged{});
  write_index_status(state, s);
  EXPECT_EQ(state.index_problem_text(), "1 encrypted");
  apply_event(s, ev::IndexingFinished{381});
  counts.indexed_files = 400;
  counts.store_failures = 0;
  apply_counts(s, counts);
  write_index_status(state, s);
  EXPECT_EQ(state.index_problem_text(), "1 encrypted");
  EXPECT_EQ(state.storing_stopped_text(), "");

  // An index found damaged says so, whatever else the counts held.
  engine::IndexCounts damaged;
  damaged.index_damaged = true;
  apply_counts(s, damaged);
  write_index_status(state, s);
  EXPECT_EQ(state.index_problem_text(),
            "Storing stopped: the index is damaged; restart VornPdf to rebuild it from your "
            "folders");
  EXPECT_EQ(state.storing_stopped_text(),
            "the index is damaged; restart VornPdf to rebuild it from your folders");
}

// The chosen folders a scan could not open are named in the window until a scan opens them.
TEST(StatusEvents, FoldersAScanCouldNotOpenAreNamedUntilOneOpensThem) {
  WindowState state;
  IndexStatus s;
  apply_event(s, ev::ScanStarted{});
  EXPECT_EQ(apply_event(s, ev::ScanFinished{}), EventFollowUp::kRefreshCounts);
  engine::IndexCounts counts;
  counts.unreadable_roots = {"/home/u/gone", "/mnt/\xff"};
  apply_counts(s, counts);
  write_index_status(state, s);
  EXPECT_EQ(state.unreadable_folders(),
            (QStringList{"/home/u/gone", QString::fromUtf8("/mnt/\uFFFD")}));
  counts.unreadable_roots.clear();
  apply_counts(s, counts);
  write_index_status(state, s);
  EXPECT_TRUE(state.unreadable_folders().isEmpty());
}

// Pages that leave the OCR queue unread count as done: the total of the work under way holds, and
// the next OCR work starts from the counts again.
TEST(StatusEvents, TheOcrTotalHoldsWhilePagesLeaveTheQueueUnread) {
  WindowState state;
  IndexStatus s;
  apply_event(s, ev::OcrProgress{"scan.pdf", 108, 71, 1});
  write_index_status(state, s);
  EXPECT_EQ(state.ocr_done_pages(), 108);
  EXPECT_EQ(state.scanned_page_total(), 179);
  apply_event(s, ev::OcrProgress{"scan.pdf", 129, 39, 9});  // 11 pages left without text
  write_index_status(state, s);
  EXPECT_EQ(state.ocr_done_pages(), 140);
  EXPECT_EQ(state.scanned_page_total(), 179);
  engine::IndexCounts counts;  // a count read in between, of a page more by its own way
  counts.ocr_done_pages = 130;
  counts.ocr_waiting_pages = 39;
  apply_counts(s, counts);
  write_index_status(state, s);
  EXPECT_EQ(state.ocr_done_pages(), 141);
  EXPECT_EQ(state.scanned_page_total(), 180);
  apply_event(s, ev::OcrProgress{"more.pdf", 130, 60, 1});  // new scans join: the total grows
  write_index_status(state, s);
  EXPECT_EQ(state.scanned_page_total(), 201);
  EXPECT_EQ(state.ocr_done_pages(), 141);
  counts.ocr_done_pages = 180;
  counts.ocr_waiting_pages = 0;  // done: the counts as they are
  apply_counts(s, counts);
  write_index_status(state, s);
  EXPECT_EQ(state.ocr_done_pages(), 180);
  EXPECT_EQ(state.scanned_page_total(), 180);
  apply_event(s, ev::OcrProgress{"new.pdf", 180, 5, 1});
  write_index_status(state, s);
  EXPECT_EQ(state.scanned_page_total(), 185);
}

TEST(StatusEvents, WrittenToTheWindowState) {
  WindowState state;
  IndexStatus s;
  s.indexed_files = 5'000'000'000;  // beyond 32 bits: shown as the largest count
  s.encrypted_files = 2;
  s.ocr_done_pages = 40;
  s.ocr_waiting_pages = 60;
  s.model_text = "Using the English model";
  write_index_status(state, s);
  EXPECT_EQ(state.indexed_file_count(), INT_MAX);
  EXPECT_EQ(state.scanned_page_total(), 100);
  EXPECT_EQ(state.index_problem_text(), "2 encrypted");
  EXPECT_EQ(state.model_status_text(), "Using the English model");
  QSignalSpy any(&state, &WindowState::indexed_file_count_changed);
  write_index_status(state, s);
  EXPECT_EQ(any.count(), 0);
}

// Pages waiting for meaning are work only while a model can read them: a failed download with no
// usable model leaves nothing in progress until the user retries.
TEST(StatusEvents, AFailedDownloadWithoutAModelIsNoMeaningWork) {
  struct Case {
    const char* name;
    bool failed, ready, pending;
  };
  for (const Case& c :
       {Case{"reading", false, true, true}, Case{"no model yet", false, false, true},
        Case{"download failed", true, false, false},
        Case{"reranker failed, model in use", true, true, true}}) {
    SCOPED_TRACE(c.name);
    IndexStatus s;
    s.embedding_incomplete = true;
    s.indexed_pages = 10;
    s.download_failed = c.failed;
    s.model_ready = c.ready;
    EXPECT_EQ(meaning_work_pending(s), c.pending);
    WindowState state;
    write_index_status(state, s);
    EXPECT_EQ(state.embedding_incomplete(), c.pending);
    EXPECT_EQ(state.model_download_failed(), c.failed);
  }
}

// A fake engine for the loop: events handed over by the test, counters counted.
struct FakeSources {
  std::mutex mutex;
  std::deque<indexer::IndexerEvent> events;
  std::atomic<int> reads{0};
  std::atomic<int> model_reads{0};
  std::atomic<int> index_changes{0};  // reads after the first one
  std::vector<IndexStatus> published;
  engine::ModelStatus model;  // what the engine reports of the meaning model

  void set_model(engine::ModelStatus status) {
    std::lock_guard lock(mutex);
    model = std::move(status);
  }

  StatusLoop::Sources sources(std::chrono::milliseconds window,
                              std::chrono::milliseconds interval) {
    return {
        .take_events =
            [this] {
              std::lock_guard lock(mutex);
              std::vector<indexer::IndexerEvent> out(events.begin(), events.end());
              events.clear();
              return out;
            },
        .read_counts = [this]() -> std::optional<engine::IndexCounts> {
          engine::IndexCounts counts;
          counts.indexed_files = ++reads;
          return counts;
        },
        .model_status =
            [this] {
              ++model_reads;
              std::lock_guard lock(mutex);
              return model;
            },
        .publish =
            [this](const IndexStatus& status) {
              std::lock_guard lock(mutex);
              published.push_back(status);
            },
        .index_changed = [this] { ++index_changes; },
        .count_window = window,
        .publish_interval = interval,
    };
  }
  void send(StatusLoop& loop, indexer::IndexerEvent event) {
    {
      std::lock_guard lock(mutex);
      events.push_back(std::move(event));
    }
    loop.wake();
  }
  IndexStatus last() {
    std::lock_guard lock(mutex);
    return published.empty() ? IndexStatus{} : published.back();
  }
  bool wait_for(const std::function<bool(const IndexStatus&)>& check) {
    return QTest::qWaitFor([&] { return check(last()); }, 30'000);
  }
};

TEST(StatusLoop, ReadsAtStartThenMergesChangesIntoTheWindow) {
  FakeSources fake;
  StatusLoop loop(fake.sources(std::chrono::hours(1), std::chrono::milliseconds(0)));
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.indexed_files == 1; }));
  EXPECT_EQ(fake.model_reads, 1);
  // Index changes inside the open window wait for its end (an hour here): no read now.
  for (int i = 0; i < 5; ++i) fake.send(loop, ev::IndexChanged{});
  fake.send(loop, ev::ScanProgress{1, 2});
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.scan_pdfs_found == 2; }));
  EXPECT_EQ(fake.reads, 1);
  // A finished reading pass reads the counters at once.
  fake.send(loop, ev::IndexingFinished{3});
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.indexed_files == 2; }));
  EXPECT_EQ(fake.last().reading_total, 3);
  // A model change reads the model status again.
  fake.send(loop, ev::EmbeddingStatusChanged{});
  EXPECT_TRUE(QTest::qWaitFor([&] { return fake.model_reads == 2; }));
  loop.stop();
}

// A scan that started and ended before the loop first ran is still shown to the window.
TEST(StatusLoop, APhaseInTheFirstBatchOfEventsIsPublished) {
  FakeSources fake;
  fake.events = {ev::ScanStarted{}, ev::ScanProgress{1, 3}, ev::ScanFinished{}};
  StatusLoop loop(fake.sources(std::chrono::hours(1), std::chrono::milliseconds(0)));
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.indexed_files == 1; }));
  loop.stop();
  std::lock_guard lock(fake.mutex);
  EXPECT_TRUE(std::any_of(fake.published.begin(), fake.published.end(),
                          [](const IndexStatus& s) { return s.scanning; }));
  EXPECT_FALSE(fake.published.back().scanning);
}

TEST(StatusLoop, WithoutAWindowEveryChangeReadsTheCounters) {
  FakeSources fake;
  StatusLoop loop(fake.sources(std::chrono::milliseconds(0), std::chrono::milliseconds(0)));
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.indexed_files == 1; }));
  EXPECT_EQ(fake.index_changes, 0);  // the picture at start is no change a search waits for
  fake.send(loop, ev::IndexChanged{});
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.indexed_files == 2; }));
  EXPECT_EQ(fake.index_changes, 1);
  loop.refresh_counts();
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.indexed_files == 3; }));
  EXPECT_EQ(fake.index_changes, 2);
}

TEST(StatusLoop, PublishesOnlyChangedSnapshotsAndNothingAfterStop) {
  FakeSources fake;
  StatusLoop loop(fake.sources(std::chrono::hours(1), std::chrono::milliseconds(0)));
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.indexed_files == 1; }));
  fake.send(loop, ev::ScanFinished{});  // nothing changes: scanning was false already
  fake.send(loop, ev::ScanStarted{});
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.scanning; }));
  {
    std::lock_guard lock(fake.mutex);
    EXPECT_EQ(fake.published.size(), 2u);
  }
  loop.stop();
  fake.send(loop, ev::ScanFinished{});
  std::lock_guard lock(fake.mutex);
  EXPECT_EQ(fake.published.size(), 2u);
}

// A retry is shown as a download at once; an attempt that fails at once still follows it, so the
// window ends on the failure and showed the attempt before it.
TEST(StatusLoop, ARetryShowsTheDownloadBeforeItsFailure) {
  FakeSources fake;
  StatusLoop loop(fake.sources(std::chrono::hours(1), std::chrono::milliseconds(50)));
  fake.send(loop, ev::ModelDownloadFailed{"refused"});
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.download_failed; }));
  loop.note_download_retry();
  fake.send(loop, ev::ModelDownloadFailed{"refused again"});
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) {
    return s.download_failed && s.model_text == "Download failed: refused again";
  }));
  loop.stop();
  std::lock_guard lock(fake.mutex);
  const auto failed_at = std::find_if(fake.published.begin(), fake.published.end(),
                                      [](const IndexStatus& s) { return s.download_failed; });
  const auto trying = std::find_if(failed_at, fake.published.end(), [](const IndexStatus& s) {
    return s.download_running && !s.download_failed && s.model_text == "Downloading model…";
  });
  EXPECT_NE(trying, fake.published.end());
  EXPECT_TRUE(fake.published.back().download_failed);
  EXPECT_FALSE(fake.published.back().download_running);
}

// Search by meaning switched on with no model yet: the row shows the download at once, not the
// empty line of a switched-off model until the attempt first reports. With a failure to tell of
// or a usable model it reads what is so.
TEST(StatusLoop, SwitchingMeaningOnShowsTheDownloadAtOnce) {
  FakeSources fake;
  StatusLoop loop(fake.sources(std::chrono::hours(1), std::chrono::milliseconds(0)));
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) { return s.indexed_files == 1; }));
  EXPECT_EQ(fake.last().model_text, "");
  engine::ModelStatus on;
  on.semantic_enabled = true;
  fake.set_model(on);
  loop.note_meaning_switched_on();
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) {
    return s.download_running && !s.download_failed && s.model_text == "Downloading model…";
  }));

  on.download_error = "Could not resolve host: models.example";
  fake.set_model(on);
  loop.note_meaning_switched_on();
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) {
    return s.model_text == "Download failed: Could not resolve host: models.example";
  }));

  on.download_error.reset();
  on.model = embed::EmbeddingModel::EnglishLeafIr;
  on.model_files_present = true;
  fake.set_model(on);
  loop.note_meaning_switched_on();
  ASSERT_TRUE(fake.wait_for([](const IndexStatus& s) {
    return s.model_ready && s.model_text == "Using the English model";
  }));
}

}  // namespace
}  // namespace vorn::app
