// The indexer handle: settings updates, rescan requests and the wake-up signal.
#include "core/indexer/handle.h"

#include <gtest/gtest.h>

#include <thread>

#include "indexer_fixture.h"

namespace vorn::indexer::testing {
namespace {

class HandleTest : public IndexerTest {
 protected:
  config::AppSettings with_roots(std::vector<fs::path> roots) {
    config::AppSettings s;
    s.roots = std::move(roots);
    return s;
  }
};

TEST_F(HandleTest, OnlyAChangedFolderListRequestsARescan) {
  struct Case {
    std::vector<fs::path> before, after;
    bool changed;
  } cases[] = {
      {{"/a", "/b"}, {"/a", "/b"}, false},
      {{"/a"}, {"/a/"}, false},
      {{"/a/b"}, {"/a//b"}, false},
      {{"/a"}, {"/A"}, true},
      {{"/a", "/b"}, {"/b", "/a"}, true},
      {{"/a"}, {}, true},
      {{}, {}, false},
      {{"/a"}, {"/a", "/b"}, true},
  };
  auto& handle = start(false);
  for (const auto& c : cases) {
    settings_->change([&](config::AppSettings& s) { s.roots = c.before; });
    handle.take_rescan_request();
    handle.wake().try_take();
    handle.set_pending(Pass::Ocr, false);
    handle.set_pending(Pass::FileInfo, false);
    for (int i = 0; i < 5; ++i) handle.count_systemic_failure();
    update_indexer_config(handle, with_roots(c.after));
    EXPECT_EQ(handle.rescan_requested(), c.changed) << ::testing::PrintToString(c.after);
    EXPECT_TRUE(handle.wake().try_take());
    EXPECT_TRUE(handle.is_pending(Pass::Ocr));
    EXPECT_EQ(handle.is_pending(Pass::FileInfo), c.changed);
    EXPECT_EQ(handle.failure_streak(), 0u);
    EXPECT_EQ(settings_->read()->roots, c.after);
  }
}

TEST_F(HandleTest, SeveralRescanRequestsBeforeTheLoopWakesCollapseIntoOneWakeUp) {
  auto& handle = start(false);
  handle.count_page_failure(7);
  request_rescan(handle);
  request_rescan(handle);
  EXPECT_TRUE(handle.wake().wait(std::chrono::milliseconds(0)));
  EXPECT_FALSE(handle.wake().wait(std::chrono::milliseconds(1)));
  EXPECT_TRUE(handle.rescan_requested());
  EXPECT_FALSE(handle.has_page_failures());
}

TEST_F(HandleTest, ASignalWhileNobodyWaitsIsKeptForTheNextWait) {
  auto& handle = start(false);
  std::thread signaller([&] { handle.wake().notify(); });
  signaller.join();
  EXPECT_TRUE(handle.wake().wait(std::nullopt));
}

TEST_F(HandleTest, ResettingEmbeddingStateForgetsAFailedDownload) {
  auto& handle = start(false);
  handle.set_download_failed_for(embed::EmbeddingModel::EnglishLeafIr);
  handle.set_pending(Pass::Embed, false);
  reset_embedding_state(handle);
  EXPECT_EQ(handle.download_failed_for(), std::nullopt);
  EXPECT_TRUE(handle.is_pending(Pass::Embed));
  EXPECT_FALSE(handle.rescan_requested());
}

TEST_F(HandleTest, TheStoredModelIsReadOnlyWhenTheDatabaseIsFree) {
  {
    auto writer = db_->lock();
    ASSERT_TRUE(writer.conn().exec_batch(
        "PRAGMA foreign_keys = OFF; INSERT INTO page_embeddings(page_rowid, model) VALUES (1, "
        "'mdbr-leaf-ir-q8'); PRAGMA foreign_keys = ON;"));
  }
  EXPECT_EQ(start(false).embedding_model(), embed::EmbeddingModel::EnglishLeafIr);
  auto writer = db_->lock();
  EXPECT_EQ(create_indexer_handle(db_, nullptr, channel_.sender, settings_, {})->embedding_model(),
            std::nullopt);
}

TEST_F(HandleTest, OnlyAnExactStoredIdNamesTheIndexModel) {
  const struct {
    const char* stored;
    std::optional<embed::EmbeddingModel> model;
  } cases[] = {
      {"mdbr-leaf-ir-q8", embed::EmbeddingModel::EnglishLeafIr},
      {"granite-97m-multilingual-r2-q8", embed::EmbeddingModel::MultilingualGranite},
      {"mdbr-leaf-ir-q8 ", std::nullopt},
  };
  for (const auto& c : cases) {
    {
      auto writer = db_->lock();
      ASSERT_TRUE(writer.conn().exec_batch(
          std::string("PRAGMA foreign_keys = OFF; DELETE FROM page_embeddings; INSERT INTO "
                      "page_embeddings(page_rowid, model) VALUES (1, '") +
          c.stored + "'); PRAGMA foreign_keys = ON;"));
    }
    EXPECT_EQ(
        create_indexer_handle(db_, nullptr, channel_.sender, settings_, {})->embedding_model(),
        c.model)
        << c.stored;
  }
}

TEST(EventChannel, EventsAfterTheReceiverIsGoneAreDropped) {
  auto [sender, receiver] = make_event_channel();
  sender.send(event::ScanStarted{});
  ASSERT_TRUE(receiver.try_receive());
  { EventReceiver gone = std::move(receiver); }
  sender.send(event::ScanFinished{});  // no crash, no growth
}

}  // namespace
}  // namespace vorn::indexer::testing
