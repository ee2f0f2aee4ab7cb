// The embedding pass with the real download, the real worker and a real model: the generated
// meaning model served by a loopback mirror.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "core/db/vectors.h"
#include "core/embed/model_catalogue.h"
#include "core/indexer/embed_pass.h"
#include "core/indexer/index_files.h"
#include "core/indexer/real_text_services.h"
#include "core/platform/path_key.h"
#include "core/worker_pool/pool.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/model_mirror.h"

namespace vorn::indexer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::IndexerTest;

constexpr auto kEnglish = embed::EmbeddingModel::EnglishLeafIr;

class EmbedDownloadTest : public IndexerTest {
 protected:
  void SetUp() override {
    ::setenv("VORNPDF_RESOURCE_DIR", VORN_RESOURCE_DIR, 1);
    ::setenv("VORNPDF_OCR_GPU", "0", 1);
    IndexerTest::SetUp();
    settings_->change([](config::AppSettings& s) { s.semantic_enabled = true; });
  }
  void TearDown() override {
    ::unsetenv(std::string(embed::kModelMirrorVariable).c_str());
    IndexerTest::TearDown();
  }

  // Three pages in two files, indexed through the real worker; the last page is too short for
  // a chunk and is stored as embedded without one.
  void index_pages() {
    testing::write_pdf(docs_ / "a.pdf",
                       {"photonic sensor for light", "thermal calibration of the heat source"});
    testing::write_pdf(docs_ / "b.pdf", {"two words"});
    std::vector<ScannedFile> files;
    for (const char* name : {"a.pdf", "b.pdf"}) {
      const fs::path p = docs_ / name;
      files.push_back(ScannedFile{platform::make_path_key(p), 1, fs::file_size(p), 0});
    }
    ASSERT_TRUE(index_pdf_files(*handle_, files));
    // A page of little text waits for OCR first; here it counts as read.
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch("DELETE FROM ocr_queue"));
  }

  void point_mirror_at(const std::string& base) {
    ::setenv(std::string(embed::kModelMirrorVariable).c_str(), base.c_str(), 1);
  }

  // Waits (bounded) for the download task to end.
  void wait_for_download() {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (handle_->download_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(handle_->download_running()) << "the download did not end";
  }

  std::optional<embed::EmbeddingModel> failed_download() { return handle_->download_failed_for(); }

  // A mirror that answers every request 404, while the pinned https address meets a closed
  // proxy: an attempt shows at once and fails quickly.
  vorn::testing::LoopbackServer& serve_failing_mirror() {
    const fs::path mirror = tree_.path() / "mirror";
    fs::create_directories(mirror);
    failing_mirror_.emplace(mirror, tree_.path() / "requests.log");
    point_mirror_at(failing_mirror_->base("status=404"));
    return *failing_mirror_;
  }

 private:
  std::optional<vorn::testing::LoopbackServer> failing_mirror_;

 protected:
  std::size_t catalogue_file_count() {
    return embed::model_files(kEnglish).size() + embed::reranker_files(kEnglish).size();
  }
};

TEST_F(EmbedDownloadTest, TheModelIsDownloadedOnceAndEveryPageGetsItsVectors) {
  const fs::path mirror = tree_.path() / "mirror";
  vorn::testing::write_english_model_mirror(mirror);
  vorn::testing::LoopbackServer server(mirror, tree_.path() / "requests.log");
  point_mirror_at(server.base());
  auto& handle = start();
  handle.set_models_dir(tree_.path() / "models");
  index_pages();
  const std::int64_t pages = query("SELECT COUNT(*) FROM pages_meta");
  ASSERT_EQ(pages, 3);

  // The pass runs again and again, as the run loop would, while the download is under way.
  handle.set_pending(Pass::Embed, true);
  int asked_while_downloading = 0;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    const bool downloading = handle.download_running();
    (void)embed_pending_pages(handle);
    if (downloading) ++asked_while_downloading;
    if (!handle.download_running() && query("SELECT COUNT(*) FROM page_embeddings") == pages) {
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(asked_while_downloading, 2);
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"), pages);
  EXPECT_EQ(text_of("SELECT DISTINCT model FROM page_embeddings"), "mdbr-leaf-ir-q8");
  EXPECT_EQ(query("SELECT COUNT(*) FROM chunk_vectors"), 2);
  EXPECT_EQ(failed_download(), std::nullopt);
  EXPECT_TRUE(embed::check_reranker_model_files(kEnglish, handle.models_dir()));

  // Every file of the model and its reranker set was asked for exactly once.
  const auto requests = server.requests();
  EXPECT_EQ(requests.size(), catalogue_file_count());
  for (auto files : {embed::model_files(kEnglish), embed::reranker_files(kEnglish)}) {
    for (const auto& file : files) {
      const std::string path = "/-/mdbr-leaf-ir-q8/" + file.name;
      EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                              [&](const auto& r) { return r.path == path; }),
                1)
          << path;
    }
  }
  const auto events = drain_events();
  EXPECT_GE(count_of<event::EmbeddingStatusChanged>(events), 1u);
  EXPECT_EQ(count_of<event::ModelDownloadFailed>(events), 0u);
  // Progress rises to the bytes of every file of the model.
  std::uint64_t all_bytes = 0;
  for (auto files : {embed::model_files(kEnglish), embed::reranker_files(kEnglish)}) {
    for (const auto& file : files) all_bytes += file.size;
  }
  std::uint64_t last_done = 0;
  for (const auto& e : events) {
    if (const auto* p = std::get_if<event::ModelDownloadProgress>(&e)) {
      EXPECT_GE(p->done, last_done);
      EXPECT_EQ(p->total, all_bytes);
      last_done = p->done;
    }
  }
  EXPECT_EQ(last_done, all_bytes);
}

TEST_F(EmbedDownloadTest, AFailedDownloadIsNotRestartedUntilTheEmbeddingStateIsReset) {
  auto& server = serve_failing_mirror();
  auto& handle = start();
  handle.set_models_dir(tree_.path() / "models");
  index_pages();

  handle.set_pending(Pass::Embed, true);
  EXPECT_FALSE(embed_pending_pages(handle));
  wait_for_download();
  EXPECT_EQ(failed_download(), kEnglish);
  EXPECT_EQ(count_of<event::ModelDownloadFailed>(drain_events()), 1u);
  const std::size_t asked = server.requests().size();
  EXPECT_GE(asked, 1u);

  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(embed_pending_pages(handle));
    EXPECT_FALSE(handle.download_running());
  }
  EXPECT_EQ(server.requests().size(), asked);
  EXPECT_TRUE(handle.is_pending(Pass::Embed));  // the pages still wait for a model

  reset_embedding_state(handle);
  EXPECT_EQ(failed_download(), std::nullopt);
  EXPECT_FALSE(embed_pending_pages(handle));
  wait_for_download();
  EXPECT_GT(server.requests().size(), asked);
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"), 0);
}

TEST_F(EmbedDownloadTest, QuittingWhileAFailedBatchIsIsolatedStoresAndCountsNothing) {
  auto& handle = start();
  // The mirror's layout is that of a models folder: the model is in place without a download.
  handle.set_models_dir(tree_.path() / "models");
  vorn::testing::write_english_model_mirror(handle.models_dir());
  index_pages();

  // The whole batch fails as a crashed worker would; then the real worker embeds the first page
  // alone, and the application quits while the second one is on its way.
  const WorkerCall real_worker = handle.background_worker();
  int calls = 0;
  bool alone_embedded = false;
  handle.set_background_worker(
      [&](const protocol::WorkerRequest& r) -> Result<protocol::WorkerResponse> {
        ++calls;
        if (calls == 1) return make_error("worker exited");
        if (calls == 2) {
          auto answer = real_worker(r);
          alone_embedded = answer && std::holds_alternative<protocol::response::Embedded>(*answer);
          return answer;
        }
        if (calls == 3) {
          signal_indexer_shutdown(handle);
          worker::shut_down_worker_pool(*pool_);
        }
        return real_worker(r);
      });
  handle.set_pending(Pass::Embed, true);
  EXPECT_FALSE(embed_pending_pages(handle));
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(alone_embedded);
  EXPECT_EQ(query("SELECT COUNT(*) FROM page_embeddings"), 0);
  EXPECT_FALSE(handle.has_page_failures());
  EXPECT_EQ(handle.failure_streak(), 0u);
  EXPECT_EQ(handle.embed_cursor(), 0u);
  EXPECT_TRUE(handle.is_pending(Pass::Embed));
}

// The first-run setup's answer lands while a pass is under way, between its reading of the
// settings and its choice to download: the language detection in between (of a file whose
// language is not known yet) gives the answer before it returns. The pass goes by what it read;
// only a later pass follows the answer.
class SetupAnsweredDuringAPass : public EmbedDownloadTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(SetupAnsweredDuringAPass, OnlyTheNextPassFollowsTheAnswer) {
  const bool meaning_on = GetParam();
  settings_->change([](config::AppSettings& s) { s.first_run_completed = false; });
  auto& server = serve_failing_mirror();
  auto& handle = start();
  handle.set_models_dir(tree_.path() / "models");
  handle.set_downloads_wait_for_setup(true);
  index_pages();
  {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch("UPDATE files SET english = NULL"));
  }
  auto services = std::make_shared<db::TextServices>(make_text_services());
  int detections = 0;
  services->detect_english_text = [&, real = services->detect_english_text](std::string_view t) {
    if (detections++ == 0) {
      config::AppSettings answered = settings_->copy();
      answered.first_run_completed = true;
      answered.semantic_enabled = meaning_on;
      update_indexer_config(handle, std::move(answered));
    }
    return real(t);
  };
  handle.set_text_services(services);

  handle.set_pending(Pass::Embed, true);
  EXPECT_FALSE(embed_pending_pages(handle));
  EXPECT_GE(detections, 1);
  wait_for_download();
  EXPECT_TRUE(server.requests().empty()) << server.requests().front().path;
  EXPECT_EQ(failed_download(), std::nullopt);

  EXPECT_FALSE(embed_pending_pages(handle));
  wait_for_download();
  EXPECT_EQ(!server.requests().empty(), meaning_on);
  EXPECT_EQ(failed_download(), meaning_on ? std::optional(kEnglish) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Answers, SetupAnsweredDuringAPass, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "MeaningOn" : "MeaningOff");
                         });

}  // namespace
}  // namespace vorn::indexer
