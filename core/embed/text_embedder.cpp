#include "core/embed/text_embedder.h"

#include <algorithm>
#include <cmath>

#include "core/embed/model_inputs.h"
#include "core/embed/vector_blob.h"
#include "core/log/log.h"
#include "core/ort/runtime_folder.h"

namespace vorn::embed {

namespace {

constexpr std::string_view kSentenceEmbedding = "sentence_embedding";
constexpr std::string_view kLastHiddenState = "last_hidden_state";

bool has_name(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The first kVectorDimension values scaled to unit length; a zero row stays zero.
std::vector<float> unit_vector(const float* values) {
  std::vector<float> v(values, values + kVectorDimension);
  double sum = 0;
  for (float x : v) sum += double{x} * x;
  const float length = std::max(static_cast<float>(std::sqrt(sum)), 1e-12f);
  for (float& x : v) x /= length;
  return v;
}

}  // namespace

Result<TextEmbedder> load_embedding_model(EmbeddingModel model,
                                          const std::filesystem::path& model_folder,
                                          unsigned intra_op_threads) {
  ort::init_onnx_runtime();
  auto session = ort::Session::from_file(model_folder / "model.onnx",
                                         detail::model_session_options(intra_op_threads));
  if (!session) return std::unexpected(session.error());
  const bool takes_type_ids = has_name(session->input_names(), "token_type_ids");
  const bool sentence_embedding = has_name(session->output_names(), kSentenceEmbedding);
  auto tokenizer = Tokenizer::from_file(model_folder / "tokenizer.json");
  if (!tokenizer) return std::unexpected(tokenizer.error());
  detail::set_model_truncation_and_padding(*tokenizer, kEmbedMaxTokens);
  if (!sentence_embedding) {
    log::get("vornpdf::embed")
        ->warn(
            "embedding model in {} has no sentence_embedding output; using the hidden state "
            "of the first token",
            model_folder.string());
  }
  return TextEmbedder{std::move(*tokenizer), std::move(*session), model_folder,
                      takes_type_ids,        sentence_embedding,  model};
}

Result<std::vector<std::vector<float>>> embed_texts(TextEmbedder& embedder,
                                                    const std::vector<std::string>& texts,
                                                    bool is_query) {
  std::vector<std::vector<float>> vectors(texts.size());
  if (texts.empty()) return vectors;

  Result<std::vector<Encoding>> encodings;
  if (is_query && embedder.model == EmbeddingModel::EnglishLeafIr) {
    std::vector<std::string> prefixed;
    prefixed.reserve(texts.size());
    for (const std::string& t : texts) prefixed.push_back(std::string(kEnglishQueryPrefix) + t);
    encodings = embedder.tokenizer.encode_batch(prefixed, true);
  } else {
    encodings = embedder.tokenizer.encode_batch(texts, true);
  }
  if (!encodings) return std::unexpected(encodings.error());
  const std::vector<detail::TokenRow> rows = detail::kept_tokens(*encodings);
  const std::int64_t pad_id =
      embedder.tokenizer.padding() ? embedder.tokenizer.padding()->pad_id : 0;

  const std::vector<std::string>& outputs = embedder.session.output_names();
  std::string output_name;
  if (embedder.has_sentence_embedding) {
    output_name = kSentenceEmbedding;
  } else if (has_name(outputs, kLastHiddenState)) {
    output_name = kLastHiddenState;
  } else if (!outputs.empty()) {
    output_name = outputs.front();
  } else {
    return make_error("embedding model has no outputs");
  }

  for (const auto& batch : detail::sorted_batches(rows, kEmbedBatchSize)) {
    const detail::BatchTensors tensors =
        detail::build_batch(rows, batch, pad_id, embedder.takes_token_type_ids);
    const auto inputs = tensors.inputs(embedder.takes_token_type_ids);
    auto result = embedder.session.run(inputs, std::span(&output_name, 1));
    if (!result) return std::unexpected(result.error());
    if (result->empty()) {
      if (embedder.has_sentence_embedding) return make_error("missing sentence_embedding output");
      return make_error("embedding model gave no output");
    }
    const ort::Tensor& out = result->front();
    const std::vector<std::int64_t>& shape = out.shape();
    const std::span<const float> values = out.floats();
    const std::size_t h =
        shape.empty() || shape.back() < 0 ? 0 : static_cast<std::size_t>(shape.back());
    const std::size_t n = batch.size();
    const std::size_t row_stride =
        embedder.has_sentence_embedding ? h : static_cast<std::size_t>(tensors.length) * h;
    if (h < kVectorDimension || values.size() < n * row_stride) {
      return make_error("unexpected embedding output shape " + detail::shape_text(shape));
    }
    for (std::size_t r = 0; r < n; ++r)
      vectors[batch[r]] = unit_vector(values.data() + r * row_stride);
  }
  return vectors;
}

}  // namespace vorn::embed
