#pragma once
// The stages of a tokenizer definition, built from their JSON objects. Internal to the
// tokenizer; the stages work on plain strings because no caller needs character offsets.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vorn::embed::tok {

// A piece of text on its way to the model. `at_origin` is true while the piece starts at the
// beginning of the text given to the tokenizer (some pre-tokenisers treat that piece alone).
struct Piece {
  std::string text;
  bool at_origin = false;
};

class Normalizer {
 public:
  virtual ~Normalizer() = default;
  virtual Result<void> normalize(std::string& text) const = 0;
};

class PreTokenizer {
 public:
  virtual ~PreTokenizer() = default;
  // Replaces `pieces` by their split (and possibly rewritten) parts.
  virtual Result<void> split(std::vector<Piece>& pieces) const = 0;
};

class Model {
 public:
  virtual ~Model() = default;
  // Appends the ids of one pre-tokenised word.
  virtual Result<void> tokenize(std::string_view word, std::vector<std::uint32_t>& ids) const = 0;
  virtual std::optional<std::uint32_t> token_to_id(std::string_view token) const = 0;
};

// Null JSON gives no stage. Unknown types are errors naming the type.
Result<std::unique_ptr<Normalizer>> make_normalizer(const nlohmann::json& j);
Result<std::unique_ptr<PreTokenizer>> make_pre_tokenizer(const nlohmann::json& j);
Result<std::unique_ptr<Model>> make_model(const nlohmann::json& j);

// An Oniguruma pattern (Ruby syntax, UTF-8), safe to search from several threads.
class Regex {
 public:
  static Result<Regex> compile(std::string_view pattern);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();
  // Byte ranges of the leftmost non-overlapping matches (empty matches are skipped).
  Result<std::vector<std::pair<std::size_t, std::size_t>>> find_all(std::string_view text) const;

 private:
  explicit Regex(void* regex) : regex_(regex) {}
  void* regex_ = nullptr;
};

// Character classes of the BERT-style stages.
bool is_bert_whitespace(char32_t c);
bool is_bert_punctuation(char32_t c);

}  // namespace vorn::embed::tok
