// Embedding and reranking through a real worker process serving with the product's handlers.
#include <gtest/gtest.h>

#include "core/protocol/messages.h"
#include "core/worker_pool/client.h"
#include "tests/core/embed/generated_models.h"

namespace vorn::embed {
namespace {

using namespace vorn::embed::testing;
using namespace std::chrono_literals;
namespace w = vorn::worker;
namespace p = vorn::protocol;

class ModelWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    generated_models();  // also points the worker at the runtime's resource folder
    setenv("VORN_TEST_WORKER_PRODUCT", "1", 1);
    auto handle = w::spawn_worker_process(VORN_TEST_WORKER_PATH, std::nullopt, nullptr);
    ASSERT_TRUE(handle) << handle.error().message;
    worker_ = std::move(*handle);
  }

  p::WorkerResponse call(const p::WorkerRequest& request) {
    auto body = p::encode_worker_request(request);
    if (!body) throw std::runtime_error(body.error().message);
    auto response = w::call_worker(worker_, *body, 60s);
    if (!response) throw std::runtime_error(response.error().message);
    return std::move(*response);
  }

  w::WorkerHandle worker_;
};

TEST_F(ModelWorker, EmbedsTextsWithTheModelOfTheNamedFolder) {
  const std::vector<std::string> texts{"alpha beta", "the quick brown fox jumps", "dog"};
  const auto encodings =
      encode_for_model(generated_models() / "embed_sentence/tokenizer.json", 384, texts);
  for (int round = 0; round < 2; ++round) {  // the second request reuses the loaded model
    const auto response =
        call(p::request::Embed{p::EmbeddingModel::MultilingualGranite,
                               generated_models() / "embed_sentence", texts, false});
    const auto* embedded = std::get_if<p::response::Embedded>(&response);
    ASSERT_TRUE(embedded);
    ASSERT_EQ(embedded->vectors.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      expect_near(embedded->vectors[i], expected_sentence_vector(encodings[i]));
    }
  }
  const auto failed = call(p::request::Embed{p::EmbeddingModel::EnglishLeafIr,
                                             generated_models() / "embed_hidden256", texts, false});
  const auto* error = std::get_if<p::response::Error>(&failed);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->transient);
  EXPECT_EQ(error->message, "unexpected embedding output shape [3, 7, 256]");
}

TEST_F(ModelWorker, ReranksPassagesWithThePairLengthOfTheModelSet) {
  // A passage longer than both pair lengths: the English set reads 384 tokens, the
  // multilingual one 256, and the mean over the kept tokens tells them apart.
  std::string long_passage = "lazy";
  for (int i = 0; i < 500; ++i) long_passage += i % 2 ? " dog" : " page";
  const std::vector<std::string> passages{"lazy dog", long_passage, "fox"};
  const std::string query = "fox";
  const std::filesystem::path english_folder =
      vorn::testing::make_temp_folder("rerank-english") / "model";
  std::filesystem::copy(generated_models() / "rerank_logit", english_folder);

  struct Case {
    p::EmbeddingModel model;
    std::filesystem::path folder;
    std::size_t max_pair_tokens;
  };
  for (const Case& c :
       {Case{p::EmbeddingModel::MultilingualGranite, generated_models() / "rerank_logit", 256},
        Case{p::EmbeddingModel::EnglishLeafIr, english_folder, 384}}) {
    const auto response = call(p::request::Rerank{c.model, c.folder, query, passages});
    const auto* reranked = std::get_if<p::response::Reranked>(&response);
    ASSERT_TRUE(reranked);
    ASSERT_EQ(reranked->scores.size(), passages.size());
    const auto encodings =
        encode_for_model(c.folder / "reranker_tokenizer.json", c.max_pair_tokens, passages, &query);
    EXPECT_EQ(encodings[1].ids.size(), c.max_pair_tokens);
    for (std::size_t i = 0; i < passages.size(); ++i) {
      double sum = 0;
      for (std::size_t t = 0; t < encodings[i].ids.size(); ++t) {
        sum += table_value(encodings[i].ids[t], 0) + 1000.0 * encodings[i].type_ids[t];
      }
      // float sums over a few hundred tokens near 1000
      EXPECT_NEAR(reranked->scores[i], sum / encodings[i].ids.size(), 1e-2) << c.max_pair_tokens;
    }
  }
}

TEST_F(ModelWorker, AMissingRerankerIsATransientError) {
  const auto missing = call(p::request::Rerank{
      p::EmbeddingModel::EnglishLeafIr, generated_models() / "no-such-model", "fox", {"dog"}});
  const auto* error = std::get_if<p::response::Error>(&missing);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->transient);
  EXPECT_FALSE(error->encrypted);
}

}  // namespace
}  // namespace vorn::embed
