#include "core/worker/model_requests.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorn::worker {
namespace {

// A stand-in model that counts how many of its kind are alive.
struct CountedModel {
  std::shared_ptr<int> alive;
  std::filesystem::path folder;
  explicit CountedModel(std::shared_ptr<int> a, std::filesystem::path f)
      : alive(std::move(a)), folder(std::move(f)) {
    ++*alive;
  }
  CountedModel(CountedModel&& o) noexcept : alive(o.alive), folder(o.folder) { ++*alive; }
  ~CountedModel() { --*alive; }
};

TEST(ModelRequests, EmbedderIsKeptPerFolderAndReleasedBeforeAnotherLoads) {
  std::optional<HeldModel<CountedModel>> slot;
  auto alive = std::make_shared<int>(0);
  int loads = 0;
  int alive_at_load = -1;
  auto load = [&](protocol::EmbeddingModel, const std::filesystem::path& folder,
                  int threads) -> Result<CountedModel> {
    ++loads;
    alive_at_load = *alive;
    EXPECT_GE(threads, 1);
    EXPECT_LE(threads, 4);
    if (folder == "/models/broken") return make_error("model.onnx is missing");
    return CountedModel(alive, folder);
  };
  auto embed = [](CountedModel& m, const std::vector<std::string>& texts,
                  bool) -> Result<std::vector<std::vector<float>>> {
    if (texts.empty()) return make_error("nothing to embed");
    return std::vector<std::vector<float>>(texts.size(),
                                           {static_cast<float>(m.folder.native().size())});
  };
  auto run = [&](std::filesystem::path folder, std::vector<std::string> texts) {
    return handle_embed_request(slot,
                                protocol::request::Embed{protocol::EmbeddingModel::EnglishLeafIr,
                                                         folder, std::move(texts), false},
                                load, embed);
  };

  auto first = run("/models/a", {"x", "y"});
  ASSERT_TRUE(std::holds_alternative<protocol::response::Embedded>(first));
  EXPECT_EQ(std::get<protocol::response::Embedded>(first).vectors.size(), 2u);
  run("/models//a", {"x"});  // the same folder, written differently
  EXPECT_EQ(loads, 1);

  run("/models/b", {"x"});
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(alive_at_load, 0) << "the old embedder must go before the new one loads";

  auto failed = run("/models/broken", {"x"});
  const auto& error = std::get<protocol::response::Error>(failed);
  EXPECT_EQ(error.message, "model.onnx is missing");
  EXPECT_TRUE(error.transient);
  EXPECT_FALSE(error.encrypted);
  EXPECT_FALSE(slot.has_value());
  EXPECT_EQ(*alive, 0);

  run("/models/b", {"x"});
  EXPECT_EQ(loads, 4) << "a failed load leaves nothing held; the next request loads again";
  auto empty = run("/models/b", {});
  EXPECT_TRUE(std::get<protocol::response::Error>(empty).transient);
  EXPECT_TRUE(slot.has_value()) << "a failed run keeps the loaded model";
}

TEST(ModelRequests, RerankerPairLengthFollowsTheModelSet) {
  std::optional<HeldModel<int>> slot;
  std::vector<int> pair_lengths;
  auto load = [&](const std::filesystem::path&, int, int max_pair) -> Result<int> {
    pair_lengths.push_back(max_pair);
    return 7;
  };
  auto rerank = [](int&, const std::string&,
                   const std::vector<std::string>& passages) -> Result<std::vector<float>> {
    return std::vector<float>(passages.size(), 0.5f);
  };
  auto english = handle_rerank_request(
      slot,
      protocol::request::Rerank{protocol::EmbeddingModel::EnglishLeafIr, "/m/en", "q", {"a", "b"}},
      load, rerank);
  EXPECT_EQ(std::get<protocol::response::Reranked>(english).scores.size(), 2u);
  handle_rerank_request(
      slot,
      protocol::request::Rerank{protocol::EmbeddingModel::MultilingualGranite, "/m/multi", "q", {}},
      load, rerank);
  EXPECT_EQ(pair_lengths, (std::vector<int>{384, 256}));
}

TEST(ModelRequests, ThreadsAreTheLogicalProcessorsWithinOneToFour) {
  EXPECT_EQ(model_thread_count(0), 1);
  EXPECT_EQ(model_thread_count(2), 2);
  EXPECT_EQ(model_thread_count(16), 4);
}

}  // namespace
}  // namespace vorn::worker
