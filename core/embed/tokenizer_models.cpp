// The subword models of tokenizer definitions: WordPiece, BPE and Unigram.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

#include "core/embed/tokenizer_parts.h"
#include "core/unicode/unicode.h"

namespace vorn::embed::tok {

using nlohmann::json;

namespace {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Vocab = std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>>;

std::optional<std::uint32_t> find_id(const Vocab& vocab, std::string_view token) {
  const auto it = vocab.find(token);
  if (it == vocab.end()) return std::nullopt;
  return it->second;
}

Vocab vocab_from_object(const json& j) {
  Vocab vocab;
  vocab.reserve(j.size());
  for (const auto& [token, id] : j.items()) vocab.emplace(token, id.get<std::uint32_t>());
  return vocab;
}

std::optional<std::string> optional_string(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

// The byte tokens of models with byte fall-back, such as "<0x0A>".
std::string byte_token(unsigned char b) { return fmt::format("<0x{:02X}>", b); }

std::size_t utf8_length_at(std::string_view s, std::size_t at) {
  std::size_t next = at;
  unicode::decode_utf8(s, next);
  return next - at;
}

// ---- WordPiece ---------------------------------------------------------------------------

class WordPiece final : public Model {
 public:
  explicit WordPiece(const json& j)
      : vocab_(vocab_from_object(j.at("vocab"))),
        unk_token_(optional_string(j, "unk_token").value_or("[UNK]")),
        prefix_(optional_string(j, "continuing_subword_prefix").value_or("##")),
        max_chars_(j.value("max_input_chars_per_word", std::size_t{100})) {}

  Result<void> tokenize(std::string_view word, std::vector<std::uint32_t>& ids) const override {
    // Greedy longest match from the left; a word with any piece missing becomes one unknown.
    std::vector<std::uint32_t> pieces;
    bool known = unicode::count_code_points(word) <= max_chars_;
    std::string candidate;
    for (std::size_t start = 0; known && start < word.size();) {
      std::optional<std::uint32_t> id;
      std::size_t end = word.size();
      while (end > start) {
        candidate.assign(start > 0 ? prefix_ : std::string());
        candidate.append(word.substr(start, end - start));
        if ((id = find_id(vocab_, candidate))) break;
        do --end;
        while (end > start && (static_cast<unsigned char>(word[end]) & 0xC0) == 0x80);
      }
      if (!id) {
        known = false;
        break;
      }
      pieces.push_back(*id);
      start = end;
    }
    if (known) {
      ids.insert(ids.end(), pieces.begin(), pieces.end());
      return {};
    }
    const auto unk = find_id(vocab_, unk_token_);
    if (!unk)
      return make_error("WordPiece: the unknown token " + unk_token_ + " is not in the vocabulary");
    ids.push_back(*unk);
    return {};
  }

  std::optional<std::uint32_t> token_to_id(std::string_view token) const override {
    return find_id(vocab_, token);
  }

 private:
  Vocab vocab_;
  std::string unk_token_;
  std::string prefix_;
  std::size_t max_chars_;
};

// ---- BPE ---------------------------------------------------------------------------------

struct PairHash {
  std::size_t operator()(std::uint64_t v) const { return std::hash<std::uint64_t>{}(v); }
};

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) { return (std::uint64_t{a} << 32) | b; }

class Bpe final : public Model {
 public:
  static Result<std::unique_ptr<Model>> create(const json& j) {
    auto m = std::unique_ptr<Bpe>(new Bpe());
    m->vocab_ = vocab_from_object(j.at("vocab"));
    m->unk_token_ = optional_string(j, "unk_token");
    m->prefix_ = optional_string(j, "continuing_subword_prefix").value_or("");
    m->suffix_ = optional_string(j, "end_of_word_suffix").value_or("");
    m->fuse_unk_ = j.value("fuse_unk", false);
    m->byte_fallback_ = j.value("byte_fallback", false);
    m->ignore_merges_ = j.value("ignore_merges", false);
    std::uint32_t rank = 0;
    for (const json& merge : j.at("merges")) {
      std::string a;
      std::string b;
      if (merge.is_string()) {
        const std::string text = merge.get<std::string>();
        const std::size_t space = text.find(' ');
        if (space == std::string::npos) return make_error("BPE merge without a space: " + text);
        a = text.substr(0, space);
        b = text.substr(space + 1);
      } else {
        a = merge.at(0).get<std::string>();
        b = merge.at(1).get<std::string>();
      }
      const auto a_id = find_id(m->vocab_, a);
      const auto b_id = find_id(m->vocab_, b);
      std::string joined = a;
      joined += !m->prefix_.empty() && b.starts_with(m->prefix_) ? b.substr(m->prefix_.size()) : b;
      const auto new_id = find_id(m->vocab_, joined);
      if (!a_id || !b_id || !new_id) {
        return make_error("BPE merge of tokens outside the vocabulary: " + a + " " + b);
      }
      m->merges_.emplace(pair_key(*a_id, *b_id), Merge{rank++, *new_id});
    }
    return std::unique_ptr<Model>(std::move(m));
  }

  Result<void> tokenize(std::string_view word, std::vector<std::uint32_t>& ids) const override {
    if (word.empty()) return {};
    if (ignore_merges_) {
      if (auto id = find_id(vocab_, word)) {
        ids.push_back(*id);
        return {};
      }
    }
    std::vector<std::uint32_t> symbols;
    std::optional<std::uint32_t> pending_unk;
    const std::optional<std::uint32_t> unk_id =
        unk_token_ ? find_id(vocab_, *unk_token_) : std::nullopt;
    if (unk_token_ && !unk_id) {
      return make_error("BPE: the unknown token " + *unk_token_ + " is not in the vocabulary");
    }
    std::string s;
    for (std::size_t at = 0; at < word.size();) {
      const std::size_t len = utf8_length_at(word, at);
      s.assign(at > 0 ? prefix_ : std::string());
      s.append(word.substr(at, len));
      at += len;
      if (at == word.size()) s += suffix_;
      if (auto id = find_id(vocab_, s)) {
        if (pending_unk) symbols.push_back(*std::exchange(pending_unk, std::nullopt));
        symbols.push_back(*id);
        continue;
      }
      if (byte_fallback_) {
        std::vector<std::uint32_t> bytes;
        for (unsigned char b : s) {
          auto id = find_id(vocab_, byte_token(b));
          if (!id) break;
          bytes.push_back(*id);
        }
        if (bytes.size() == s.size()) {
          if (pending_unk) symbols.push_back(*std::exchange(pending_unk, std::nullopt));
          symbols.insert(symbols.end(), bytes.begin(), bytes.end());
          continue;
        }
      }
      if (!unk_id) continue;  // without an unknown token, unknown characters are dropped
      if (pending_unk && !fuse_unk_) symbols.push_back(*pending_unk);
      pending_unk = unk_id;
    }
    if (pending_unk) symbols.push_back(*pending_unk);
    merge_all(symbols);
    ids.insert(ids.end(), symbols.begin(), symbols.end());
    return {};
  }

  std::optional<std::uint32_t> token_to_id(std::string_view token) const override {
    return find_id(vocab_, token);
  }

 private:
  struct Merge {
    std::uint32_t rank;
    std::uint32_t new_id;
  };

  Bpe() = default;

  // Applies the merges, always the lowest-ranked pair first and the leftmost among equals,
  // over a linked list of symbols so that long words stay O(n log n).
  void merge_all(std::vector<std::uint32_t>& symbols) const {
    const std::size_t n = symbols.size();
    if (n < 2) return;
    std::vector<std::ptrdiff_t> prev(n);
    std::vector<std::ptrdiff_t> next(n);
    std::vector<bool> alive(n, true);
    for (std::size_t i = 0; i < n; ++i) {
      prev[i] = static_cast<std::ptrdiff_t>(i) - 1;
      next[i] = i + 1 < n ? static_cast<std::ptrdiff_t>(i + 1) : -1;
    }
    struct Candidate {
      std::uint32_t rank;
      std::size_t pos;
      std::uint32_t new_id;
      bool operator>(const Candidate& o) const {
        return rank != o.rank ? rank > o.rank : pos > o.pos;
      }
    };
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
    auto push = [&](std::size_t pos) {
      if (next[pos] < 0) return;
      const auto it = merges_.find(pair_key(symbols[pos], symbols[next[pos]]));
      if (it != merges_.end()) queue.push({it->second.rank, pos, it->second.new_id});
    };
    for (std::size_t i = 0; i + 1 < n; ++i) push(i);
    while (!queue.empty()) {
      const Candidate top = queue.top();
      queue.pop();
      if (!alive[top.pos] || next[top.pos] < 0) continue;
      const auto right = static_cast<std::size_t>(next[top.pos]);
      const auto it = merges_.find(pair_key(symbols[top.pos], symbols[right]));
      if (it == merges_.end() || it->second.new_id != top.new_id) continue;
      symbols[top.pos] = top.new_id;
      alive[right] = false;
      next[top.pos] = next[right];
      if (next[right] >= 0) prev[next[right]] = static_cast<std::ptrdiff_t>(top.pos);
      if (prev[top.pos] >= 0) push(static_cast<std::size_t>(prev[top.pos]));
      push(top.pos);
    }
    std::vector<std::uint32_t> merged;
    for (std::ptrdiff_t i = 0; i >= 0; i = next[i]) merged.push_back(symbols[i]);
    symbols = std::move(merged);
  }

  Vocab vocab_;
  std::unordered_map<std::uint64_t, Merge, PairHash> merges_;
  std::optional<std::string> unk_token_;
  std::string prefix_;
  std::string suffix_;
  bool fuse_unk_ = false;
  bool byte_fallback_ = false;
  bool ignore_merges_ = false;
};

// ---- Unigram -----------------------------------------------------------------------------

class Unigram final : public Model {
 public:
  static Result<std::unique_ptr<Model>> create(const json& j) {
    auto m = std::unique_ptr<Unigram>(new Unigram());
    const json& vocab = j.at("vocab");
    m->scores_.reserve(vocab.size());
    double min_score = std::numeric_limits<double>::infinity();
    for (std::uint32_t id = 0; id < vocab.size(); ++id) {
      std::string piece = vocab[id].at(0).get<std::string>();
      const double score = vocab[id].at(1).get<double>();
      min_score = std::min(min_score, score);
      m->max_piece_bytes_ = std::max(m->max_piece_bytes_, piece.size());
      m->ids_.emplace(std::move(piece), id);
      m->scores_.push_back(score);
    }
    if (auto it = j.find("unk_id"); it != j.end() && !it->is_null()) {
      m->unk_id_ = it->get<std::uint32_t>();
      if (*m->unk_id_ >= vocab.size()) return make_error("Unigram unk_id outside the vocabulary");
    }
    m->byte_fallback_ = j.value("byte_fallback", false);
    // Unknown characters cost more than any piece, so a known piece always wins.
    m->unk_score_ = (vocab.size() ? min_score : 0.0) - 10.0;
    return std::unique_ptr<Model>(std::move(m));
  }

  Result<void> tokenize(std::string_view word, std::vector<std::uint32_t>& ids) const override {
    if (word.empty()) return {};
    // Best segmentation by total piece score, over byte positions of the word.
    struct Node {
      double score = 0;
      std::ptrdiff_t start = -1;  // -1: not reached
      std::uint32_t id = 0;
    };
    std::vector<Node> best(word.size() + 1);
    best[0].start = 0;
    for (std::size_t start = 0; start < word.size();) {
      const std::size_t char_len = utf8_length_at(word, start);
      const double base = best[start].score;
      bool single_char_piece = false;
      const std::size_t limit = std::min(word.size() - start, max_piece_bytes_);
      for (std::size_t len = 1; len <= limit; ++len) {
        const auto id = find_id(ids_, word.substr(start, len));
        if (!id) continue;
        Node& target = best[start + len];
        const double score = base + scores_[*id];
        if (target.start < 0 || score > target.score) {
          target = {score, static_cast<std::ptrdiff_t>(start), *id};
        }
        single_char_piece = single_char_piece || len == char_len;
      }
      if (!single_char_piece) {
        if (!unk_id_) return make_error("Unigram: an unknown character and no unk_id");
        Node& target = best[start + char_len];
        const double score = base + unk_score_;
        if (target.start < 0 || score > target.score) {
          target = {score, static_cast<std::ptrdiff_t>(start), *unk_id_};
        }
      }
      start += char_len;
    }
    // Walk back from the end; runs of unknown pieces fuse into one piece.
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // byte ranges, last first
    std::vector<bool> unknown;
    for (std::size_t end = word.size(); end > 0;) {
      const Node& node = best[end];
      const auto start = static_cast<std::size_t>(node.start);
      const bool is_unk = unk_id_ && node.id == *unk_id_;
      if (is_unk && !unknown.empty() && unknown.back()) {
        spans.back().first = start;
      } else {
        spans.emplace_back(start, end);
        unknown.push_back(is_unk);
      }
      end = start;
    }
    for (std::size_t i = spans.size(); i-- > 0;) {
      const std::string_view piece = word.substr(spans[i].first, spans[i].second - spans[i].first);
      if (auto id = find_id(ids_, piece)) {
        ids.push_back(*id);
      } else if (byte_fallback_) {
        for (unsigned char b : piece) {
          auto byte_id = find_id(ids_, byte_token(b));
          if (!byte_id) return make_error("Unigram: byte token " + byte_token(b) + " missing");
          ids.push_back(*byte_id);
        }
      } else {
        ids.push_back(*unk_id_);
      }
    }
    return {};
  }

  std::optional<std::uint32_t> token_to_id(std::string_view token) const override {
    return find_id(ids_, token);
  }

 private:
  Unigram() = default;

  Vocab ids_;
  std::vector<double> scores_;
  std::optional<std::uint32_t> unk_id_;
  std::size_t max_piece_bytes_ = 0;
  double unk_score_ = -10.0;
  bool byte_fallback_ = false;
};

}  // namespace

Result<std::unique_ptr<Model>> make_model(const json& j) {
  if (!j.is_object()) return make_error("tokenizer model missing");
  std::string type = j.value("type", std::string());
  if (type.empty()) {
    // Older definitions name no type; their fields tell the kind.
    if (j.contains("merges")) {
      type = "BPE";
    } else if (j.contains("vocab") && j.at("vocab").is_array()) {
      type = "Unigram";
    } else if (j.contains("vocab")) {
      type = "WordPiece";
    }
  }
  if (type == "WordPiece") return std::unique_ptr<Model>(std::make_unique<WordPiece>(j));
  if (type == "BPE") return Bpe::create(j);
  if (type == "Unigram") return Unigram::create(j);
  return make_error("unsupported tokenizer model " + type);
}

}  // namespace vorn::embed::tok
