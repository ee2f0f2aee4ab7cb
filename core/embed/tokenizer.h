#pragma once
// A reader of tokenizer definitions (tokenizer.json) for the embedding and reranking models:
// WordPiece, byte-level BPE and Unigram models with the normalisers, pre-tokenisers, added
// tokens and post-processors they use; truncation and padding as the caller sets them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace vorn::embed {

struct Encoding {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> type_ids;
  std::vector<std::uint32_t> attention_mask;  // 1 for tokens, 0 for padding
};

enum class TruncationStrategy { LongestFirst, OnlyFirst, OnlySecond };
enum class Side { Right, Left };

struct TruncationParams {
  std::size_t max_length = 512;  // special tokens included
  std::size_t stride = 0;        // overflowing tokens are not kept, whatever the stride
  TruncationStrategy strategy = TruncationStrategy::LongestFirst;
  Side direction = Side::Right;  // Right drops the end of a long text
};

struct PaddingParams {
  std::optional<std::size_t> fixed_length;  // none: pad to the batch's longest encoding
  Side direction = Side::Right;
  std::optional<std::size_t> pad_to_multiple_of;
  std::uint32_t pad_id = 0;
  std::uint32_t pad_type_id = 0;
  std::string pad_token = "[PAD]";
};

class Tokenizer {
 public:
  static Result<Tokenizer> from_file(const std::filesystem::path& path);
  static Result<Tokenizer> from_json(std::string_view json);

  Tokenizer(Tokenizer&&) noexcept;
  Tokenizer& operator=(Tokenizer&&) noexcept;
  ~Tokenizer();

  const std::optional<TruncationParams>& truncation() const;
  void set_truncation(std::optional<TruncationParams> params);
  const std::optional<PaddingParams>& padding() const;
  void set_padding(std::optional<PaddingParams> params);

  std::optional<std::uint32_t> token_to_id(std::string_view token) const;

  // Texts of a batch may be encoded on several threads; the results keep the input order.
  Result<std::vector<Encoding>> encode_batch(std::span<const std::string> texts,
                                             bool add_special_tokens) const;
  Result<std::vector<Encoding>> encode_pair_batch(
      std::span<const std::pair<std::string, std::string>> pairs, bool add_special_tokens) const;

  struct Impl;

 private:
  explicit Tokenizer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn::embed
