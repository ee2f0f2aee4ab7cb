#include "core/indexer/background.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/db/layout.h"
#include "core/db/vectors.h"
#include "core/embed/model_catalogue.h"
#include "core/indexer/embed_pass.h"
#include "core/indexer/file_info.h"
#include "core/indexer/index_files.h"
#include "core/indexer/layout_step.h"
#include "core/pdf/engine.h"
#include "core/platform/path_key.h"
#include "core/worker_pool/pool.h"
#include "tests/core/indexer/indexer_fixture.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::IndexerTest;
using testing::ManualClock;

// A page image of `text` (the text PDF rendered at 150 dpi) as the only content of a PDF, the
// way a scanner writes it.
std::string make_scanned_pdf(const std::string& text) {
  auto engine = pdf::Engine::create();
  if (!engine) return {};
  auto doc = (*engine)->open_memory(std::make_shared<const std::string>(testing::make_pdf({text})));
  if (!doc) return {};
  auto page = doc->load_page(0);
  if (!page) return {};
  const int w = 1275, h = 1650;
  auto bitmap = page->render(w, h);
  if (!bitmap) return {};
  std::string gray(static_cast<std::size_t>(w) * h, '\0');
  for (std::size_t i = 0; i < gray.size(); ++i) gray[i] = static_cast<char>(bitmap->rgba[4 * i]);
  const std::string content = "q 612 0 0 792 0 0 cm /Im1 Do Q";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
      "/XObject << /Im1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
          std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
          std::to_string(gray.size()) + " >>\nstream\n" + gray + "\nendstream"};
  return vorn::testing::assemble_pdf(objects);
}

class BackgroundTest : public IndexerTest {
 protected:
  void SetUp() override {
    ::setenv("VORNPDF_RESOURCE_DIR", VORN_RESOURCE_DIR, 1);
    ::setenv("VORNPDF_OCR_GPU", "0", 1);
    IndexerTest::SetUp();
  }

  // Indexes the given PDFs through the real worker.
  void index(const std::vector<fs::path>& paths) {
    std::vector<ScannedFile> files;
    for (const auto& p : paths) {
      files.push_back(ScannedFile{platform::make_path_key(p), 1, fs::file_size(p), 0});
    }
    ASSERT_TRUE(index_pdf_files(*handle_, files));
  }

  // One scanned page reading "Quarterly report", indexed and waiting for OCR.
  void index_scanned_report() {
    const fs::path scanned = docs_ / "scan.pdf";
    testing::write_file(scanned, make_scanned_pdf("Quarterly report"));
    index({scanned});
  }

  // The page's OCR is stored: out of the queue, with its word boxes and its words.
  void expect_scanned_report_stored() {
    EXPECT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 0);
    EXPECT_EQ(query("SELECT COUNT(*) FROM pages_meta WHERE source = 'ocr' AND ocr_boxes_blob IS "
                    "NOT NULL"),
              1);
    const std::string body = text_of("SELECT lower(body) FROM pages_fts");
    EXPECT_NE(body.find("report"), std::string::npos) << body;
  }

  // A scanned page and a page of text, indexed, without their file information: work for every
  // background pass. The number of OCR queue entries.
  std::int64_t index_work_for_every_pass() {
    const fs::path scanned = docs_ / "scan.pdf";
    testing::write_file(scanned, make_scanned_pdf("Quarterly report"));
    const fs::path text = docs_ / "text.pdf";
    testing::write_pdf(text, {"alpha beta gamma delta epsilon"});
    index({scanned, text});
    exec("UPDATE files SET info_read = 0");
    return query("SELECT COUNT(*) FROM ocr_queue");
  }

  void quit() { signal_indexer_shutdown(*handle_), worker::shut_down_worker_pool(*pool_); }

  // Every file of the English model and its reranker set, of their catalogue sizes.
  static void place_model_files(const fs::path& models_dir) {
    const auto model = embed::EmbeddingModel::EnglishLeafIr;
    for (auto set : {embed::model_files(model), embed::reranker_files(model)}) {
      for (const auto& f : set) {
        const fs::path p = embed::build_model_dir_path(model, models_dir) / f.name;
        fs::create_directories(p.parent_path());
        std::ofstream(p).close();
        fs::resize_file(p, f.size);
      }
    }
  }

  void exec(const std::string& sql) {
    auto writer = db_->lock();
    auto r = writer.conn().exec_batch(sql);
    if (!r) ADD_FAILURE() << sql << ": " << r.error().message;
  }
};

TEST_F(BackgroundTest, FileInformationIsReadInBatchesUntilNoneIsLeft) {
  auto& handle = start();
  std::vector<fs::path> paths;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(docs_ / ("f" + std::to_string(i) + ".pdf"));
    testing::write_pdf(paths.back(), {"page " + std::to_string(i)});
  }
  index(paths);
  exec("UPDATE files SET info_read = 0");
  handle.set_pending(Pass::FileInfo, true);
  EXPECT_TRUE(read_pending_file_info(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE info_read = 0"), 0);
  EXPECT_TRUE(handle.is_pending(Pass::FileInfo));
  EXPECT_FALSE(read_pending_file_info(handle));
  EXPECT_FALSE(handle.is_pending(Pass::FileInfo));
  EXPECT_FALSE(read_pending_file_info(handle));  // the flag is down: not even a look
}

TEST_F(BackgroundTest, QuittingInTheMiddleOfEachPassLeavesNothingMarkedDoneOrFailed) {
  auto& handle = start();
  const auto queued = index_work_for_every_pass();
  ASSERT_GE(queued, 1);
  quit();

  handle.set_pending(Pass::FileInfo, true);
  EXPECT_FALSE(read_pending_file_info(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE info_read <> 0"), 0);

  handle.set_pending(Pass::Ocr, true);
  EXPECT_FALSE(run_background_step(handle, BackgroundWorkKind::Ocr));
  EXPECT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), queued);
  EXPECT_EQ(query("SELECT COALESCE(SUM(attempts), 0) FROM ocr_queue"), 0);
  EXPECT_TRUE(handle.is_pending(Pass::Ocr));

  handle.set_pending(Pass::Layout, true);
  const auto todo = query("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0");
  (void)run_layout_step(handle);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"), todo);

  // Model files in place, so the pass gets as far as the worker request.
  handle.set_models_dir(tree_.path() / "models");
  place_model_files(handle.models_dir());
  handle.set_pending(Pass::Embed, true);
  EXPECT_FALSE(embed_pending_pages(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"), 0);
  EXPECT_EQ(handle.failure_streak(), 0u);
  EXPECT_FALSE(handle.has_page_failures());
  EXPECT_EQ(handle.embed_cursor(), 0u);
}

// A worker program that cannot be started is no failure of the pages: nothing is marked done or
// failed, each pass waits (its flag lowered, so the loop does not try again at once) and the run
// loop is asked for a retry.
TEST_F(BackgroundTest, AWorkerThatCannotStartLeavesEveryPassWaitingForARetry) {
  auto& handle = start();
  const auto queued = index_work_for_every_pass();
  ASSERT_GE(queued, 1);
  const auto todo = query("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0");
  handle.set_models_dir(tree_.path() / "models");
  place_model_files(handle.models_dir());
  handle.set_background_worker([](const protocol::WorkerRequest&) {
    return Result<protocol::WorkerResponse>(
        make_error(std::string(worker::kSpawnFailed) + "Permission denied"));
  });

  handle.mark_all_pending();
  EXPECT_FALSE(read_pending_file_info(handle));
  EXPECT_FALSE(run_background_step(handle, BackgroundWorkKind::Ocr));
  (void)run_layout_step(handle);  // without the layout model it does not get to the worker
  EXPECT_FALSE(embed_pending_pages(handle));
  for (Pass pass : {Pass::FileInfo, Pass::Ocr, Pass::Embed}) {
    EXPECT_FALSE(handle.is_pending(pass)) << static_cast<int>(pass);
  }
  EXPECT_TRUE(handle.take_worker_unstartable());
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE info_read <> 0"), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), queued);
  EXPECT_EQ(query("SELECT COALESCE(SUM(attempts), 0) FROM ocr_queue"), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"), todo);
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"), 0);
  EXPECT_EQ(handle.failure_streak(), 0u);
  EXPECT_FALSE(handle.has_page_failures());
}

TEST_F(BackgroundTest, OcrAnswerOfAScannedPageStoresItsTextAndWordBoxes) {
  auto& handle = start();
  index_scanned_report();
  ASSERT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 1);
  drain_events();
  std::vector<protocol::WorkerRequest> asked;
  handle.set_background_worker([&](const protocol::WorkerRequest& r)
                                   -> Result<protocol::WorkerResponse> {
    asked.push_back(r);
    protocol::OcrWordBox a{"Quarterly", {0.1f, 0.1f, 0.3f, 0.12f}};
    protocol::OcrWordBox b{"report", {0.32f, 0.1f, 0.45f, 0.12f}};
    return protocol::response::OcrDone{{protocol::OcrPageOutput{1, "Quarterly report", {a, b}}}};
  });
  handle.set_pending(Pass::Ocr, true);
  ASSERT_TRUE(run_background_step(handle, BackgroundWorkKind::Ocr));
  ASSERT_EQ(asked.size(), 1u);
  const auto& request = std::get<protocol::request::Ocr>(asked[0]);
  EXPECT_EQ(request.pages, std::vector<std::uint32_t>{1});
  EXPECT_EQ(request.dpi, 200.0f);
  expect_scanned_report_stored();
  const auto events = drain_events();
  EXPECT_EQ(count_of<event::OcrProgress>(events), 2u);
  EXPECT_EQ(count_of<event::IndexChanged>(events), 1u);
  EXPECT_TRUE(handle.is_pending(Pass::Layout));
  EXPECT_TRUE(handle.is_pending(Pass::Embed));
  // Nothing more queued: the step has no work and lowers its flag.
  EXPECT_FALSE(run_background_step(handle, BackgroundWorkKind::Ocr));
  EXPECT_FALSE(handle.is_pending(Pass::Ocr));
}

// A page whose OCR ends unfinished, for whatever reason and however often, is never stored as an
// empty page of an indexed file: it is retried while it may succeed, then given up and counted as
// not read, the file partly read with the reason in its error text.
TEST_F(BackgroundTest, APageWhoseOcrNeverFinishesIsCountedAsNotRead) {
  struct Case {
    const char* what;
    std::function<Result<protocol::WorkerResponse>()> answer;
    int attempts;  // steps until the page is given up
    const char* reason;
  };
  const Case cases[] = {
      {"the answer leaves the page out", [] { return protocol::response::OcrDone{}; }, 3,
       "did not read the page"},
      {"the worker is killed or times out",
       []() -> Result<protocol::WorkerResponse> {
         return make_error("worker timed out after 45s; killed");
       },
       3, "timed out"},
      {"a transient error",
       []() -> Result<protocol::WorkerResponse> {
         return protocol::response::Error{"OCR unavailable: no engine", false, true};
       },
       3, "OCR unavailable"},
      {"the document is at fault",
       []() -> Result<protocol::WorkerResponse> {
         return protocol::response::Error{"Failed to load PDF for OCR: bad xref", false, false};
       },
       1, "Failed to load PDF"},
      {"an answer of another kind", [] { return protocol::response::Outline{}; }, 1,
       "something else"},
  };
  auto& handle = start();
  const auto real_worker = handle.background_worker();
  for (const Case& c : cases) {
    exec("DELETE FROM files");
    handle.set_background_worker(real_worker);
    index_scanned_report();
    ASSERT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 1) << c.what;
    handle.set_background_worker(
        [&](const protocol::WorkerRequest&) -> Result<protocol::WorkerResponse> {
          return c.answer();
        });
    for (int attempt = 1; attempt <= c.attempts; ++attempt) {
      handle.set_pending(Pass::Ocr, true);
      ASSERT_TRUE(run_background_step(handle, BackgroundWorkKind::Ocr)) << c.what;
      EXPECT_EQ(text_of("SELECT status FROM files"), "partial_ocr") << c.what;
    }
    // Given up: no more attempts, and still counted as a page not read.
    handle.set_pending(Pass::Ocr, true);
    EXPECT_FALSE(run_background_step(handle, BackgroundWorkKind::Ocr)) << c.what;
    EXPECT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 1) << c.what;
    EXPECT_EQ(query("SELECT scanned_pages FROM files"), 1) << c.what;
    const std::string error = text_of("SELECT error_msg FROM files");
    EXPECT_TRUE(error.starts_with("OCR could not read page 1: ")) << c.what << ": " << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(handle.is_pending(Pass::Layout)) << c.what;
  }
}

TEST_F(BackgroundTest, TheWorkerReadsAScannedPageAndItsTextAndWordBoxesAreStored) {
  auto& handle = start();
  index_scanned_report();
  ASSERT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 1);
  handle.set_pending(Pass::Ocr, true);
  ASSERT_TRUE(run_background_step(handle, BackgroundWorkKind::Ocr));
  expect_scanned_report_stored();
}

TEST_F(BackgroundTest, ATransientOcrFailureIsCountedAndThePageGivenUpAfterThreeAttempts) {
  auto& handle = start();
  index_scanned_report();
  ASSERT_EQ(query("SELECT COUNT(*) FROM ocr_queue"), 1);
  // The worker of this build answers OCR with a transient error (no engine), or reads the page;
  // either way one unit is done.
  int rounds = 0;
  for (;;) {
    handle.set_pending(Pass::Ocr, true);
    handle.set_pending(Pass::Layout, false);
    if (!run_background_step(handle, BackgroundWorkKind::Ocr)) break;
    ++rounds;
    ASSERT_LE(rounds, 3);
    if (rounds < 3 && query("SELECT COUNT(*) FROM ocr_queue") > 0) {
      EXPECT_EQ(query("SELECT attempts FROM ocr_queue"), rounds);
      EXPECT_FALSE(handle.is_pending(Pass::Layout));
    }
  }
  // Read, or given up and counted as not read.
  if (query("SELECT COUNT(*) FROM ocr_queue") > 0) {
    EXPECT_EQ(query("SELECT attempts FROM ocr_queue"), 3);
    EXPECT_EQ(text_of("SELECT status FROM files"), "partial_ocr");
  }
  EXPECT_GE(rounds, 1);
}

TEST_F(BackgroundTest, TheRotationKeepsAKindForItsSliceAndRecyclesOnAChangeOfKind) {
  auto& handle = start(false);
  auto clock = std::make_shared<ManualClock>();
  handle.set_clock(clock);
  int recycled = 0;
  handle.set_background_recycler([&] { ++recycled; });
  settings_->change([](config::AppSettings& s) { s.semantic_enabled = false; });  // no embedding
  // No work of any kind: each step once, the turn unchanged.
  handle.set_pending(Pass::Ocr, true);
  handle.set_pending(Pass::Layout, true);
  BackgroundTurn turn{clock->now(), BackgroundWorkKind::Ocr};
  const auto started = turn.started_at;
  EXPECT_EQ(run_background_pass(handle, turn), std::nullopt);
  EXPECT_EQ(turn.started_at, started);
  EXPECT_EQ(recycled, 0);
  EXPECT_FALSE(handle.is_pending(Pass::Ocr));

  // Queued OCR work on a file: OCR keeps the worker inside its slice, and after 95 s a new
  // slice of the same kind begins without a recycle.
  const fs::path scanned = docs_ / "scan.pdf";
  testing::write_file(scanned, make_scanned_pdf("Quarterly report"));
  {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch(
        "INSERT INTO files(id, path_key, display_path, file_name, mtime_secs, size_bytes, "
        "status) VALUES (7, '" +
        platform::make_path_key(scanned).key + "', '" + scanned.string() +
        "', 'scan.pdf', 1, 1, 'partial_ocr');"
        "INSERT INTO ocr_queue(file_id, page_num) VALUES (7, 1), (7, 2), (7, 3), (7, 4), "
        "(7, 5), (7, 6), (7, 7), (7, 8), (7, 9);"));
  }
  handle.set_background_worker(
      [](const protocol::WorkerRequest&) -> Result<protocol::WorkerResponse> {
        return protocol::response::Error{"not readable", false, false};
      });
  handle.set_pending(Pass::Ocr, true);
  clock->advance(10s);
  EXPECT_EQ(run_background_pass(handle, turn), BackgroundWorkKind::Ocr);
  EXPECT_EQ(turn.started_at, started);
  clock->advance(85s);
  EXPECT_EQ(run_background_pass(handle, turn), BackgroundWorkKind::Ocr);
  EXPECT_EQ(turn.started_at, clock->now());
  EXPECT_EQ(recycled, 0);

  // Layout is the only other kind: a turn with an expired slice moves on to it and recycles.
  turn = BackgroundTurn{clock->now() - 100s, BackgroundWorkKind::Layout};
  EXPECT_EQ(run_background_pass(handle, turn), BackgroundWorkKind::Ocr);
  EXPECT_EQ(turn.kind, BackgroundWorkKind::Ocr);
  EXPECT_EQ(turn.started_at, clock->now());
  EXPECT_EQ(recycled, 1);
}

// An embedder standing in for the worker's model: one vector per text, or a failure for any
// request that holds a text containing "poison".
Result<protocol::WorkerResponse> fake_embed(const protocol::WorkerRequest& r, int& requests) {
  ++requests;
  const auto* embed = std::get_if<protocol::request::Embed>(&r);
  if (embed == nullptr) return protocol::response::Error{"unexpected", false, false};
  protocol::response::Embedded out;
  for (const auto& t : embed->texts) {
    if (t.find("poison") != std::string::npos) {
      return protocol::response::Error{"model failed on this text", false, false};
    }
    std::vector<float> v(384, 0.0f);
    v[t.size() % 384] = 1.0f;
    out.vectors.push_back(std::move(v));
  }
  return out;
}

TEST_F(BackgroundTest, EmbeddingStoresVectorsForEveryPageAndReportsCoverage) {
  auto& handle = start();
  handle.set_models_dir(tree_.path() / "models");
  place_model_files(handle.models_dir());
  std::vector<fs::path> paths;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(docs_ / ("e" + std::to_string(i) + ".pdf"));
    testing::write_pdf(paths.back(), {"first page words of file " + std::to_string(i),
                                      "second page of file " + std::to_string(i), "two words"});
  }
  index(paths);
  exec("DELETE FROM ocr_queue");  // short test pages count as scanned; they are done
  int requests = 0;
  handle.set_background_worker(
      [&](const protocol::WorkerRequest& r) { return fake_embed(r, requests); });
  drain_events();
  handle.set_pending(Pass::Embed, true);
  ASSERT_TRUE(embed_pending_pages(handle));
  EXPECT_EQ(requests, 1);
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"),
            query("SELECT COUNT(*) FROM pages_meta"));
  EXPECT_EQ(text_of("SELECT DISTINCT model FROM page_embeddings"), "mdbr-leaf-ir-q8");
  // Pages of two words have no chunk; the others one chunk each.
  EXPECT_EQ(query("SELECT COUNT(*) FROM chunk_vectors"), 6);
  EXPECT_EQ(query("SELECT MIN(length(vec)) FROM chunk_vectors"), 388);
  EXPECT_EQ(handle.embedding_model(), embed::EmbeddingModel::EnglishLeafIr);
  auto events = drain_events();
  EXPECT_EQ(count_of<event::EmbeddingStatusChanged>(events), 1u);

  EXPECT_FALSE(embed_pending_pages(handle));  // nothing left: coverage reported
  events = drain_events();
  ASSERT_EQ(count_of<event::EmbeddingProgress>(events), 1u);
  for (const auto& e : events) {
    if (const auto* p = std::get_if<event::EmbeddingProgress>(&e)) {
      EXPECT_EQ(p->embedded, 9u);
      EXPECT_EQ(p->total, 9u);
    }
  }
  EXPECT_FALSE(handle.is_pending(Pass::Embed));
}

TEST_F(BackgroundTest, APageThatFailsToEmbedIsIsolatedRetiredAndNeverStopsTheRest) {
  auto& handle = start();
  handle.set_models_dir(tree_.path() / "models");
  place_model_files(handle.models_dir());
  const fs::path good = docs_ / "good.pdf";
  const fs::path bad = docs_ / "bad.pdf";
  testing::write_pdf(good, {"alpha beta gamma delta", "epsilon zeta eta theta"});
  testing::write_pdf(bad, {"poison words on this page"});
  index({good, bad});
  exec("DELETE FROM ocr_queue");
  WorkerCall real_worker = handle.background_worker();
  int requests = 0;
  handle.set_background_worker(
      [&](const protocol::WorkerRequest& r) { return fake_embed(r, requests); });
  handle.set_pending(Pass::Embed, true);
  ASSERT_TRUE(embed_pending_pages(handle));  // batch fails, the good pages embed alone
  EXPECT_EQ(requests, 4);
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"), 2);
  EXPECT_EQ(handle.failure_streak(), 0u);
  const auto bad_rowid = query(
      "SELECT m.rowid FROM pages_meta m JOIN files f ON f.id = m.file_id WHERE f.file_name = "
      "'bad.pdf'");
  EXPECT_EQ(handle.page_failures(bad_rowid), 1u);

  // The bad page alone, again and again: counted, retired at three, and embedding stays on.
  for (int i = 0; i < 4; ++i) {
    handle.set_pending(Pass::Embed, true);
    (void)embed_pending_pages(handle);
  }
  EXPECT_EQ(handle.page_failures(bad_rowid), 3u);
  EXPECT_EQ(handle.failure_streak(), 0u);
  const int before = requests;
  handle.set_pending(Pass::Embed, true);
  EXPECT_FALSE(embed_pending_pages(handle));
  EXPECT_EQ(requests, before);  // a retired page is not asked for again

  // A new page is embedded as usual.
  const fs::path later = docs_ / "later.pdf";
  testing::write_pdf(later, {"new words for the index"});
  const WorkerCall fake = handle.background_worker();
  handle.set_background_worker(real_worker);
  index({later});
  handle.set_background_worker(fake);
  exec("DELETE FROM ocr_queue");
  handle.set_pending(Pass::Embed, true);
  EXPECT_TRUE(embed_pending_pages(handle));
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"), 3);
}

TEST_F(BackgroundTest, AWorkerThatFailsEveryRequestSwitchesEmbeddingOffAfterThreeBatches) {
  auto& handle = start();
  handle.set_models_dir(tree_.path() / "models");
  place_model_files(handle.models_dir());
  testing::write_pdf(docs_ / "a.pdf", {"one two three four", "five six seven eight"});
  index({docs_ / "a.pdf"});
  exec("DELETE FROM ocr_queue");
  int requests = 0;
  handle.set_background_worker(
      [&](const protocol::WorkerRequest&) -> Result<protocol::WorkerResponse> {
        ++requests;
        return std::unexpected(Error{"worker crashed"});
      });
  for (std::uint32_t streak = 1; streak <= 3; ++streak) {
    handle.set_pending(Pass::Embed, true);
    EXPECT_FALSE(embed_pending_pages(handle));
    EXPECT_EQ(handle.failure_streak(), streak);
    EXPECT_EQ(handle.embed_cursor(), 0u);
  }
  EXPECT_FALSE(handle.is_pending(Pass::Embed));
  const int before = requests;
  handle.set_pending(Pass::Embed, true);
  EXPECT_FALSE(embed_pending_pages(handle));
  EXPECT_EQ(requests, before);
  EXPECT_FALSE(handle.is_pending(Pass::Embed));
  reset_embedding_state(handle);
  EXPECT_EQ(handle.failure_streak(), 0u);
}

TEST_F(BackgroundTest, MissingModelFilesWithAFailedDownloadStartNoNewDownload) {
  auto& handle = start(false);
  handle.set_models_dir(tree_.path() / "models");
  handle.set_download_failed_for(embed::EmbeddingModel::EnglishLeafIr);
  handle.set_pending(Pass::Embed, true);
  EXPECT_FALSE(embed_pending_pages(handle));
  EXPECT_FALSE(handle.download_running());
  EXPECT_TRUE(handle.is_pending(Pass::Embed));
}

// A resource folder whose models hold a layout model file (the worker is stood in for by the
// test, so the file's content does not matter).
class LayoutStepTest : public BackgroundTest {
 protected:
  void SetUp() override {
    BackgroundTest::SetUp();
    resources_ = tree_.path() / "resources";
    fs::create_directories(resources_ / "models");
    testing::write_file(resources_ / "models" / "pp-doclayout-s.onnx", "model");
    ::setenv("VORNPDF_RESOURCE_DIR", resources_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("VORNPDF_RESOURCE_DIR", VORN_RESOURCE_DIR, 1);
    BackgroundTest::TearDown();
  }
  // Eight text pages in one file, all waiting for layout.
  void index_pages() {
    std::vector<std::string> pages;
    for (int i = 1; i <= 8; ++i) pages.push_back("page number " + std::to_string(i) + " text");
    testing::write_pdf(docs_ / "f.pdf", pages);
    index({docs_ / "f.pdf"});
    exec("DELETE FROM ocr_queue");
  }
  std::int64_t waiting() { return query("SELECT COUNT(*) FROM pages_meta WHERE layout_done = 0"); }
  fs::path resources_;
};

TEST_F(LayoutStepTest, FiguresOfABatchOfSixPagesAreStoredAndTheRestReported) {
  auto& handle = start();
  index_pages();
  ASSERT_EQ(waiting(), 8);
  std::vector<protocol::request::DetectFigures> asked;
  handle.set_background_worker(
      [&](const protocol::WorkerRequest& r) -> Result<protocol::WorkerResponse> {
        asked.push_back(std::get<protocol::request::DetectFigures>(r));
        protocol::PageFigures page{asked.back().pages.front().page_num, {}};
        page.boxes.push_back(protocol::FigureBox{"table", {0.1f, 0.1f, 0.9f, 0.5f}, 0.9f, "cells"});
        return protocol::response::Figures{{page}};
      });
  drain_events();
  handle.set_pending(Pass::Layout, true);
  ASSERT_TRUE(run_layout_step(handle));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].pages.size(), 6u);
  EXPECT_TRUE(asked[0].pages[0].native_text);
  EXPECT_EQ(waiting(), 2);
  EXPECT_EQ(query("SELECT COUNT(*) FROM figures"), 1);
  const auto events = drain_events();
  EXPECT_EQ(count_of<event::IndexChanged>(events), 1u);
  ASSERT_EQ(count_of<event::LayoutPending>(events), 1u);
  for (const auto& e : events) {
    if (const auto* p = std::get_if<event::LayoutPending>(&e)) {
      EXPECT_EQ(p->pages, 2u);
    }
  }
  EXPECT_TRUE(handle.is_pending(Pass::Layout));
}

TEST_F(LayoutStepTest, OffMissingFailedAndQuitting) {
  auto& handle = start();
  index_pages();
  int calls = 0;
  handle.set_background_worker(
      [&](const protocol::WorkerRequest&) -> Result<protocol::WorkerResponse> {
        ++calls;
        return std::unexpected(Error{"worker timed out"});
      });
  // OCR switched off: no layout work, the flag untouched.
  settings_->change([](config::AppSettings& s) { s.ocr_enabled = false; });
  handle.set_pending(Pass::Layout, true);
  EXPECT_FALSE(run_layout_step(handle));
  EXPECT_TRUE(handle.is_pending(Pass::Layout));
  settings_->change([](config::AppSettings& s) { s.ocr_enabled = true; });
  // The model missing: no work, the flag stays up.
  fs::remove(resources_ / "models" / "pp-doclayout-s.onnx");
  EXPECT_FALSE(run_layout_step(handle));
  EXPECT_TRUE(handle.is_pending(Pass::Layout));
  testing::write_file(resources_ / "models" / "pp-doclayout-s.onnx", "model");
  // A failed request: tried once, the pages marked done.
  EXPECT_TRUE(run_layout_step(handle));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(waiting(), 2);
  // Quitting: nothing is marked.
  quit();
  handle.set_background_worker(
      [](const protocol::WorkerRequest&) -> Result<protocol::WorkerResponse> {
        return std::unexpected(Error{std::string(worker::kPoolShuttingDown)});
      });
  handle.set_pending(Pass::Layout, true);
  EXPECT_FALSE(run_layout_step(handle));
  EXPECT_EQ(waiting(), 2);
}

TEST_F(BackgroundTest, TheDrainRunsEveryPassUntilNothingIsLeft) {
  auto& handle = start();
  handle.set_models_dir(tree_.path() / "models");
  place_model_files(handle.models_dir());
  testing::write_pdf(docs_ / "a.pdf", {"alpha beta gamma delta", "epsilon zeta eta theta"});
  testing::write_pdf(docs_ / "b.pdf", {"iota kappa lambda mu"});
  index({docs_ / "a.pdf", docs_ / "b.pdf"});
  exec("DELETE FROM ocr_queue; UPDATE files SET info_read = 0");
  int requests = 0;
  const WorkerCall real_worker = handle.background_worker();
  handle.set_background_worker([&](const protocol::WorkerRequest& r) {
    if (std::holds_alternative<protocol::request::ReadInfo>(r)) return real_worker(r);
    return fake_embed(r, requests);
  });
  const auto totals = run_background_passes_to_completion(handle);
  EXPECT_EQ(totals.file_info.units, 1u);
  EXPECT_EQ(totals.embeddings.units, 1u);
  EXPECT_EQ(totals.ocr.units, 0u);
  EXPECT_EQ(query("SELECT COUNT(*) FROM files WHERE info_read = 0"), 0);
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"), 3);
}

}  // namespace
}  // namespace vorn::indexer
