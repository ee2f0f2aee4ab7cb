#pragma once
// Texts turned into unit-length vectors of 384 floats by the chosen meaning model, on ONNX
// Runtime inside a worker process.
#include <filesystem>
#include <string>
#include <vector>

#include "core/embed/model_catalogue.h"
#include "core/embed/tokenizer.h"
#include "core/error.h"
#include "core/ort/session.h"

namespace vorn::embed {

// The longest encoded text, special tokens included, and the largest batch of one model run.
inline constexpr std::size_t kEmbedMaxTokens = 384;
inline constexpr std::size_t kEmbedBatchSize = 16;
// Queries of the English model are asked with this instruction in front.
inline constexpr std::string_view kEnglishQueryPrefix =
    "Represent this sentence for searching relevant passages: ";

struct TextEmbedder {
  Tokenizer tokenizer;
  ort::Session session;
  std::filesystem::path model_folder;
  bool takes_token_type_ids = false;
  bool has_sentence_embedding = false;
  EmbeddingModel model = EmbeddingModel::EnglishLeafIr;
};

// Loads "model.onnx" and "tokenizer.json" from the model folder.
Result<TextEmbedder> load_embedding_model(EmbeddingModel model,
                                          const std::filesystem::path& model_folder,
                                          unsigned intra_op_threads);

// One vector per text, in order; all or nothing.
Result<std::vector<std::vector<float>>> embed_texts(TextEmbedder& embedder,
                                                    const std::vector<std::string>& texts,
                                                    bool is_query);

}  // namespace vorn::embed
