#include "core/embed/passage_reranker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/core/embed/generated_models.h"

namespace vorn::embed {
namespace {

using namespace vorn::embed::testing;
namespace fs = std::filesystem;

PassageReranker load(const fs::path& folder, unsigned max_pair_tokens = 384) {
  auto r = load_reranker_model(folder, 2, max_pair_tokens);
  if (!r) throw std::runtime_error(r.error().message);
  return std::move(*r);
}

std::string load_error(const fs::path& folder) {
  auto r = load_reranker_model(folder, 1, 384);
  return r ? "(loaded)" : r.error().message;
}

// The mean over a pair's tokens of table[id][0] + 1000 x type id: the "rerank_logit" score.
float expected_logit(const Encoding& e) {
  double sum = 0;
  for (std::size_t i = 0; i < e.ids.size(); ++i)
    sum += table_value(e.ids[i], 0) + 1000.0 * e.type_ids[i];
  return static_cast<float>(sum / static_cast<double>(e.ids.size()));
}

// The head of "rerank_head" over its encoder: the first token's state is table[CLS] plus the
// mean of the pair's table rows.
float expected_head_score(const Encoding& e) {
  constexpr std::size_t h = 8;
  std::vector<double> x(h, 0.0);
  for (std::uint32_t id : e.ids) {
    for (std::size_t k = 0; k < h; ++k)
      x[k] += table_value(id, k) / static_cast<double>(e.ids.size());
  }
  for (std::size_t k = 0; k < h; ++k) x[k] += table_value(e.ids[0], k);
  std::vector<double> g(h);
  for (std::size_t m = 0; m < h; ++m) {
    double y = 0;
    for (std::size_t k = 0; k < h; ++k) y += head_value(7, m * h + k) * x[k];
    g[m] = 0.5 * y * (1 + std::tanh(0.7978846 * (y + 0.044715 * y * y * y)));
  }
  double mean = 0;
  for (double v : g) mean += v / h;
  double variance = 0;
  for (double v : g) variance += (v - mean) * (v - mean) / h;
  double score = 0.25;
  for (std::size_t m = 0; m < h; ++m) {
    const double z =
        (g[m] - mean) / std::sqrt(variance + 1e-5) * head_value(3, m) + head_value(5, m);
    score += z * head_value(11, m);
  }
  return static_cast<float>(score);
}

std::vector<std::string> passages(std::size_t n) {
  static const char* vocab[] = {"alpha", "beta", "gamma", "delta", "lazy", "dog", "page", "text"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string p;
    for (std::size_t w = 0; w < (i * 5) % 11 + 1; ++w)
      p += std::string(w ? " " : "") + vocab[(i + w * 3) % 8];
    out.push_back(p);
  }
  return out;
}

TEST(PassageReranker, LogitModelsScoreEachPairWithItsTypeIds) {
  PassageReranker r = load(generated_models() / "rerank_logit");
  EXPECT_TRUE(r.takes_token_type_ids);
  EXPECT_FALSE(r.head);
  EXPECT_TRUE(rerank_passages(r, "quick fox", {}).value().empty());

  const std::string query = "quick brown fox";
  const auto texts = passages(17);  // two runs: 16, then 1
  const auto scores = rerank_passages(r, query, texts);
  ASSERT_TRUE(scores) << scores.error().message;
  const auto encodings = encode_for_model(
      generated_models() / "rerank_logit/reranker_tokenizer.json", 384, texts, &query);
  ASSERT_EQ(scores->size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_NEAR((*scores)[i], expected_logit(encodings[i]), 1e-3f) << texts[i];
  }
}

TEST(PassageReranker, HeadWeightsScoreTheEncodersFirstToken) {
  PassageReranker r = load(generated_models() / "rerank_head");
  ASSERT_TRUE(r.head);
  EXPECT_EQ(r.head->hidden, 8u);
  const std::string query = "lazy dog";
  const auto texts = passages(5);
  const auto scores = rerank_passages(r, query, texts);
  ASSERT_TRUE(scores) << scores.error().message;
  const auto encodings = encode_for_model(
      generated_models() / "rerank_head/reranker_tokenizer.json", 384, texts, &query);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_NEAR((*scores)[i], expected_head_score(encodings[i]), 1e-4f) << texts[i];
  }
}

TEST(PassageReranker, OutputsOfTheWrongShapeAreErrors) {
  PassageReranker two = load(generated_models() / "rerank_two_logits");
  auto r = rerank_passages(two, "fox", {"dog"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unexpected reranker output shape [1, 2]");

  PassageReranker flat = load(generated_models() / "rerank_flat_with_head");
  r = rerank_passages(flat, "fox", {"dog"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unexpected reranker hidden shape [1, 1]");
  // Still usable: the next call fails the same way rather than crashing.
  EXPECT_FALSE(rerank_passages(flat, "fox", {"dog"}));
}

TEST(PassageReranker, BrokenHeadFilesFailTheLoad) {
  EXPECT_EQ(load_error(generated_models() / "rerank_bad_head"),
            "reranker head tensor shape mismatch");

  const fs::path folder = vorn::testing::make_temp_folder("rerank-head");
  for (const auto& entry : fs::directory_iterator(generated_models() / "rerank_head")) {
    fs::copy(entry.path(), folder / entry.path().filename());
  }
  // An output file without its bias.
  const std::string header = R"({"linear.weight":{"dtype":"F32","data_offsets":[0,32]}})";
  std::string bytes(8, '\0');
  const std::uint64_t n = header.size();
  std::memcpy(bytes.data(), &n, 8);
  vorn::testing::write_file(folder / "reranker_head_out.safetensors",
                            bytes + header + std::string(32, '\0'));
  EXPECT_EQ(load_error(folder), "missing out linear.bias");

  fs::remove(folder / "reranker_head_norm.safetensors");
  EXPECT_EQ(load_error(folder),
            (folder / "reranker_head_norm.safetensors").string() + ": No such file or directory");

  // Without the dense file there is no head; a directory of that name does not count.
  fs::remove(folder / "reranker_head_dense.safetensors");
  fs::create_directory(folder / "reranker_head_dense.safetensors");
  EXPECT_FALSE(load(folder).head);
}

}  // namespace
}  // namespace vorn::embed
