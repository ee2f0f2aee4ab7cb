#pragma once
// What the embedder and the reranker share: session options, padding defaults, token lists
// sorted into padded batches, and shape texts for their errors.
#include <cstdint>
#include <string>
#include <vector>

#include "core/embed/tokenizer.h"
#include "core/ort/session.h"

namespace vorn::embed::detail {

ort::SessionOptions model_session_options(unsigned intra_op_threads);

// Sets truncation at `max_tokens` (longest first, cut on the right) and, unless the definition
// brings its own, padding to the batch's longest encoding with pad id 0.
void set_model_truncation_and_padding(Tokenizer& tokenizer, std::size_t max_tokens);

// The tokens of one encoding that the attention mask keeps.
struct TokenRow {
  std::vector<std::int64_t> ids;
  std::vector<std::int64_t> type_ids;
};
std::vector<TokenRow> kept_tokens(const std::vector<Encoding>& encodings);

// The rows sorted by token count (fewest first) and cut into batches of up to `batch_size`;
// each batch lists row indices.
std::vector<std::vector<std::size_t>> sorted_batches(const std::vector<TokenRow>& rows,
                                                     std::size_t batch_size);

// The n x L tensors of one batch; "token_type_ids" only when asked for.
struct BatchTensors {
  std::int64_t n = 0;
  std::int64_t length = 0;
  std::vector<std::int64_t> input_ids;
  std::vector<std::int64_t> attention_mask;
  std::vector<std::int64_t> token_type_ids;

  std::vector<ort::TensorInput> inputs(bool with_type_ids) const;
};
BatchTensors build_batch(const std::vector<TokenRow>& rows, const std::vector<std::size_t>& batch,
                         std::int64_t pad_id, bool with_type_ids);

// "[2, 7, 256]".
std::string shape_text(const std::vector<std::int64_t>& shape);

}  // namespace vorn::embed::detail
