#include "core/embed/text_embedder.h"

#include <gtest/gtest.h>

#include "tests/core/embed/generated_models.h"

namespace vorn::embed {
namespace {

using namespace vorn::embed::testing;
namespace fs = std::filesystem;

TextEmbedder load(const std::string& name, EmbeddingModel model = EmbeddingModel::EnglishLeafIr) {
  auto e = load_embedding_model(model, generated_models() / name, 2);
  if (!e) throw std::runtime_error(e.error().message);
  return std::move(*e);
}

std::vector<std::vector<float>> embed(TextEmbedder& e, const std::vector<std::string>& texts,
                                      bool is_query = false) {
  auto r = embed_texts(e, texts, is_query);
  if (!r) throw std::runtime_error(r.error().message);
  return std::move(*r);
}

// n words from the model's vocabulary; a shorter text is a prefix of a longer one.
std::string words(std::size_t n) {
  static const char* vocab[] = {"alpha", "beta", "gamma", "delta", "quick", "brown", "fox"};
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::string(i ? " " : "") + vocab[(i * 3) % 7];
  return out;
}

TEST(TextEmbedder, LoadRecordsTheModelsInputsAndOutputs) {
  const TextEmbedder with = load("embed_sentence");
  EXPECT_TRUE(with.takes_token_type_ids);
  EXPECT_TRUE(with.has_sentence_embedding);
  EXPECT_EQ(with.model_folder, generated_models() / "embed_sentence");
  const TextEmbedder without = load("embed_hidden768", EmbeddingModel::MultilingualGranite);
  EXPECT_FALSE(without.takes_token_type_ids);
  EXPECT_FALSE(without.has_sentence_embedding);
  EXPECT_EQ(without.model, EmbeddingModel::MultilingualGranite);

  auto missing = load_embedding_model(EmbeddingModel::EnglishLeafIr, "/nonexistent/model", 1);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().message.empty());
}

TEST(TextEmbedder, BatchesOfSortedTextsGiveEachTextItsOwnVector) {
  TextEmbedder e = load("embed_sentence");
  EXPECT_TRUE(embed(e, {}).empty());
  // 17 texts of different lengths run as two padded batches.
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 17; ++i) texts.push_back(words((i * 7) % 17 + 1));
  const auto vectors = embed(e, texts);
  const auto encodings =
      encode_for_model(generated_models() / "embed_sentence/tokenizer.json", 384, texts);
  ASSERT_EQ(vectors.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    expect_near(vectors[i], expected_sentence_vector(encodings[i]));
  }
}

TEST(TextEmbedder, LongTextsAreCutTo384TokensFromTheirStart) {
  TextEmbedder e = load("embed_sentence");
  // 382 words and the two special tokens fill the 384 tokens.
  const std::string long_text = words(600);
  const std::string head = words(382);
  const auto vectors = embed(e, {long_text, head, words(381)});
  expect_near(vectors[0], vectors[1]);
  EXPECT_NE(vectors[1], vectors[2]);
}

TEST(TextEmbedder, EnglishQueriesCarryTheInstructionPrefix) {
  TextEmbedder english = load("embed_sentence", EmbeddingModel::EnglishLeafIr);
  TextEmbedder multilingual = load("embed_sentence", EmbeddingModel::MultilingualGranite);
  const std::string q = "quick brown fox";
  const auto query = embed(english, {q}, true);
  expect_near(query[0], embed(english, {std::string(kEnglishQueryPrefix) + q})[0]);
  EXPECT_NE(query[0], embed(english, {q})[0]);
  expect_near(embed(multilingual, {q}, true)[0], embed(multilingual, {q})[0]);
}

TEST(TextEmbedder, HiddenStateOutputsGiveTheFirstTokensUnitVector) {
  TextEmbedder e = load("embed_hidden768");
  std::vector<double> cls(768);
  for (std::size_t h = 0; h < 768; ++h) cls[h] = table_value(2, h);  // [CLS]
  const auto vectors = embed(e, {"alpha", "quick brown fox"});
  expect_near(vectors[0], normalized_first_384(cls));
  expect_near(vectors[1], normalized_first_384(cls));
}

TEST(TextEmbedder, ShortOrZeroOutputsAreReportedOrKeptAsZero) {
  TextEmbedder narrow = load("embed_hidden256");
  auto r = embed_texts(narrow, {"alpha beta"}, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "unexpected embedding output shape [1, 4, 256]");
  // The embedder stays usable after a failed call.
  EXPECT_FALSE(embed_texts(narrow, {"alpha"}, false));

  TextEmbedder zero = load("embed_zero");
  EXPECT_EQ(embed(zero, {"alpha beta"})[0], std::vector<float>(384, 0.0f));
}

}  // namespace
}  // namespace vorn::embed
