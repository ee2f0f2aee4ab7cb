// The first pass with several extraction workers at once, on real worker processes: the index it
// stores is the one a pass of one file at a time stores, a worker that crashes costs its own
// file one attempt and nothing else, and quitting leaves no file marked failed.
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/indexer/index_files.h"
#include "core/platform/path_key.h"
#include "core/worker_pool/client.h"
#include "indexer_fixture.h"
#include "tests/support/required_setup.h"

namespace vorn::indexer::testing {
namespace {

// Every row of the tables a first pass writes, each as one line of text, in row order.
std::vector<std::string> dump_index(db::Connection& conn) {
  std::vector<std::string> out;
  for (const char* sql :
       {"SELECT * FROM files ORDER BY id", "SELECT rowid, * FROM pages_fts ORDER BY rowid",
        "SELECT rowid, * FROM pages_meta ORDER BY rowid", "SELECT * FROM ocr_queue ORDER BY 1, 2",
        "SELECT * FROM acronyms ORDER BY 1, 2, 3", "SELECT * FROM figures ORDER BY 1",
        "SELECT * FROM file_identity ORDER BY 1", "SELECT * FROM page_embeddings ORDER BY 1"}) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn.handle(), sql, -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(conn.handle());
      continue;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row = sql;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        row += " | ";
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_NULL:
            row += "NULL";
            break;
          case SQLITE_BLOB: {
            const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, c));
            row += "x'";
            for (int i = 0; i < sqlite3_column_bytes(stmt, c); ++i) {
              static constexpr char kHex[] = "0123456789abcdef";
              row += kHex[bytes[i] >> 4];
              row += kHex[bytes[i] & 15];
            }
            row += "'";
            break;
          }
          default:
            row += reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        }
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
  }
  return out;
}

// A file as the walk would find it.
ScannedFile scanned(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  const auto mtime = fs::last_write_time(path, ec);
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(mtime.time_since_epoch()).count();
  return ScannedFile{platform::make_path_key(path), secs, ec ? 0 : size, 0};
}

class ParallelPassTest : public IndexerTest {
 protected:
  void TearDown() override {
    other_handle_.reset();
    IndexerTest::TearDown();
  }

  // A handle over a fresh index of its own and the fixture's pool, with `lanes` extraction
  // workers.
  IndexerHandle& handle_with_lanes(const fs::path& db_path, std::size_t lanes) {
    auto conn = db::open_index_db(db_path);
    EXPECT_TRUE(conn) << conn.error().message;
    other_db_ = std::make_shared<IndexDb>(std::move(*conn));
    other_handle_ =
        create_indexer_handle(other_db_, pool_, channel_.sender, settings_, tree_.path() / "m");
    use_pool_lanes(*other_handle_, lanes);
    return *other_handle_;
  }

  void use_pool_lanes(IndexerHandle& handle, std::size_t lanes) {
    std::weak_ptr<worker::WorkerPool> pool = pool_;
    handle.set_extraction_workers(
        lanes, std::uint64_t{1} << 32,
        [pool](std::size_t lane,
               const protocol::WorkerRequest& r) -> Result<protocol::WorkerResponse> {
          auto p = pool.lock();
          if (!p) return make_error(std::string(worker::kPoolShuttingDown));
          return worker::call_extraction_worker(*p, lane, r);
        },
        [pool] {
          if (auto p = pool.lock()) worker::release_extraction_workers(*p);
        });
  }

  // A pool of test workers, which crash, hang or take their time on special paths.
  void start_test_workers() {
    auto pool = worker::start_worker_pool(VORN_TEST_WORKER_PATH, std::nullopt);
    ASSERT_TRUE(pool) << pool.error().message;
    pool_ = *pool;
    handle_ = create_indexer_handle(db_, pool_, channel_.sender, settings_, tree_.path() / "m");
    set_roots({"/test"});
  }

  ScannedFile test_path(const std::string& path, std::int64_t mtime) {
    return ScannedFile{platform::make_path_key(path), mtime, 100, 0};
  }

  std::shared_ptr<IndexDb> other_db_;
  std::shared_ptr<IndexerHandle> other_handle_;
};

TEST_F(ParallelPassTest, AParallelPassStoresTheSameRowsAsAPassOfOneFileAtATime) {
  // Documents with what the analysis keys on: repeated page headers, a defined acronym, a title,
  // an empty page that needs OCR, pages shared between files.
  std::vector<std::vector<std::string>> docs = {
      {"Annual report 2024", "Revenue grew in every region", "Outlook for the next year"},
      {"Portable Document Format (PDF) files hold pages", "A PDF keeps fonts"},
      {""},
      {"Chapter one", "Chapter two", "Chapter three", "Chapter four", "Chapter five"},
      {"Annual report 2024", "Revenue grew in every region"},
      {"Short note"},
  };
  for (int i = 0; i < 24; ++i) {
    auto pages = docs[static_cast<std::size_t>(i) % docs.size()];
    for (auto& p : pages) {
      if (!p.empty()) p += " copy " + std::to_string(i);
    }
    const fs::path path = docs_ / ("doc" + std::to_string(i) + ".pdf");
    write_pdf(path, pages);
    set_mtime(path, 1'700'000'000 + i % 5);  // ties keep the list's order
  }
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(docs_)) paths.push_back(e.path());
  const fs::path odd = VORN_ODD_PDFS_DIR;
  if (!fs::is_directory(odd) && ::vorn::testing::running_under_ci())
    FAIL() << "no odd PDFs at " << odd;
  if (fs::is_directory(odd)) {
    for (const auto& e : fs::directory_iterator(odd)) {
      if (e.path().extension() == ".pdf") paths.push_back(e.path());
    }
    set_roots({docs_, odd});
  }
  std::sort(paths.begin(), paths.end());
  std::vector<ScannedFile> files;
  for (const auto& p : paths) files.push_back(scanned(p));

  start();
  std::vector<std::vector<std::string>> dumps;
  for (std::size_t lanes : {std::size_t{1}, std::size_t{4}}) {
    IndexerHandle& handle =
        handle_with_lanes(tree_.path() / ("lanes" + std::to_string(lanes) + ".db"), lanes);
    index_pdf_files(handle, files);
    EXPECT_EQ(handle.store_failures(), 0u) << lanes << " lanes";
    auto writer = other_db_->lock();
    dumps.push_back(dump_index(writer.conn()));
  }
  ASSERT_FALSE(dumps[0].empty());
  EXPECT_EQ(dumps[0].size(), dumps[1].size());
  // The first difference, if any, says which row went astray.
  const auto [first, second] =
      std::mismatch(dumps[0].begin(), dumps[0].end(), dumps[1].begin(), dumps[1].end());
  EXPECT_TRUE(first == dumps[0].end() && second == dumps[1].end())
      << "one file at a time:\n"
      << (first == dumps[0].end() ? "<end>" : *first) << "\nfour at once:\n"
      << (second == dumps[1].end() ? "<end>" : *second);
  {
    // Every file of the list has its row, with as many page rows as its page count says.
    auto writer = other_db_->lock();
    EXPECT_EQ(writer.conn().query_int64("SELECT COUNT(*) FROM files").value_or(-1),
              static_cast<std::int64_t>(files.size()));
    EXPECT_EQ(writer.conn()
                  .query_int64("SELECT COUNT(*) FROM files f WHERE page_count != (SELECT "
                               "COUNT(*) FROM pages_meta m WHERE m.file_id = f.id)")
                  .value_or(-1),
              0);
  }
}

TEST_F(ParallelPassTest, AWorkerCrashWithFilesInFlightCostsOnlyTheCrashingFileOneAttempt) {
  start_test_workers();
  use_pool_lanes(*handle_, 4);
  // Sent together: three files that take their time and one that crashes its worker at once,
  // then more files for the lanes afterwards.
  std::vector<ScannedFile> files = {
      test_path("/test/slow-ms/300", 9), test_path("/test/slow-ms/301", 8),
      test_path("/test/crash", 7),       test_path("/test/slow-ms/302", 6),
      test_path("/test/slow-ms/10", 5),  test_path("/test/slow-ms/11", 4),
  };
  EXPECT_TRUE(index_pdf_files(*handle_, files));
  EXPECT_EQ(text_of("SELECT status FROM files WHERE display_path = '/test/crash'"), "error");
  EXPECT_EQ(query("SELECT fail_count FROM files WHERE display_path = '/test/crash'"), 1);
  // The record says the worker went, which the skipped PDFs list tells apart from a damaged file.
  EXPECT_TRUE(text_of("SELECT error_msg FROM files WHERE display_path = '/test/crash'")
                  .starts_with(worker::kRecvFailed));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 5);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE fail_count > 0"), 1);
  EXPECT_EQ(handle_->store_failures(), 0u);

  // The crashed lane's worker was replaced: the next pass reads through every lane again.
  std::vector<ScannedFile> again;
  for (int i = 0; i < 8; ++i) again.push_back(test_path("/test/again" + std::to_string(i), i));
  EXPECT_TRUE(index_pdf_files(*handle_, again));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE status = 'indexed'"), 13);
}

TEST_F(ParallelPassTest, QuittingWithSeveralFilesInFlightMarksNoFileFailed) {
  start_test_workers();
  std::mutex mutex;
  std::condition_variable cv;
  std::size_t calls = 0;
  std::weak_ptr<worker::WorkerPool> weak = pool_;
  const auto lane_call = [&, weak](std::size_t lane, const protocol::WorkerRequest& r) {
    {
      std::unique_lock lock(mutex);
      ++calls;
      cv.notify_all();
    }
    auto p = weak.lock();
    if (!p)
      return Result<protocol::WorkerResponse>(make_error(std::string(worker::kPoolShuttingDown)));
    return worker::call_extraction_worker(*p, lane, r);
  };
  handle_->set_background_worker([&](const protocol::WorkerRequest& r) { return lane_call(0, r); });
  handle_->set_extraction_workers(4, std::uint64_t{1} << 32, lane_call);
  std::vector<ScannedFile> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back(test_path("/test/slow-ms/" + std::to_string(5000 + i), 100 - i));
  }
  // The user quits once four files are on their way to the workers.
  std::jthread quit([&] {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return calls >= 4; });
    lock.unlock();
    handle_->signal_shutdown();
    worker::shut_down_worker_pool(*pool_);
  });
  index_pdf_files(*handle_, files);
  quit.join();
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE status NOT IN ('indexed', 'partial_ocr')"), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE fail_count > 0"), 0);
  EXPECT_EQ(handle_->store_failures(), 0u);
  EXPECT_EQ(calls, 4u);  // nothing more was sent after the quit
}

// A worker program that cannot be started (its file made unexecutable while the window runs) is
// the program's fault: no file is recorded as unreadable, the pass stops and says why, and the
// same files are read once the program can be started again.
TEST_F(ParallelPassTest, AWorkerProgramThatCannotStartChargesNoFileAndItsFilesAreReadLater) {
  const fs::path program = tree_.path() / "vornpdf";
  std::ofstream(program) << "#!/bin/sh\nexec '" << fs::absolute(VORN_TEST_WORKER_PATH).string()
                         << "' \"$@\"\n";
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  // As in the window, whose workers start after its first frame.
  auto pool = worker::start_worker_pool(program, std::nullopt, worker::WorkersStart::Later);
  ASSERT_TRUE(pool) << pool.error().message;
  pool_ = *pool;
  handle_ = create_indexer_handle(db_, pool_, channel_.sender, settings_, tree_.path() / "m");
  set_roots({"/test"});
  use_pool_lanes(*handle_, 3);
  std::vector<ScannedFile> files;
  for (int i = 0; i < 6; ++i) files.push_back(test_path("/test/doc" + std::to_string(i), 10 - i));

  index_pdf_files(*handle_, files);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files"), 0);
  std::vector<std::string> reasons;
  for (const auto& e : drain_events()) {
    if (const auto* stopped = std::get_if<event::StoringStopped>(&e)) {
      reasons.push_back(stopped->reason);
    }
  }
  EXPECT_EQ(reasons,
            std::vector<std::string>{"VornPdf cannot start its PDF reader (Permission denied)"});
  // The run loop tries such a pass again later, as one whose storing stopped.
  EXPECT_EQ(handle_->take_pass_storing().outcome, IndexerHandle::PassStoring::Stopped);

  fs::permissions(program, fs::perms::owner_all);
  EXPECT_TRUE(index_pdf_files(*handle_, files));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE status = 'indexed' AND fail_count = 0"), 6);
  EXPECT_EQ(handle_->take_pass_storing().outcome, IndexerHandle::PassStoring::Complete);
}

}  // namespace
}  // namespace vorn::indexer::testing
