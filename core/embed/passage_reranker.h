#pragma once
// Passages scored against a query by a cross-encoder; the English set's encoder is scored by a
// small head computed here from its weight files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/embed/tokenizer.h"
#include "core/error.h"
#include "core/ort/session.h"

namespace vorn::embed {

inline constexpr std::size_t kRerankBatchSize = 16;

// Dense (no bias), tanh-approximated GELU, layer norm, then one output unit; H = hidden size.
struct RerankerHead {
  std::size_t hidden = 0;
  std::vector<float> dense_weight;  // H x H, row m holds output unit m
  std::vector<float> norm_weight;
  std::vector<float> norm_bias;
  std::vector<float> output_weight;
  float output_bias = 0.0f;

  // The score of one first-token hidden state of H values.
  float score(const float* x, std::vector<float>& scratch) const;
};

struct PassageReranker {
  Tokenizer tokenizer;
  ort::Session session;
  std::optional<RerankerHead> head;
  std::filesystem::path model_folder;
  bool takes_token_type_ids = false;
};

// Reads the head weight files of a folder (dense, norm, out) when the dense one is there.
Result<std::optional<RerankerHead>> load_reranker_head(const std::filesystem::path& model_folder);

Result<PassageReranker> load_reranker_model(const std::filesystem::path& model_folder,
                                            unsigned intra_op_threads, unsigned max_pair_tokens);

// One score per passage, in order (higher is better); all or nothing.
Result<std::vector<float>> rerank_passages(PassageReranker& reranker, const std::string& query,
                                           const std::vector<std::string>& passages);

}  // namespace vorn::embed
