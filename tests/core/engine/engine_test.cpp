#include "core/engine/engine.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/cli/pdf_writer.h"
#include "core/db/vectors.h"
#include "core/embed/model_catalogue.h"
#include "core/engine/page_service.h"
#include "core/indexer/handle.h"
#include "core/query/search_request.h"
#include "core/worker_pool/pool.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/child_processes.h"
#include "tests/support/engine_events.h"
#include "tests/support/files.h"
#include "tests/support/loopback_server.h"
#include "tests/support/model_mirror.h"

namespace vorn::engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using vorn::testing::take_events_until;
using vorn::testing::take_events_until_scan_finished;
using vorn::testing::thread_ids;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tree_.path() / "pdfs";
    indexer::testing::write_file(root_ / "notes.pdf",
                                 indexer::testing::make_pdf({"photonic detector notes"}));
  }

  EngineOptions options(const fs::path& worker = VORN_EXE_PATH) const {
    return vorn::testing::engine_options(tree_.path(), root_, worker);
  }

  // Runs the indexer until the first scan is stored.
  std::vector<indexer::IndexerEvent> index_once(Engine& engine) {
    std::vector<indexer::IndexerEvent> seen;
    EXPECT_TRUE(engine.start());
    EXPECT_TRUE(take_events_until_scan_finished(engine, seen)) << "no event within a minute";
    return seen;
  }

  static query::SearchRequest request_for(std::string text) {
    query::SearchRequest r;
    r.query = std::move(text);
    r.limit = 10;
    return r;
  }

  indexer::testing::TempTree tree_;
  fs::path root_;
};

TEST_F(EngineTest, StopLeavesNoThreadAndNoWorkerProcess) {
  const auto threads_before = thread_ids();
  {
    auto engine = Engine::open(options());
    ASSERT_TRUE(engine) << engine.error().message;
    index_once(**engine);
    EXPECT_EQ(vorn::testing::child_pids().size(), 2u)
        << "the interactive and the background worker";
    (*engine)->stop();
    EXPECT_FALSE((*engine)->indexing());
    EXPECT_TRUE(vorn::testing::child_pids().empty());
    EXPECT_EQ(thread_ids(), threads_before);
    EXPECT_FALSE((*engine)->start()) << "a stopped engine stays stopped";
  }
  EXPECT_EQ(thread_ids(), threads_before);
}

// Quitting does not wait for a worker busy with a file: the worker ends, and the file it had
// is neither stored nor recorded as failed (the next start offers it again).
TEST_F(EngineTest, StopEndsAnExtractionInFlightAndRecordsNothingForItsFile) {
  const fs::path slow = root_ / "hang-atlas.pdf";
  indexer::testing::write_file(slow, indexer::testing::make_pdf({"atlas"}));
  auto engine = Engine::open(options(VORN_TEST_WORKER_PATH));
  ASSERT_TRUE(engine) << engine.error().message;
  ASSERT_TRUE((*engine)->start());
  const fs::path mark = slow.string() + ".inflight";
  // Polled: the mark is the only sign; a minute without it is a hang.
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(mark) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(mark)) << "the worker never began the file";
  (*engine)->stop();
  EXPECT_TRUE(vorn::testing::child_pids().empty());
  auto writer = (*engine)->indexer().db()->lock();
  auto rows =
      writer.conn().query_int64("SELECT count(*) FROM files WHERE file_name = 'hang-atlas.pdf'");
  ASSERT_TRUE(rows) << rows.error().message;
  EXPECT_EQ(*rows, 0) << "the interrupted file left a row";
}

// A meaning model whose files are there but cannot be loaded: the query embedding fails. A caller
// that holds the keyword answer already gets no second keyword search; one that does not gets
// the keyword search.
TEST_F(EngineTest, AFailedQueryEmbeddingSearchesKeywordsOnlyWhenTheCallerHasNoKeywordAnswer) {
  auto engine = Engine::open(options());
  ASSERT_TRUE(engine) << engine.error().message;
  index_once(**engine);
  (*engine)->stop_indexing();
  const auto model = embed::EmbeddingModel::EnglishLeafIr;
  const fs::path model_dir = embed::build_model_dir_path(model, tree_.path() / "models");
  for (const auto& file : embed::model_files(model)) {
    vorn::testing::make_sized_file(model_dir / file.name, file.size);
  }
  {
    auto writer = (*engine)->indexer().db()->lock();
    auto page = writer.conn().query_int64("SELECT MIN(rowid) FROM pages_meta");
    ASSERT_TRUE(page);
    ASSERT_TRUE(
        db::store_page_vectors(writer.conn(), std::string(embed::model_id(model)), {{*page, {}}}));
  }
  auto settings = (*engine)->settings();
  settings.semantic_enabled = true;
  (*engine)->update_settings(settings);
  ASSERT_TRUE((*engine)->search().model_for_search());

  auto held =
      (*engine)->search().search_with_meaning(request_for("photonic detector"), nullptr, false);
  ASSERT_TRUE(held) << held.error().message;
  EXPECT_FALSE(held->meaning_used);
  EXPECT_FALSE(held->searched);
  EXPECT_TRUE(held->outcome.hits.empty());
  ASSERT_EQ(held->warnings.size(), 1u);
  EXPECT_TRUE(held->warnings[0].starts_with("query embedding failed, searching without meaning: "))
      << held->warnings[0];

  auto fallback = (*engine)->search().search_with_meaning(request_for("photonic detector"));
  ASSERT_TRUE(fallback) << fallback.error().message;
  EXPECT_FALSE(fallback->meaning_used);
  EXPECT_TRUE(fallback->searched);
  EXPECT_EQ(fallback->outcome.hits.size(), 1u);
}

TEST_F(EngineTest, EventsReachTheCallbackAndTheDescriptorAndAreTakenInOrder) {
  auto engine = Engine::open(options());
  ASSERT_TRUE(engine) << engine.error().message;
  std::atomic<int> calls{0};
  (*engine)->set_event_callback([&] { ++calls; });
  const auto events = index_once(**engine);
  (*engine)->stop();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::holds_alternative<indexer::event::ScanStarted>(events.front()));
  EXPECT_GE(calls.load(), static_cast<int>(events.size()));
  const auto counts = (*engine)->read_index_counts();
  ASSERT_TRUE(counts) << counts.error().message;
  EXPECT_EQ(counts->indexed_files, 1);
  EXPECT_EQ(counts->pages, 1);
  // Drained: nothing waits and the descriptor is quiet.
  EXPECT_TRUE((*engine)->take_events().empty());
  pollfd p{(*engine)->event_fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST_F(EngineTest, SearchDoesNotWaitForTheIndexWriter) {
  auto engine = Engine::open(options());
  ASSERT_TRUE(engine) << engine.error().message;
  index_once(**engine);
  (*engine)->stop_indexing();
  // The writer in the middle of storing a file: its lock held, a write transaction open.
  auto writer = (*engine)->indexer().db()->lock();
  ASSERT_TRUE(writer.conn().exec_batch("BEGIN IMMEDIATE; DELETE FROM pages_meta;"));
  auto found = std::async(std::launch::async, [&] {
    return (*engine)->search().search_keywords(request_for("photonic"));
  });
  ASSERT_EQ(found.wait_for(60s), std::future_status::ready) << "the search waited for the writer";
  auto outcome = found.get();
  ASSERT_TRUE(outcome) << outcome.error().message;
  ASSERT_EQ(outcome->hits.size(), 1u);
  EXPECT_EQ(outcome->hits.front().page_num, 1u);
  auto counted = std::async(std::launch::async, [&] { return (*engine)->read_index_counts(); });
  ASSERT_EQ(counted.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(counted.get()->pages, 1);
  ASSERT_TRUE(writer.conn().exec_batch("ROLLBACK;"));
}

// Damage that shows while the engine runs: a search meets it, the status learns of it (an event
// and the counts say so), and the next open rebuilds the index from the folders.
TEST_F(EngineTest, DamageFoundWhileRunningIsRebuiltAtTheNextOpen) {
  const fs::path index = tree_.path() / "index.db";
  {
    auto engine = Engine::open(options());
    ASSERT_TRUE(engine) << engine.error().message;
    index_once(**engine);
    (*engine)->stop_indexing();
    {
      auto writer = (*engine)->indexer().db()->lock();
      ASSERT_TRUE(writer.conn().exec_batch("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    (*engine)->take_events();
    std::int64_t lookup_page = 0;
    std::int64_t page_size = 0;
    {
      auto writer = (*engine)->indexer().db()->lock();
      auto root = writer.conn().query_int64(
          "SELECT rootpage FROM sqlite_master WHERE name = 'pages_fts_idx'");
      auto size = writer.conn().query_int64("PRAGMA page_size");
      ASSERT_TRUE(root && size);
      lookup_page = *root;
      page_size = *size;
    }
    {
      // Only the full-text index's term lookup: damage that opening the index never reaches,
      // so the next open goes by the marker the search leaves.
      std::fstream file(index, std::ios::binary | std::ios::in | std::ios::out);
      std::string noise(static_cast<std::size_t>(page_size), '\0');
      std::uint32_t x = 48;
      for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
      file.seekp(static_cast<std::streamoff>((lookup_page - 1) * page_size));
      file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    }
    // A search on a thread of its own reads the file afresh.
    auto found = std::async(std::launch::async, [&] {
      return (*engine)->search().search_keywords(request_for("photonic"));
    });
    ASSERT_EQ(found.wait_for(60s), std::future_status::ready);
    auto outcome = found.get();
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.error().message.find("malformed"), std::string::npos)
        << outcome.error().message;
    EXPECT_TRUE((*engine)->index_damaged());
    std::vector<indexer::IndexerEvent> seen;
    ASSERT_TRUE(take_events_until(**engine, seen, [&] {
      return std::any_of(seen.begin(), seen.end(), [](const auto& e) {
        return std::holds_alternative<indexer::event::IndexChanged>(e);
      });
    }));
    auto counts = (*engine)->read_index_counts();
    ASSERT_TRUE(counts);
    EXPECT_TRUE(counts->index_damaged);
    (*engine)->stop();
  }
  auto engine = Engine::open(options());
  ASSERT_TRUE(engine) << engine.error().message;
  EXPECT_FALSE((*engine)->index_damaged());
  index_once(**engine);
  auto found = (*engine)->search().search_keywords(request_for("photonic"));
  ASSERT_TRUE(found) << found.error().message;
  EXPECT_EQ(found->hits.size(), 1u);
  bool set_aside = false;
  for (const auto& entry : fs::directory_iterator(tree_.path())) {
    set_aside |= entry.path().filename().string().starts_with("index.db.corrupt-");
  }
  EXPECT_TRUE(set_aside);
}

// Holds the index writer at the commit of the transaction that stores a file of at least
// `pages` pages: every row of the file is written, the writer's lock and its write transaction
// are held, and nothing of the file is committed. Installed on the writer's connection through
// SQLite's own hooks.
class StoreGate {
 public:
  explicit StoreGate(std::int64_t pages) : pages_(pages) {}

  void install(sqlite3* db) {
    sqlite3_update_hook(db, &StoreGate::on_update, this);
    sqlite3_commit_hook(db, &StoreGate::on_commit, this);
    sqlite3_rollback_hook(db, &StoreGate::on_rollback, this);
  }
  static void remove(sqlite3* db) {
    sqlite3_update_hook(db, nullptr, nullptr);
    sqlite3_commit_hook(db, nullptr, nullptr);
    sqlite3_rollback_hook(db, nullptr, nullptr);
  }
  // True once the writer waits at that commit; false after five minutes (a hang, not a timing
  // assumption: storing the file takes seconds).
  bool wait_held() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5min, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static void on_update(void* self, int op, const char*, const char* table, sqlite3_int64) {
    auto& gate = *static_cast<StoreGate*>(self);
    if (op == SQLITE_INSERT && std::strcmp(table, "pages_meta") == 0) ++gate.pages_written_;
  }
  static int on_commit(void* self) {
    auto& gate = *static_cast<StoreGate*>(self);
    if (std::exchange(gate.pages_written_, 0) >= gate.pages_) {
      std::unique_lock lock(gate.mutex_);
      gate.held_ = true;
      gate.changed_.notify_all();
      gate.changed_.wait(lock, [&] { return gate.released_; });
    }
    return 0;  // the commit goes ahead
  }
  static void on_rollback(void* self) { static_cast<StoreGate*>(self)->pages_written_ = 0; }

  const std::int64_t pages_;
  std::int64_t pages_written_ = 0;  // on the writer's thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};

TEST_F(EngineTest, SearchAnswersWhileTheIndexerStoresALargeFile) {
  constexpr int kPages = 400;
  StoreGate gate(kPages);
  auto engine = Engine::open(options());
  ASSERT_TRUE(engine) << engine.error().message;
  // Let go of the writer before the engine stops, whatever fails below.
  struct Release {
    StoreGate& gate;
    ~Release() { gate.release(); }
  } release{gate};
  index_once(**engine);
  indexer::IndexDb& writer = *(*engine)->indexer().db();
  writer.with_connection([&](db::Connection& conn) { gate.install(conn.handle()); });
  std::vector<std::string> pages;
  for (int page = 1; page <= kPages; ++page) {
    pages.push_back("cartography survey folio" + std::to_string(page));
  }
  indexer::testing::write_file(root_ / "atlas.pdf", indexer::testing::make_pdf(pages));
  (*engine)->request_rescan();
  ASSERT_TRUE(gate.wait_held()) << "the indexer never stored the large file";

  // The writer is inside its store of the file: every search and count answers from the last
  // committed index, which holds the small file only.
  struct Answers {
    Result<MeaningOutcome> old_words;
    Result<MeaningOutcome> new_words;
    Result<query::SearchOutcome> keywords;
    Result<IndexCounts> counts;
  };
  auto answered = std::async(std::launch::async, [&] {
    SearchService& search = (*engine)->search();
    return Answers{search.search(request_for("photonic")), search.search(request_for("folio7")),
                   search.search_keywords(request_for("cartography")),
                   (*engine)->read_index_counts()};
  });
  ASSERT_EQ(answered.wait_for(60s), std::future_status::ready)
      << "the search waited for the large file's store";
  const Answers during = answered.get();
  ASSERT_TRUE(during.old_words) << during.old_words.error().message;
  EXPECT_EQ(during.old_words->outcome.hits.size(), 1u);
  ASSERT_TRUE(during.new_words) << during.new_words.error().message;
  EXPECT_TRUE(during.new_words->outcome.hits.empty()) << "the search saw an uncommitted page";
  ASSERT_TRUE(during.keywords) << during.keywords.error().message;
  EXPECT_TRUE(during.keywords->hits.empty()) << "the search saw an uncommitted page";
  ASSERT_TRUE(during.counts) << during.counts.error().message;
  EXPECT_EQ(during.counts->indexed_files, 1);
  EXPECT_EQ(during.counts->pages, 1);

  gate.release();
  std::vector<indexer::IndexerEvent> seen;
  ASSERT_TRUE(take_events_until_scan_finished(**engine, seen));
  writer.with_connection([](db::Connection& conn) { StoreGate::remove(conn.handle()); });
  const auto last = (*engine)->search().search(request_for("folio" + std::to_string(kPages)));
  ASSERT_TRUE(last) << last.error().message;
  ASSERT_EQ(last->outcome.hits.size(), 1u);
  EXPECT_EQ(last->outcome.hits.front().page_num, static_cast<std::uint32_t>(kPages));
  const auto counts = (*engine)->read_index_counts();
  ASSERT_TRUE(counts) << counts.error().message;
  EXPECT_EQ(counts->indexed_files, 2);
  EXPECT_EQ(counts->pages, 1 + kPages);
  (*engine)->stop();
}

TEST_F(EngineTest, CancelledSearchReturnsCancelledAndLeavesTheConnectionUsable) {
  auto engine = Engine::open(options());
  ASSERT_TRUE(engine) << engine.error().message;
  index_once(**engine);
  SearchCancel cancel;
  cancel.cancel();
  for (bool meaning : {false, true}) {
    const Error error =
        meaning ? (*engine)->search().search(request_for("photonic"), &cancel).error()
                : (*engine)->search().search_keywords(request_for("photonic"), &cancel).error();
    EXPECT_TRUE(is_search_cancelled(error)) << error.message;
  }
  const auto next = (*engine)->search().search(request_for("photonic"));
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(next->outcome.hits.size(), 1u);
  EXPECT_FALSE(next->meaning_used);
}

TEST_F(EngineTest, NewerPageCallOfTheSameKeySupersedesTheWaitingOne) {
  auto engine = Engine::open(options(VORN_TEST_WORKER_PATH));
  ASSERT_TRUE(engine) << engine.error().message;
  PageService& pages = (*engine)->pages();
  const auto wait_pending = [&](std::size_t n) {
    while (pages.pending_calls() != n) std::this_thread::yield();
  };
  // A slow render on another pane keeps the worker busy while the pane "p" queues two.
  auto busy = std::async(std::launch::async, [&] {
    return pages.render("other", {"/test/slow-ms/500", 1, 72, 8, {}});
  });
  wait_pending(1);
  auto older = std::async(std::launch::async, [&] {
    return pages.render("p", {"/tmp/a.pdf", 1, 72, 8, {}});
  });
  wait_pending(2);
  auto words =
      std::async(std::launch::async, [&] { return pages.page_words("p", "/tmp/a.pdf", 1); });
  wait_pending(3);
  auto newer = std::async(std::launch::async, [&] {
    return pages.render("p", {"/tmp/a.pdf", 2, 72, 8, {}});
  });
  const auto superseded = older.get();
  ASSERT_FALSE(superseded);
  EXPECT_TRUE(is_superseded(superseded.error()));
  EXPECT_TRUE(busy.get());
  const auto rendered = newer.get();
  ASSERT_TRUE(rendered) << rendered.error().message;
  EXPECT_EQ(rendered->page_count, 2u) << "the test worker echoes the page";
  EXPECT_TRUE(words.get()) << "another kind of call on the same key is not superseded";
  // Cancelling a pane ends its waiting calls.
  auto slow = std::async(std::launch::async, [&] {
    return pages.render("other", {"/test/slow-ms/500", 1, 72, 8, {}});
  });
  wait_pending(1);
  auto waiting =
      std::async(std::launch::async, [&] { return pages.outline("closing", "/tmp/a.pdf"); });
  wait_pending(2);
  pages.cancel("closing");
  const auto cancelled = waiting.get();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(is_superseded(cancelled.error()));
  EXPECT_TRUE(slow.get());
}

// One page of text under `squares` small filled squares: heavy work for the renderer.
std::string heavy_page_pdf(int squares) {
  namespace pdf = cli::pdf;
  std::string content = "0.6 g\n";
  for (int k = 0; k < squares; ++k) {
    content += std::to_string(40 + (k * 7) % 530) + " " + std::to_string(40 + (k / 76 * 3) % 700) +
               " 2 2 re f\n";
  }
  content += pdf::encode_content({{{}, "BT"},
                                  {{"/F1", "11"}, "Tf"},
                                  {{"72", "720"}, "Td"},
                                  {{pdf::literal("heavy page")}, "Tj"},
                                  {{}, "ET"}});
  pdf::Document doc;
  doc.add(pdf::dict({{"Type", "/Catalog"}, {"Pages", pdf::ref(2)}}));
  doc.add(pdf::dict({{"Type", "/Pages"}, {"Kids", pdf::array({pdf::ref(5)})}, {"Count", "1"}}));
  doc.add(pdf::dict({{"Type", "/Font"}, {"Subtype", "/Type1"}, {"BaseFont", "/Helvetica"}}));
  doc.add_stream({}, content);
  doc.add(pdf::dict({{"Type", "/Page"},
                     {"Parent", pdf::ref(2)},
                     {"MediaBox", "[0 0 612 792]"},
                     {"Resources", pdf::dict({{"Font", pdf::dict({{"F1", pdf::ref(3)}})}})},
                     {"Contents", pdf::ref(4)}}));
  doc.set_root(1);
  return doc.save();
}

TEST_F(EngineTest, ANewerRenderOfTheKeyStopsTheOneTheWorkerDrawsWhenItAsksTo) {
  auto engine = Engine::open(options());
  ASSERT_TRUE(engine) << engine.error().message;
  PageService& pages = (*engine)->pages();
  // The abandoned render stops soon after the newer one comes, however heavy its page: the page
  // is heavy enough that it is surely still being drawn then. The kept one is drawn to its end
  // under the worker's fixed render deadline, on a loaded machine too: its page is a sixth of
  // the heavy one, still far more work than the newer render takes to reach the worker.
  const fs::path heavy = tree_.path() / "heavy.pdf";
  vorn::testing::write_file(heavy, heavy_page_pdf(600000));
  const fs::path kept = tree_.path() / "kept.pdf";
  vorn::testing::write_file(kept, heavy_page_pdf(100000));
  const fs::path light = root_ / "notes.pdf";
  const auto at_worker = [&] {
    while (!(*engine)->workers().worker_busy(worker::WorkerRole::Interactive)) {
      std::this_thread::yield();
    }
  };
  for (const bool abandon : {true, false}) {
    SCOPED_TRACE(abandon ? "abandoned" : "kept");
    auto older = std::async(std::launch::async, [&] {
      return pages.render("p", {abandon ? heavy : kept, 1, 150, 2000, {}, false, false, abandon});
    });
    at_worker();
    auto newer = std::async(std::launch::async, [&] {
      return pages.render("p", {light, 1, 72, 800, {"photonic"}, false, false, abandon});
    });
    if (!abandon) {
      // The newer render has to come while the kept one is still being drawn, or nothing here
      // would tell a kept render from one given up.
      bool came_while_drawn = false;
      while (older.wait_for(0s) != std::future_status::ready) {
        if (pages.pending_calls() >= 2) {
          came_while_drawn = true;
          break;
        }
        std::this_thread::yield();
      }
      EXPECT_TRUE(came_while_drawn) << "the kept page was drawn before the newer render came";
    }
    const auto first = older.get();
    if (abandon) {
      ASSERT_FALSE(first);
      EXPECT_TRUE(is_superseded(first.error())) << first.error().message;
    } else {
      ASSERT_TRUE(first) << first.error().message;  // drawn to its end
      EXPECT_GT(first->width, 0u);
    }
    const auto second = newer.get();
    ASSERT_TRUE(second) << second.error().message;
    EXPECT_FALSE(second->native_boxes.empty());
  }
  // The worker that gave a render up serves the next one whole.
  const auto again = pages.render("p", {kept, 1, 20, 200, {"heavy"}});
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_FALSE(again->native_boxes.empty());
}

TEST_F(EngineTest, StopEndsARunningModelDownloadWhichTheNextStartResumes) {
  const fs::path mirror = tree_.path() / "mirror";
  vorn::testing::write_english_model_mirror(mirror);
  vorn::testing::LoopbackServer server(mirror, tree_.path() / "requests.log");
  const std::string variable(embed::kModelMirrorVariable);
  // 64 KiB every 50 ms: the model's 44 MB would take half a minute.
  ::setenv(variable.c_str(), server.base("slow=65536").c_str(), 1);
  EngineOptions o = options();
  o.settings.semantic_enabled = true;
  const auto english = embed::EmbeddingModel::EnglishLeafIr;
  const auto threads_before = thread_ids();
  {
    auto engine = Engine::open(o);
    ASSERT_TRUE(engine) << engine.error().message;
    ASSERT_TRUE((*engine)->start());
    std::vector<indexer::IndexerEvent> seen;
    // Until the download is well inside a file: a part file that has bytes and that seconds of
    // the slow transfer still separate from its end, so the stop surely lands in the middle of
    // it (a small file can finish between the look and the stop).
    const fs::path model_folder = embed::build_model_dir_path(english, o.models_dir);
    std::map<std::string, std::uint64_t> sizes;
    for (auto files : {embed::model_files(english), embed::reranker_files(english)}) {
      for (const embed::ModelFile& file : files) sizes[file.name + ".part"] = file.size;
    }
    ASSERT_TRUE(take_events_until(**engine, seen, [&] {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(model_folder, ec)) {
        const auto size = sizes.find(entry.path().filename().string());
        if (size == sizes.end()) continue;
        const std::uint64_t have = fs::file_size(entry.path(), ec);
        if (!ec && have > 0 && have + 40 * 65536 < size->second) return true;
      }
      return false;
    })) << "no download progress within a minute";
    ASSERT_TRUE((*engine)->model_status().download_running);

    (*engine)->stop();
    EXPECT_EQ(thread_ids(), threads_before) << "a thread of the download is left";
    EXPECT_FALSE(embed::check_embedding_model_files(english, o.models_dir))
        << "stop waited for the whole download";
    for (auto& e : (*engine)->take_events()) seen.push_back(std::move(e));
    for (const auto& e : seen) {
      EXPECT_FALSE(std::holds_alternative<indexer::event::ModelDownloadFailed>(e))
          << std::get<indexer::event::ModelDownloadFailed>(e).message;
    }
    const ModelStatus status = (*engine)->model_status();
    EXPECT_FALSE(status.download_running);
    EXPECT_EQ(status.download_error, std::nullopt);
  }
  EXPECT_EQ(thread_ids(), threads_before);

  // The next start goes on from where the stopped download left its part file.
  ::setenv(variable.c_str(), server.base().c_str(), 1);
  {
    auto engine = Engine::open(o);
    ASSERT_TRUE(engine) << engine.error().message;
    ASSERT_TRUE((*engine)->start());
    std::vector<indexer::IndexerEvent> seen;
    EXPECT_TRUE(take_events_until(**engine, seen, [&] {
      const ModelStatus status = (*engine)->model_status();
      return status.model_files_present && status.reranker_files_present;
    }));
    (*engine)->stop();
  }
  ::unsetenv(variable.c_str());
  bool resumed = false;
  for (const auto& r : server.requests()) resumed |= r.range != "-";
  EXPECT_TRUE(resumed) << "the second start fetched every file from its start";
}

}  // namespace
}  // namespace vorn::engine
