#pragma once
// A temporary folder tree with a real index database, PDFs written by the test, a real worker
// pool running the program's own worker mode, and an indexer handle over all of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/indexer/handle.h"
#include "core/worker_pool/pool.h"
#include "tests/support/files.h"
#include "tests/support/loopback_server.h"
#include "tests/support/pdf_file.h"

namespace vorn::indexer::testing {

namespace fs = std::filesystem;

class TempTree {
 public:
  TempTree() {
    std::random_device rd;
    path_ = fs::temp_directory_path() /
            ("vorn-indexer-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A one-page PDF per text.
inline std::string make_pdf(const std::vector<std::string>& page_texts) {
  std::vector<std::string> objects;
  const std::size_t n = page_texts.size();
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (std::size_t i = 0; i < n; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                      std::to_string(5 + 2 * i) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    const std::string content = "BT /F1 12 Tf 72 720 Td (" + page_texts[i] + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  return vorn::testing::assemble_pdf(objects);
}

using vorn::testing::write_file;

// A clock the test moves by hand, safe to read from the indexer's own threads.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(SteadyClock::time_point start = SteadyClock::time_point{} +
                                                       std::chrono::hours(1))
      : now_(start) {}
  SteadyClock::time_point now() const override {
    std::lock_guard lock(mutex_);
    ++reads_since_advance_;
    return now_;
  }
  void advance(SteadyClock::duration d) {
    std::lock_guard lock(mutex_);
    now_ += d;
    reads_since_advance_ = 0;
  }
  // How often the time was read since it last moved on: a test sees the loop look at it.
  int reads_since_advance() const {
    std::lock_guard lock(mutex_);
    return reads_since_advance_;
  }

 private:
  mutable std::mutex mutex_;
  SteadyClock::time_point now_;
  mutable int reads_since_advance_ = 0;
};

inline void write_pdf(const fs::path& path, const std::vector<std::string>& pages) {
  write_file(path, make_pdf(pages));
}

inline void set_mtime(const fs::path& path, std::int64_t secs) {
  const timespec times[2] = {{secs, 0}, {secs, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class IndexerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Semantic search is on by default, so a loop may start a model download: it must never
    // leave the machine, and whatever it writes stays in the test's tree.
    ::vorn::testing::keep_http_on_loopback();
    fs::create_directories(tree_.path() / "index");
    auto conn = db::open_index_db(tree_.path() / "index" / "index_v2.db");
    ASSERT_TRUE(conn) << conn.error().message;
    db_ = std::make_shared<IndexDb>(std::move(*conn));
    settings_ = std::make_shared<SettingsSnapshot>(config::AppSettings{});
    docs_ = tree_.path() / "docs";
    fs::create_directories(docs_);
    set_roots({docs_});
  }
  void TearDown() override {
    handle_.reset();
    if (pool_) worker::shut_down_worker_pool(*pool_);
  }

  void set_roots(std::vector<fs::path> roots) {
    settings_->change([&](config::AppSettings& s) { s.roots = std::move(roots); });
  }

  // A handle over a real pool of the program's workers.
  IndexerHandle& start(bool with_workers = true) {
    if (with_workers) {
      auto pool = worker::start_worker_pool(VORN_EXE_PATH, std::nullopt);
      if (!pool) ADD_FAILURE() << pool.error().message;
      if (pool) pool_ = *pool;
    }
    handle_ =
        create_indexer_handle(db_, pool_, channel_.sender, settings_, tree_.path() / "models");
    return *handle_;
  }

  std::vector<IndexerEvent> drain_events() {
    std::vector<IndexerEvent> out;
    while (auto e = channel_.receiver.try_receive()) out.push_back(std::move(*e));
    return out;
  }

  template <typename E>
  static std::size_t count_of(const std::vector<IndexerEvent>& events) {
    std::size_t n = 0;
    for (const auto& e : events) n += std::holds_alternative<E>(e) ? 1 : 0;
    return n;
  }

  std::int64_t query(const std::string& sql) {
    auto writer = db_->lock();
    auto v = writer.conn().query_int64(sql);
    if (!v) ADD_FAILURE() << sql << ": " << v.error().message;
    return v.value_or(-1);
  }
  std::string text_of(const std::string& sql) {
    auto writer = db_->lock();
    auto stmt = writer.conn().prepare(sql);
    if (!stmt || !stmt->step().value_or(false)) return "<none>";
    return stmt->get_text(0).value_or("<null>");
  }

  TempTree tree_;
  fs::path docs_;
  std::shared_ptr<IndexDb> db_;
  std::shared_ptr<SettingsSnapshot> settings_;
  std::shared_ptr<worker::WorkerPool> pool_;
  EventChannel channel_ = make_event_channel();
  std::shared_ptr<IndexerHandle> handle_;
};

}  // namespace vorn::indexer::testing
