#include "core/embed/passage_reranker.h"

#include <algorithm>
#include <cmath>

#include "core/embed/model_inputs.h"
#include "core/embed/safetensors.h"
#include "core/ort/runtime_folder.h"

namespace vorn::embed {

namespace {

constexpr float kLayerNormEpsilon = 1e-5f;
constexpr float kGeluCubic = 0.044715f;
constexpr float kSqrtTwoOverPi = 0.7978846f;

bool has_name(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

float RerankerHead::score(const float* x, std::vector<float>& g) const {
  const std::size_t h = hidden;
  g.resize(h);
  for (std::size_t m = 0; m < h; ++m) {
    const float* w = dense_weight.data() + m * h;
    float y = 0.0f;
    for (std::size_t k = 0; k < h; ++k) y += w[k] * x[k];
    g[m] = 0.5f * y * (1.0f + std::tanh(kSqrtTwoOverPi * (y + kGeluCubic * y * y * y)));
  }
  float mean = 0.0f;
  for (float v : g) mean += v;
  mean /= static_cast<float>(h);
  float variance = 0.0f;
  for (float v : g) variance += (v - mean) * (v - mean);
  variance /= static_cast<float>(h);
  const float inv = 1.0f / std::sqrt(variance + kLayerNormEpsilon);
  float score = output_bias;
  for (std::size_t m = 0; m < h; ++m) {
    const float z = (g[m] - mean) * inv * norm_weight[m] + norm_bias[m];
    score += z * output_weight[m];
  }
  return score;
}

Result<std::optional<RerankerHead>> load_reranker_head(const std::filesystem::path& folder) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(folder / "reranker_head_dense.safetensors", ec)) {
    return std::optional<RerankerHead>();
  }
  auto dense = read_safetensors(folder / "reranker_head_dense.safetensors");
  if (!dense) return std::unexpected(dense.error());
  auto norm = read_safetensors(folder / "reranker_head_norm.safetensors");
  if (!norm) return std::unexpected(norm.error());
  auto out = read_safetensors(folder / "reranker_head_out.safetensors");
  if (!out) return std::unexpected(out.error());

  struct Wanted {
    const TensorMap& map;
    const char* name;
    const char* missing;
  };
  const Wanted wanted[] = {{*dense, "linear.weight", "missing dense linear.weight"},
                           {*norm, "norm.weight", "missing norm.weight"},
                           {*norm, "norm.bias", "missing norm.bias"},
                           {*out, "linear.weight", "missing out linear.weight"},
                           {*out, "linear.bias", "missing out linear.bias"}};
  std::vector<const std::vector<float>*> tensors;
  for (const Wanted& w : wanted) {
    const auto it = w.map.find(w.name);
    if (it == w.map.end()) return make_error(w.missing);
    tensors.push_back(&it->second);
  }
  RerankerHead head;
  head.hidden = tensors[1]->size();
  const std::size_t h = head.hidden;
  if (h == 0 || tensors[2]->size() != h || tensors[3]->size() != h || tensors[0]->size() != h * h ||
      tensors[4]->size() != 1) {
    return make_error("reranker head tensor shape mismatch");
  }
  head.dense_weight = *tensors[0];
  head.norm_weight = *tensors[1];
  head.norm_bias = *tensors[2];
  head.output_weight = *tensors[3];
  head.output_bias = tensors[4]->front();
  return head;
}

Result<PassageReranker> load_reranker_model(const std::filesystem::path& model_folder,
                                            unsigned intra_op_threads, unsigned max_pair_tokens) {
  ort::init_onnx_runtime();
  auto session = ort::Session::from_file(model_folder / "reranker.onnx",
                                         detail::model_session_options(intra_op_threads));
  if (!session) return std::unexpected(session.error());
  const bool takes_type_ids = has_name(session->input_names(), "token_type_ids");
  auto tokenizer = Tokenizer::from_file(model_folder / "reranker_tokenizer.json");
  if (!tokenizer) return std::unexpected(tokenizer.error());
  detail::set_model_truncation_and_padding(*tokenizer, max_pair_tokens);
  auto head = load_reranker_head(model_folder);
  if (!head) return std::unexpected(head.error());
  return PassageReranker{std::move(*tokenizer), std::move(*session), std::move(*head), model_folder,
                         takes_type_ids};
}

Result<std::vector<float>> rerank_passages(PassageReranker& reranker, const std::string& query,
                                           const std::vector<std::string>& passages) {
  std::vector<float> scores(passages.size());
  if (passages.empty()) return scores;
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(passages.size());
  for (const std::string& p : passages) pairs.emplace_back(query, p);
  auto encodings = reranker.tokenizer.encode_pair_batch(pairs, true);
  if (!encodings) return std::unexpected(encodings.error());
  const std::vector<detail::TokenRow> rows = detail::kept_tokens(*encodings);
  const std::int64_t pad_id =
      reranker.tokenizer.padding() ? reranker.tokenizer.padding()->pad_id : 0;
  const std::vector<std::string>& outputs = reranker.session.output_names();
  if (outputs.empty()) return make_error("reranker model has no outputs");

  std::vector<float> scratch;
  for (const auto& batch : detail::sorted_batches(rows, kRerankBatchSize)) {
    const detail::BatchTensors tensors =
        detail::build_batch(rows, batch, pad_id, reranker.takes_token_type_ids);
    const auto inputs = tensors.inputs(reranker.takes_token_type_ids);
    auto result = reranker.session.run(inputs, std::span(outputs.data(), 1));
    if (!result) return std::unexpected(result.error());
    const ort::Tensor& out = result->front();
    const std::vector<std::int64_t>& shape = out.shape();
    const std::span<const float> values = out.floats();
    const std::size_t n = batch.size();
    if (!reranker.head) {
      // One logit per pair: a model with several (a classifier over labels) has no single
      // score to give.
      if (values.size() != n) {
        return make_error("unexpected reranker output shape " + detail::shape_text(shape));
      }
      for (std::size_t r = 0; r < n; ++r) scores[batch[r]] = values[r];
      continue;
    }
    const RerankerHead& head = *reranker.head;
    const std::size_t h = head.hidden;
    const bool shaped = shape.size() == 3 && shape[1] > 0 && shape[2] >= 0 &&
                        static_cast<std::size_t>(shape[2]) == h;
    const std::size_t t = shaped ? static_cast<std::size_t>(shape[1]) : 0;
    if (!shaped || values.size() < n * t * h) {
      return make_error("unexpected reranker hidden shape " + detail::shape_text(shape));
    }
    for (std::size_t r = 0; r < n; ++r) {
      scores[batch[r]] = head.score(values.data() + r * t * h, scratch);
    }
  }
  return scores;
}

}  // namespace vorn::embed
