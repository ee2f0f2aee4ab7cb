// Indexing a list of found PDFs: order, events, folder checks and what ends in the rows. The
// worker's answers are scripted here; the scan tests drive real worker processes.
#include "core/indexer/index_files.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "core/indexer/extraction_plan.h"
#include "core/platform/path_key.h"
#include "indexer_fixture.h"

namespace vorn::indexer::testing {
namespace {

protocol::WorkerResponse extracted(const std::string& text) {
  protocol::response::Extracted e;
  e.page_count = 1;
  e.pages = {{1, text, false}};
  e.file_hash = "00112233445566778899aabbccddeeff";
  return e;
}

class IndexFilesTest : public IndexerTest {
 protected:
  void SetUp() override {
    IndexerTest::SetUp();
    start(false);
    handle_->set_background_worker([this](const protocol::WorkerRequest& r) {
      requests_.push_back(std::get<protocol::request::Extract>(r).path);
      return Result<protocol::WorkerResponse>(
          answer_ ? answer_(std::get<protocol::request::Extract>(r).path)
                  : extracted("plain page text for the index"));
    });
    handle_->set_pending(Pass::FileInfo, false);
    handle_->set_pending(Pass::Ocr, false);
    handle_->set_pending(Pass::Layout, false);
    handle_->set_pending(Pass::Embed, false);
  }
  ScannedFile file(const std::string& name, std::int64_t mtime = 1, std::int32_t priority = 0) {
    return ScannedFile{platform::make_path_key(docs_ / name), mtime, 100, priority};
  }
  bool flags_raised() {
    return handle_->is_pending(Pass::FileInfo) && handle_->is_pending(Pass::Ocr) &&
           handle_->is_pending(Pass::Layout) && handle_->is_pending(Pass::Embed);
  }

  std::vector<fs::path> requests_;
  std::function<protocol::WorkerResponse(const fs::path&)> answer_;
};

// Scripted extraction workers for several lanes: every call is counted while it runs, and a call
// may hold its lane until a condition on the others holds.
class ScriptedLanes {
 public:
  using Hold = std::function<bool(const ScriptedLanes&, const fs::path&)>;

  // Lane 0 goes through the background worker, the others through the lane call.
  void install(IndexerHandle& handle, std::size_t lanes, std::uint64_t budget) {
    handle.set_background_worker([this](const protocol::WorkerRequest& r) { return call(r); });
    handle.set_extraction_workers(
        lanes, budget, [this](std::size_t, const protocol::WorkerRequest& r) { return call(r); });
  }
  // A call for which `until` is false waits for it, at most `limit`; with `once`, the first
  // wait that runs out ends all holding (the test then fails on its counts, not on its time).
  void hold(Hold until, std::chrono::milliseconds limit, bool once) {
    until_ = std::move(until);
    limit_ = limit;
    once_ = once;
  }

  std::size_t in_flight = 0;
  std::size_t most_in_flight = 0;
  std::vector<fs::path> running;
  // Calls that began while another file was in flight next to a large one.
  std::vector<std::string> shared_a_large_file;

 private:
  Result<protocol::WorkerResponse> call(const protocol::WorkerRequest& r) {
    const fs::path path = std::get<protocol::request::Extract>(r).path;
    std::unique_lock lock(mutex_);
    const bool large = path.filename().string().starts_with("large");
    for (const fs::path& other : running) {
      if (large || other.filename().string().starts_with("large")) {
        shared_a_large_file.push_back(path.filename().string() + " with " +
                                      other.filename().string());
      }
    }
    running.push_back(path);
    most_in_flight = std::max(most_in_flight, ++in_flight);
    cv_.notify_all();
    if (until_ && !cv_.wait_for(lock, limit_, [&] { return until_(*this, path); }) && once_) {
      until_ = nullptr;
    }
    --in_flight;
    std::erase(running, path);
    cv_.notify_all();
    return Result<protocol::WorkerResponse>(extracted("words of " + path.stem().string()));
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  Hold until_;
  std::chrono::milliseconds limit_{0};
  bool once_ = false;
};

TEST_F(IndexFilesTest, SeveralLanesExtractAtOnceAndEveryFileIsStoredWithItsOwnTextInListOrder) {
  ScriptedLanes lanes;
  lanes.install(*handle_, 4, std::uint64_t{1} << 32);
  // The first calls wait until three extractions run at the same time.
  lanes.hold([](const ScriptedLanes& l, const fs::path&) { return l.most_in_flight >= 3; },
             std::chrono::seconds(10), true);
  std::vector<ScannedFile> files;
  std::vector<std::string> expected;
  for (int i = 0; i < 70; ++i) {
    const std::string name = "doc" + std::to_string(i);
    files.push_back(file(name + ".pdf", 1000 - i));  // newer first: the list's order
    expected.push_back(name + ".pdf");
  }
  EXPECT_TRUE(index_pdf_files(*handle_, files));
  EXPECT_GE(lanes.most_in_flight, 3u);

  std::vector<std::string> stored;
  {
    auto writer = db_->lock();
    auto stmt = writer.conn().prepare(
        "SELECT f.file_name, p.body FROM files f JOIN pages_meta m ON m.file_id = f.id JOIN "
        "pages_fts p ON p.rowid = m.rowid ORDER BY f.id, m.rowid");
    ASSERT_TRUE(stmt);
    while (stmt->step().value_or(false)) {
      const std::string name = stmt->get_text(0).value_or("");
      const std::string body = stmt->get_text(1).value_or("");
      // Each file's page holds that file's own text, whichever lane read it.
      const std::string stem = name.substr(0, name.size() - 4);
      EXPECT_NE(body.find("words of " + stem), std::string::npos) << name << ": " << body;
      stored.push_back(name);
    }
  }
  EXPECT_EQ(stored, expected);  // rows and pages numbered in the list's order

  std::vector<std::uint64_t> numbers;
  for (const auto& e : drain_events()) {
    if (auto* f = std::get_if<event::IndexingFile>(&e)) numbers.push_back(f->number);
  }
  ASSERT_EQ(numbers.size(), files.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
}

TEST_F(IndexFilesTest, AFileTooLargeToShareAPassIsExtractedWithNothingElseInFlight) {
  ScriptedLanes lanes;
  lanes.install(*handle_, 4, std::uint64_t{1} << 32);
  // Every call lingers while another one could still join it, so a file sent next to the large
  // one would be seen running beside it.
  lanes.hold([](const ScriptedLanes& l, const fs::path&) { return !l.shared_a_large_file.empty(); },
             std::chrono::milliseconds(150), false);
  const std::uint64_t large = kOwnPassFileBytes + 1;
  std::vector<ScannedFile> files;
  for (int i = 0; i < 9; ++i) {
    const bool is_large = i == 4;
    ScannedFile f = file((is_large ? "large" : "small") + std::to_string(i) + ".pdf", 100 - i);
    if (is_large) f.size_bytes = large;
    files.push_back(f);
  }
  EXPECT_TRUE(index_pdf_files(*handle_, files));
  EXPECT_TRUE(lanes.shared_a_large_file.empty())
      << lanes.shared_a_large_file.front() << " ran at the same time";
  EXPECT_GE(lanes.most_in_flight, 2u);  // the small files did share
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 9);
}

TEST_F(IndexFilesTest, AnEmptyListDoesNothing) {
  EXPECT_FALSE(index_pdf_files(*handle_, {}));
  EXPECT_TRUE(drain_events().empty());
  EXPECT_TRUE(requests_.empty());
}

TEST_F(IndexFilesTest, OneStoredFileSendsItsEventsAndRaisesTheBackgroundFlags) {
  EXPECT_TRUE(index_pdf_files(*handle_, {file("one.pdf")}));
  auto events = drain_events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(std::get<event::IndexingStarted>(events[0]).files, 1u);
  const auto& f = std::get<event::IndexingFile>(events[1]);
  EXPECT_EQ(f.name, "one.pdf");
  EXPECT_EQ(f.number, 1u);
  EXPECT_TRUE(std::holds_alternative<event::IndexChanged>(events[2]));
  EXPECT_EQ(std::get<event::IndexingFinished>(events[3]).files, 1u);
  EXPECT_TRUE(flags_raised());
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
}

TEST_F(IndexFilesTest, HigherPriorityFirstThenNewerFirstTiesKeepTheirOrder) {
  index_pdf_files(*handle_,
                  {file("old0.pdf", 1, 0), file("new10.pdf", 9, 10), file("new0.pdf", 5, 0),
                   file("tieA.pdf", 3, 10), file("tieB.pdf", 3, 10)});
  std::vector<std::string> order;
  for (const auto& p : requests_) order.push_back(p.filename().string());
  EXPECT_EQ(order, (std::vector<std::string>{"new10.pdf", "tieA.pdf", "tieB.pdf", "new0.pdf",
                                             "old0.pdf"}));
}

TEST_F(IndexFilesTest, IndexChangedGoesOutEveryTwentyFiveFilesAndAtTheEndWhenPending) {
  for (std::size_t count : {60u, 50u}) {
    std::vector<ScannedFile> files;
    for (std::size_t i = 0; i < count; ++i) {
      files.push_back(file("f" + std::to_string(count) + "-" + std::to_string(i) + ".pdf"));
    }
    drain_events();
    index_pdf_files(*handle_, files);
    auto events = drain_events();
    // Stored files are counted by the worker's answers taken: the next file is already on its
    // way to the worker while one is stored.
    std::vector<std::uint64_t> after;  // files sent when each IndexChanged went out
    std::uint64_t sent = 0;
    for (const auto& e : events) {
      if (auto* f = std::get_if<event::IndexingFile>(&e)) sent = f->number;
      if (std::holds_alternative<event::IndexChanged>(e)) after.push_back(sent);
    }
    const std::vector<std::uint64_t> expected =
        count == 60 ? std::vector<std::uint64_t>{26, 51, 60} : std::vector<std::uint64_t>{26, 50};
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(std::holds_alternative<event::IndexingFinished>(events.back()));
  }
}

TEST_F(IndexFilesTest, ARaisedCancelStopsBeforeTheFirstFile) {
  handle_->request_cancel();
  EXPECT_FALSE(index_pdf_files(*handle_, {file("a.pdf"), file("b.pdf")}));
  auto events = drain_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<event::IndexingStarted>(events[0]));
  EXPECT_TRUE(std::holds_alternative<event::IndexingFinished>(events[1]));
}

TEST_F(IndexFilesTest, ACancelDuringAnExtractionStoresThatFileAndSendsNoOther) {
  answer_ = [this](const fs::path&) {
    handle_->request_cancel();
    return extracted("text");
  };
  EXPECT_TRUE(index_pdf_files(*handle_, {file("a.pdf"), file("b.pdf"), file("c.pdf")}));
  EXPECT_EQ(requests_.size(), 1u);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 1);
  auto events = drain_events();
  EXPECT_EQ(count_of<event::IndexingFile>(events), 1u);
  EXPECT_TRUE(std::holds_alternative<event::IndexingFinished>(events.back()));
}

TEST_F(IndexFilesTest, AFolderRemovedFromTheSettingsDuringTheExtractionGetsNoRow) {
  answer_ = [this](const fs::path&) {
    set_roots({tree_.path() / "elsewhere"});
    return extracted("text");
  };
  EXPECT_FALSE(index_pdf_files(*handle_, {file("a.pdf")}));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 0);
}

TEST_F(IndexFilesTest, AnEncryptedPdfIsRecordedAsEncryptedAndRaisesNoFlag) {
  answer_ = [](const fs::path&) {
    protocol::response::Extracted e;
    e.encrypted = true;
    return protocol::WorkerResponse(e);
  };
  EXPECT_TRUE(index_pdf_files(*handle_, {file("locked.pdf", 77)}));
  EXPECT_EQ(text_of("SELECT status FROM files"), "encrypted");
  EXPECT_EQ(text_of("SELECT error_msg FROM files"), "PDF is encrypted or password-protected");
  EXPECT_EQ(query("SELECT mtime_secs FROM files"), 77);
  EXPECT_FALSE(handle_->is_pending(Pass::Ocr));
}

TEST_F(IndexFilesTest, WorkerErrorsKeepTheirEncryptedAndTransientFlags) {
  answer_ = [](const fs::path& p) {
    return protocol::WorkerResponse(
        protocol::response::Error{"cannot open " + p.filename().string(), false, true});
  };
  EXPECT_TRUE(index_pdf_files(*handle_, {file("a.pdf", 55)}));
  EXPECT_EQ(text_of("SELECT error_msg FROM files"), "cannot open a.pdf");
  EXPECT_EQ(query("SELECT fail_count FROM files"), 1);
  EXPECT_EQ(query("SELECT mtime_secs FROM files"), 0);  // retried by the next scan
}

TEST_F(IndexFilesTest, AStoreErrorIsCountedAndLoggedAndTheRowStaysAsItWas) {
  {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch("PRAGMA query_only = ON"));
  }
  EXPECT_FALSE(index_pdf_files(*handle_, {file("a.pdf")}));
  EXPECT_EQ(handle_->store_failures(), 1u);
  EXPECT_FALSE(flags_raised());
  EXPECT_EQ(count_of<event::IndexChanged>(drain_events()), 0u);
}

// A database that refuses writes as a whole stops the pass at its first failure (and says so)
// instead of failing once per file left, and every file of the list counts as not stored; the
// next pass that stores everything clears the count the window shows.
TEST_F(IndexFilesTest, StoringStopsWhenTheDatabaseRefusesWritesAndTheNextPassClearsTheCount) {
  const auto files = [this] {
    std::vector<ScannedFile> list;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}) {
      list.push_back(file(name));
    }
    return list;
  };
  {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch("PRAGMA query_only = ON"));
  }
  EXPECT_FALSE(index_pdf_files(*handle_, files()));
  EXPECT_EQ(handle_->store_failures(), 6u);
  EXPECT_EQ(handle_->last_pass_store_failures(), 6u);
  const auto events = drain_events();
  EXPECT_EQ(count_of<event::StoringStopped>(events), 1u);
  EXPECT_LE(count_of<event::IndexingFile>(events), 2u);  // the failing file and the one read ahead

  {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch("PRAGMA query_only = OFF"));
  }
  EXPECT_TRUE(index_pdf_files(*handle_, files()));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 6);
  EXPECT_EQ(handle_->last_pass_store_failures(), 0u);
  EXPECT_EQ(count_of<event::StoringStopped>(drain_events()), 0u);
}

TEST_F(IndexFilesTest, APoolThatShutsDownEndsTheListWithoutRecordingAFailure) {
  handle_->set_background_worker([](const protocol::WorkerRequest&) {
    return Result<protocol::WorkerResponse>(make_error(std::string(worker::kPoolShuttingDown)));
  });
  EXPECT_FALSE(index_pdf_files(*handle_, {file("a.pdf"), file("b.pdf")}));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 0);
  EXPECT_EQ(count_of<event::IndexingFile>(drain_events()), 1u);
}

}  // namespace
}  // namespace vorn::indexer::testing
