#include "core/embed/model_inputs.h"

#include <algorithm>
#include <numeric>

namespace vorn::embed::detail {

ort::SessionOptions model_session_options(unsigned intra_op_threads) {
  ort::SessionOptions options;
  options.intra_op_threads = static_cast<int>(intra_op_threads);
  options.inter_op_threads = 1;
  options.memory_pattern = false;
  return options;
}

void set_model_truncation_and_padding(Tokenizer& tokenizer, std::size_t max_tokens) {
  tokenizer.set_truncation(
      TruncationParams{max_tokens, 0, TruncationStrategy::LongestFirst, Side::Right});
  if (!tokenizer.padding()) tokenizer.set_padding(PaddingParams{});
}

std::vector<TokenRow> kept_tokens(const std::vector<Encoding>& encodings) {
  std::vector<TokenRow> rows(encodings.size());
  for (std::size_t r = 0; r < encodings.size(); ++r) {
    const Encoding& e = encodings[r];
    for (std::size_t i = 0; i < e.ids.size(); ++i) {
      if (e.attention_mask[i] != 1) continue;
      rows[r].ids.push_back(e.ids[i]);
      rows[r].type_ids.push_back(e.type_ids[i]);
    }
  }
  return rows;
}

std::vector<std::vector<std::size_t>> sorted_batches(const std::vector<TokenRow>& rows,
                                                     std::size_t batch_size) {
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return rows[a].ids.size() < rows[b].ids.size();
  });
  std::vector<std::vector<std::size_t>> batches;
  for (std::size_t i = 0; i < order.size(); i += batch_size) {
    batches.emplace_back(
        order.begin() + static_cast<std::ptrdiff_t>(i),
        order.begin() + static_cast<std::ptrdiff_t>(std::min(i + batch_size, order.size())));
  }
  return batches;
}

BatchTensors build_batch(const std::vector<TokenRow>& rows, const std::vector<std::size_t>& batch,
                         std::int64_t pad_id, bool with_type_ids) {
  BatchTensors t;
  t.n = static_cast<std::int64_t>(batch.size());
  std::size_t length = 1;
  for (std::size_t r : batch) length = std::max(length, rows[r].ids.size());
  t.length = static_cast<std::int64_t>(length);
  t.input_ids.assign(batch.size() * length, pad_id);
  t.attention_mask.assign(batch.size() * length, 0);
  if (with_type_ids) t.token_type_ids.assign(batch.size() * length, 0);
  for (std::size_t b = 0; b < batch.size(); ++b) {
    const TokenRow& row = rows[batch[b]];
    std::copy(row.ids.begin(), row.ids.end(),
              t.input_ids.begin() + static_cast<std::ptrdiff_t>(b * length));
    std::fill_n(t.attention_mask.begin() + static_cast<std::ptrdiff_t>(b * length), row.ids.size(),
                1);
    if (with_type_ids) {
      std::copy(row.type_ids.begin(), row.type_ids.end(),
                t.token_type_ids.begin() + static_cast<std::ptrdiff_t>(b * length));
    }
  }
  return t;
}

std::vector<ort::TensorInput> BatchTensors::inputs(bool with_type_ids) const {
  std::vector<ort::TensorInput> in;
  in.push_back(ort::TensorInput::int64s("input_ids", {n, length}, input_ids));
  in.push_back(ort::TensorInput::int64s("attention_mask", {n, length}, attention_mask));
  if (with_type_ids) {
    in.push_back(ort::TensorInput::int64s("token_type_ids", {n, length}, token_type_ids));
  }
  return in;
}

std::string shape_text(const std::vector<std::int64_t>& shape) {
  std::string out = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(shape[i]);
  }
  return out + "]";
}

}  // namespace vorn::embed::detail
