// The generated meaning model as a mirror serves it: catalogue sizes, padding the loaders ignore,
// and vectors that tell its two concepts apart.
#include "tests/support/model_mirror.h"

#include <gtest/gtest.h>

#include <numeric>

#include "core/embed/text_embedder.h"
#include "tests/core/embed/generated_models.h"

namespace vorn::embed {
namespace {

namespace fs = std::filesystem;

float dot(const std::vector<float>& a, const std::vector<float>& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0f);
}

TEST(ModelMirror, PaddedMeaningModelHasCatalogueSizesLoadsAndSeparatesItsConcepts) {
  (void)testing::generated_models();  // points the runtime library at the resource folder
  const fs::path root = vorn::testing::make_temp_folder("mirror");
  vorn::testing::write_english_model_mirror(root);
  // The mirror has the layout of a models folder, so the catalogue checks apply to it as is.
  EXPECT_TRUE(check_embedding_model_files(EmbeddingModel::EnglishLeafIr, root));
  EXPECT_TRUE(check_reranker_model_files(EmbeddingModel::EnglishLeafIr, root));

  auto embedder = load_embedding_model(
      EmbeddingModel::EnglishLeafIr, build_model_dir_path(EmbeddingModel::EnglishLeafIr, root), 1);
  ASSERT_TRUE(embedder) << embedder.error().message;
  EXPECT_TRUE(embedder->has_sentence_embedding);

  const std::vector<std::string> pages = {
      "VornPdf native photonic sensor\nSupply voltage 2.7 V to 5.5 V",
      "Scanned thermal calibration 2026", "Unrelated words only"};
  auto passages = embed_texts(*embedder, pages, false);
  ASSERT_TRUE(passages) << passages.error().message;
  struct Probe {
    std::string query;
    std::size_t best;
  };
  for (const Probe& probe : {Probe{"light detector", 0}, Probe{"heat measurement adjustment", 1}}) {
    auto query = embed_texts(*embedder, {probe.query}, true);
    ASSERT_TRUE(query) << query.error().message;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (i == probe.best) continue;
      EXPECT_GT(dot(query->front(), (*passages)[probe.best]), dot(query->front(), (*passages)[i]))
          << probe.query << " against " << pages[i];
    }
  }
  // No text is a zero vector, not even one of unknown words.
  EXPECT_GT(dot((*passages)[2], (*passages)[2]), 0.99f);
  fs::remove_all(root);
}

}  // namespace
}  // namespace vorn::embed
