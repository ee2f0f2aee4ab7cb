// Normalisers and pre-tokenisers of tokenizer definitions, and the Oniguruma patterns they use.
#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/embed/tokenizer_parts.h"
#include "core/unicode/unicode.h"

namespace vorn::embed::tok {

using nlohmann::json;

// ---- character classes -------------------------------------------------------------------

bool is_bert_whitespace(char32_t c) { return unicode::is_white_space(c); }

bool is_bert_punctuation(char32_t c) {
  if (c < 0x80)
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

namespace {

bool is_bert_control(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r') return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_SURROGATE ||
         type == U_PRIVATE_USE_CHAR || type == U_UNASSIGNED;
}

// The ideograph blocks that BERT-style normalisers set apart with spaces.
bool is_bert_chinese_char(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2B73F) ||
         (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

bool is_nonspacing_mark(char32_t c) {
  return u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK;
}

template <typename Keep>
std::string filter_chars(std::string_view s, Keep keep) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    if (keep(unicode::decode_utf8(s, i))) out.append(s.substr(at, i - at));
  }
  return out;
}

std::string icu_normalize(std::string_view s, const icu::Normalizer2* (*instance)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* norm = instance(status);
  if (U_FAILURE(status)) return std::string(s);
  const icu::UnicodeString in =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  const icu::UnicodeString out = norm->normalize(in, status);
  if (U_FAILURE(status)) return std::string(s);
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

std::string json_type(const json& j) {
  const auto it = j.find("type");
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

template <typename T>
T value_or(const json& j, const char* key, T fallback) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  return it->get<T>();
}

// ---- normalisers -------------------------------------------------------------------------

class BertNormalizer final : public Normalizer {
 public:
  explicit BertNormalizer(const json& j)
      : clean_text_(value_or(j, "clean_text", true)),
        chinese_chars_(value_or(j, "handle_chinese_chars", true)),
        lowercase_(value_or(j, "lowercase", true)),
        strip_accents_(j.contains("strip_accents") && !j.at("strip_accents").is_null()
                           ? j.at("strip_accents").get<bool>()
                           : lowercase_) {}

  Result<void> normalize(std::string& s) const override {
    if (clean_text_) {
      std::string out;
      out.reserve(s.size());
      for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = unicode::decode_utf8(s, i);
        if (c == 0 || c == 0xFFFD || is_bert_control(c)) continue;
        if (is_bert_whitespace(c)) {
          out += ' ';
        } else {
          out.append(s, at, i - at);
        }
      }
      s = std::move(out);
    }
    if (chinese_chars_) {
      std::string out;
      out.reserve(s.size());
      for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        const char32_t c = unicode::decode_utf8(s, i);
        const bool spaced = is_bert_chinese_char(c);
        if (spaced) out += ' ';
        out.append(s, at, i - at);
        if (spaced) out += ' ';
      }
      s = std::move(out);
    }
    if (strip_accents_) {
      s = filter_chars(icu_normalize(s, &icu::Normalizer2::getNFDInstance),
                       [](char32_t c) { return !is_nonspacing_mark(c); });
    }
    if (lowercase_) s = unicode::to_lower(s);
    return {};
  }

 private:
  bool clean_text_;
  bool chinese_chars_;
  bool lowercase_;
  bool strip_accents_;
};

class UnicodeNormalizer final : public Normalizer {
 public:
  explicit UnicodeNormalizer(const icu::Normalizer2* (*instance)(UErrorCode&))
      : instance_(instance) {}
  Result<void> normalize(std::string& s) const override {
    s = icu_normalize(s, instance_);
    return {};
  }

 private:
  const icu::Normalizer2* (*instance_)(UErrorCode&);
};

class LowercaseNormalizer final : public Normalizer {
 public:
  Result<void> normalize(std::string& s) const override {
    s = unicode::to_lower(s);
    return {};
  }
};

class StripAccentsNormalizer final : public Normalizer {
 public:
  Result<void> normalize(std::string& s) const override {
    s = filter_chars(s, [](char32_t c) { return !is_nonspacing_mark(c); });
    return {};
  }
};

class StripNormalizer final : public Normalizer {
 public:
  explicit StripNormalizer(const json& j)
      : left_(value_or(j, "strip_left", true)), right_(value_or(j, "strip_right", true)) {}
  Result<void> normalize(std::string& s) const override {
    std::size_t begin = 0;
    std::size_t end = s.size();
    if (left_) {
      while (begin < end) {
        std::size_t next = begin;
        if (!unicode::is_white_space(unicode::decode_utf8(s, next))) break;
        begin = next;
      }
    }
    if (right_) {
      // Steps back over whole characters: continuation bytes are 10xxxxxx.
      while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t next = start;
        if (!unicode::is_white_space(unicode::decode_utf8(s, next))) break;
        end = start;
      }
    }
    s = s.substr(begin, end - begin);
    return {};
  }

 private:
  bool left_;
  bool right_;
};

class PrependNormalizer final : public Normalizer {
 public:
  explicit PrependNormalizer(std::string prefix) : prefix_(std::move(prefix)) {}
  Result<void> normalize(std::string& s) const override {
    if (!s.empty()) s.insert(0, prefix_);
    return {};
  }

 private:
  std::string prefix_;
};

// A "String" pattern is literal text; a "Regex" pattern goes through Oniguruma.
struct Pattern {
  std::string literal;
  std::optional<Regex> regex;

  static Result<Pattern> from_json(const json& j) {
    if (!j.is_object()) return make_error("tokenizer pattern must be an object");
    if (auto it = j.find("String"); it != j.end()) return Pattern{it->get<std::string>(), {}};
    if (auto it = j.find("Regex"); it != j.end()) {
      Result<Regex> regex = Regex::compile(it->get<std::string>());
      if (!regex) return std::unexpected(regex.error());
      return Pattern{{}, std::move(*regex)};
    }
    return make_error("tokenizer pattern must be String or Regex");
  }

  Result<std::vector<std::pair<std::size_t, std::size_t>>> find_all(std::string_view s) const {
    if (regex) return regex->find_all(s);
    std::vector<std::pair<std::size_t, std::size_t>> out;
    if (literal.empty()) return out;
    for (std::size_t at = s.find(literal); at != std::string_view::npos;
         at = s.find(literal, at + literal.size())) {
      out.emplace_back(at, at + literal.size());
    }
    return out;
  }
};

class ReplaceNormalizer final : public Normalizer {
 public:
  ReplaceNormalizer(Pattern pattern, std::string content)
      : pattern_(std::move(pattern)), content_(std::move(content)) {}
  Result<void> normalize(std::string& s) const override {
    auto matches = pattern_.find_all(s);
    if (!matches) return std::unexpected(matches.error());
    if (matches->empty()) return {};
    std::string out;
    std::size_t last = 0;
    for (auto [b, e] : *matches) {
      out.append(s, last, b - last);
      out += content_;
      last = e;
    }
    out.append(s, last);
    s = std::move(out);
    return {};
  }

 private:
  Pattern pattern_;
  std::string content_;
};

// SentencePiece's precompiled character map: a double-array trie over UTF-8 byte strings whose
// values point into a table of NUL-terminated replacement strings.
class PrecompiledNormalizer final : public Normalizer {
 public:
  static Result<std::unique_ptr<Normalizer>> from_base64(std::string_view b64) {
    std::string blob;
    if (!decode_base64(b64, blob)) return make_error("precompiled_charsmap is not base64");
    if (blob.size() < 4) return make_error("precompiled_charsmap is truncated");
    std::uint32_t trie_bytes = 0;
    std::memcpy(&trie_bytes, blob.data(), 4);
    if (trie_bytes % 4 != 0 || trie_bytes > blob.size() - 4) {
      return make_error("precompiled_charsmap has a bad trie size");
    }
    auto n = std::make_unique<PrecompiledNormalizer>();
    n->units_.resize(trie_bytes / 4);
    if (trie_bytes) std::memcpy(n->units_.data(), blob.data() + 4, trie_bytes);
    n->replacements_ = blob.substr(4 + trie_bytes);
    return std::unique_ptr<Normalizer>(std::move(n));
  }

  Result<void> normalize(std::string& s) const override {
    if (s.empty()) return {};
    std::string out;
    out.reserve(s.size());
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &status);
    UBreakIterator* it = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_SUCCESS(status)) ubrk_setUText(it, ut, &status);
    if (U_FAILURE(status)) {
      if (it) ubrk_close(it);
      if (ut) utext_close(ut);
      return make_error(std::string("grapheme segmentation failed: ") + u_errorName(status));
    }
    // Short graphemes are looked up whole first (so that a base letter with its marks can map
    // as one), otherwise character by character.
    for (int32_t b = ubrk_first(it), e = ubrk_next(it); e != UBRK_DONE; b = e, e = ubrk_next(it)) {
      const std::string_view grapheme(s.data() + b, static_cast<std::size_t>(e - b));
      if (grapheme.size() < 6) {
        if (auto r = transform(grapheme)) {
          out += *r;
          continue;
        }
      }
      for (std::size_t i = 0; i < grapheme.size();) {
        const std::size_t at = i;
        unicode::decode_utf8(grapheme, i);
        const std::string_view ch = grapheme.substr(at, i - at);
        if (auto r = transform(ch)) {
          out += *r;
        } else {
          out += ch;
        }
      }
    }
    ubrk_close(it);
    utext_close(ut);
    s = std::move(out);
    return {};
  }

 private:
  static bool decode_base64(std::string_view in, std::string& out) {
    auto value = [](char c) -> int {
      if (c >= 'A' && c <= 'Z') return c - 'A';
      if (c >= 'a' && c <= 'z') return c - 'a' + 26;
      if (c >= '0' && c <= '9') return c - '0' + 52;
      if (c == '+') return 62;
      if (c == '/') return 63;
      return -1;
    };
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
      if (c == '=') break;
      const int v = value(c);
      if (v < 0) return false;
      acc = (acc << 6) | static_cast<std::uint32_t>(v);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += static_cast<char>((acc >> bits) & 0xFF);
      }
    }
    return true;
  }

  // The replacement of the shortest prefix of `key` that the trie holds.
  std::optional<std::string_view> transform(std::string_view key) const {
    auto unit = [&](std::size_t pos) -> std::optional<std::uint32_t> {
      if (pos >= units_.size()) return std::nullopt;
      return units_[pos];
    };
    auto offset = [](std::uint32_t u) { return (u >> 10) << ((u & (1u << 9)) >> 6); };
    auto root = unit(0);
    if (!root) return std::nullopt;
    std::size_t pos = offset(*root);
    for (unsigned char byte : key) {
      pos ^= byte;
      auto u = unit(pos);
      if (!u || (*u & ((1u << 31) | 0xFFu)) != byte) return std::nullopt;
      pos ^= offset(*u);
      if ((*u >> 8) & 1u) {
        auto leaf = unit(pos);
        if (!leaf) return std::nullopt;
        const std::size_t start = *leaf & ((1u << 31) - 1);
        if (start >= replacements_.size()) return std::nullopt;
        const std::size_t stop = replacements_.find('\0', start);
        return std::string_view(replacements_)
            .substr(start, stop == std::string::npos ? std::string::npos : stop - start);
      }
    }
    return std::nullopt;
  }

  std::vector<std::uint32_t> units_;
  std::string replacements_;
};

class SequenceNormalizer final : public Normalizer {
 public:
  explicit SequenceNormalizer(std::vector<std::unique_ptr<Normalizer>> parts)
      : parts_(std::move(parts)) {}
  Result<void> normalize(std::string& s) const override {
    for (const auto& p : parts_) {
      if (auto r = p->normalize(s); !r) return r;
    }
    return {};
  }

 private:
  std::vector<std::unique_ptr<Normalizer>> parts_;
};

// ---- splitting ---------------------------------------------------------------------------

enum class Behavior { Removed, Isolated, MergedWithPrevious, MergedWithNext, Contiguous };

Result<Behavior> behavior_from(const json& j, Behavior fallback) {
  const auto it = j.find("behavior");
  if (it == j.end() || it->is_null()) return fallback;
  const std::string name = it->get<std::string>();
  if (name == "Removed") return Behavior::Removed;
  if (name == "Isolated") return Behavior::Isolated;
  if (name == "MergedWithPrevious") return Behavior::MergedWithPrevious;
  if (name == "MergedWithNext") return Behavior::MergedWithNext;
  if (name == "Contiguous") return Behavior::Contiguous;
  return make_error("unsupported split behavior " + name);
}

struct Segment {
  std::size_t begin;
  std::size_t end;
  bool is_match;
};

// Splits `piece` at the given delimiter ranges (sorted, not overlapping) and appends the parts.
void split_piece(const Piece& piece, const std::vector<std::pair<std::size_t, std::size_t>>& ranges,
                 Behavior behavior, bool invert, std::vector<Piece>& out) {
  std::vector<Segment> segments;
  std::size_t last = 0;
  for (auto [b, e] : ranges) {
    if (b > last) segments.push_back({last, b, invert});
    segments.push_back({b, e, !invert});
    last = e;
  }
  if (last < piece.text.size()) segments.push_back({last, piece.text.size(), invert});

  std::vector<Segment> parts;
  bool previous_match = false;
  switch (behavior) {
    case Behavior::Removed:
      for (const Segment& s : segments) {
        if (!s.is_match) parts.push_back(s);
      }
      break;
    case Behavior::Isolated:
      parts = segments;
      break;
    case Behavior::MergedWithPrevious:
      for (const Segment& s : segments) {
        if (s.is_match && !previous_match && !parts.empty()) {
          parts.back().end = s.end;
        } else {
          parts.push_back(s);
        }
        previous_match = s.is_match;
      }
      break;
    case Behavior::MergedWithNext:
      for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it->is_match && !previous_match && !parts.empty()) {
          parts.back().begin = it->begin;
        } else {
          parts.push_back(*it);
        }
        previous_match = it->is_match;
      }
      std::reverse(parts.begin(), parts.end());
      break;
    case Behavior::Contiguous:
      for (const Segment& s : segments) {
        if (!parts.empty() && s.is_match && previous_match) {
          parts.back().end = s.end;
        } else {
          parts.push_back(s);
        }
        previous_match = s.is_match;
      }
      break;
  }
  for (const Segment& s : parts) {
    if (s.end > s.begin) {
      out.push_back({piece.text.substr(s.begin, s.end - s.begin), piece.at_origin && s.begin == 0});
    }
  }
}

// Each character for which `is_delimiter` holds is one delimiter range.
template <typename Pred>
std::vector<std::pair<std::size_t, std::size_t>> char_ranges(std::string_view s,
                                                             Pred is_delimiter) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    if (is_delimiter(unicode::decode_utf8(s, i))) ranges.emplace_back(at, i);
  }
  return ranges;
}

template <typename Pred>
void split_by_chars(std::vector<Piece>& pieces, Pred is_delimiter, Behavior behavior) {
  std::vector<Piece> out;
  for (const Piece& p : pieces)
    split_piece(p, char_ranges(p.text, is_delimiter), behavior, false, out);
  pieces = std::move(out);
}

// ---- pre-tokenisers ----------------------------------------------------------------------

class BertPreTokenizer final : public PreTokenizer {
 public:
  Result<void> split(std::vector<Piece>& pieces) const override {
    split_by_chars(pieces, is_bert_whitespace, Behavior::Removed);
    split_by_chars(pieces, is_bert_punctuation, Behavior::Isolated);
    return {};
  }
};

class WhitespaceSplitPreTokenizer final : public PreTokenizer {
 public:
  Result<void> split(std::vector<Piece>& pieces) const override {
    split_by_chars(pieces, is_bert_whitespace, Behavior::Removed);
    return {};
  }
};

class CharPreTokenizer final : public PreTokenizer {
 public:
  using Pred = bool (*)(char32_t);
  CharPreTokenizer(Pred pred, Behavior behavior) : pred_(pred), behavior_(behavior) {}
  Result<void> split(std::vector<Piece>& pieces) const override {
    split_by_chars(pieces, pred_, behavior_);
    return {};
  }

 private:
  Pred pred_;
  Behavior behavior_;
};

class SplitPreTokenizer final : public PreTokenizer {
 public:
  SplitPreTokenizer(Pattern pattern, Behavior behavior, bool invert)
      : pattern_(std::move(pattern)), behavior_(behavior), invert_(invert) {}
  Result<void> split(std::vector<Piece>& pieces) const override {
    std::vector<Piece> out;
    for (const Piece& p : pieces) {
      auto ranges = pattern_.find_all(p.text);
      if (!ranges) return std::unexpected(ranges.error());
      split_piece(p, *ranges, behavior_, invert_, out);
    }
    pieces = std::move(out);
    return {};
  }

 private:
  Pattern pattern_;
  Behavior behavior_;
  bool invert_;
};

// GPT-2's table from bytes to printable characters: printable Latin-1 bytes stand for
// themselves, the others are moved above U+0100 in byte order.
const std::array<std::string, 256>& byte_level_chars() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    char32_t next = 256;
    for (int b = 0; b < 256; ++b) {
      const bool printable = (b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xAC) || b >= 0xAE;
      unicode::append_utf8(t[b], printable ? static_cast<char32_t>(b) : next++);
    }
    return t;
  }();
  return table;
}

constexpr std::string_view kGpt2Pattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

class ByteLevelPreTokenizer final : public PreTokenizer {
 public:
  ByteLevelPreTokenizer(bool add_prefix_space, std::optional<Regex> regex)
      : add_prefix_space_(add_prefix_space), regex_(std::move(regex)) {}
  Result<void> split(std::vector<Piece>& pieces) const override {
    std::vector<Piece> out;
    for (Piece p : pieces) {
      if (add_prefix_space_ && !p.text.starts_with(' ')) p.text.insert(0, " ");
      if (regex_) {
        auto ranges = regex_->find_all(p.text);
        if (!ranges) return std::unexpected(ranges.error());
        split_piece(p, *ranges, Behavior::Isolated, false, out);
      } else if (!p.text.empty()) {
        out.push_back(std::move(p));
      }
    }
    const auto& table = byte_level_chars();
    for (Piece& p : out) {
      std::string mapped;
      mapped.reserve(p.text.size() * 2);
      for (unsigned char b : p.text) mapped += table[b];
      p.text = std::move(mapped);
    }
    pieces = std::move(out);
    return {};
  }

 private:
  bool add_prefix_space_;
  std::optional<Regex> regex_;
};

class MetaspacePreTokenizer final : public PreTokenizer {
 public:
  enum class Prepend { Always, First, Never };
  MetaspacePreTokenizer(std::string replacement, Prepend prepend, bool split)
      : replacement_(std::move(replacement)), prepend_(prepend), split_(split) {}
  Result<void> split(std::vector<Piece>& pieces) const override {
    std::vector<Piece> out;
    for (Piece p : pieces) {
      std::string replaced;
      replaced.reserve(p.text.size() + replacement_.size());
      for (char c : p.text) {
        if (c == ' ') {
          replaced += replacement_;
        } else {
          replaced += c;
        }
      }
      const bool starts = replaced.starts_with(replacement_);
      if ((prepend_ == Prepend::Always && !starts) ||
          (prepend_ == Prepend::First && !starts && p.at_origin)) {
        replaced.insert(0, replacement_);
      }
      p.text = std::move(replaced);
      if (!split_) {
        if (!p.text.empty()) out.push_back(std::move(p));
        continue;
      }
      std::vector<std::pair<std::size_t, std::size_t>> ranges;
      if (!replacement_.empty()) {
        for (std::size_t at = p.text.find(replacement_); at != std::string::npos;
             at = p.text.find(replacement_, at + replacement_.size())) {
          ranges.emplace_back(at, at + replacement_.size());
        }
      }
      split_piece(p, ranges, Behavior::MergedWithNext, false, out);
    }
    pieces = std::move(out);
    return {};
  }

 private:
  std::string replacement_;
  Prepend prepend_;
  bool split_;
};

class SequencePreTokenizer final : public PreTokenizer {
 public:
  explicit SequencePreTokenizer(std::vector<std::unique_ptr<PreTokenizer>> parts)
      : parts_(std::move(parts)) {}
  Result<void> split(std::vector<Piece>& pieces) const override {
    for (const auto& p : parts_) {
      if (auto r = p->split(pieces); !r) return r;
    }
    return {};
  }

 private:
  std::vector<std::unique_ptr<PreTokenizer>> parts_;
};

bool is_digit(char32_t c) { return unicode::is_numeric(c); }

}  // namespace

Result<std::unique_ptr<Normalizer>> make_normalizer(const json& j) {
  if (j.is_null()) return std::unique_ptr<Normalizer>();
  const std::string type = json_type(j);
  if (type == "BertNormalizer") return std::make_unique<BertNormalizer>(j);
  if (type == "NFC") return std::make_unique<UnicodeNormalizer>(&icu::Normalizer2::getNFCInstance);
  if (type == "NFD") return std::make_unique<UnicodeNormalizer>(&icu::Normalizer2::getNFDInstance);
  if (type == "NFKC") {
    return std::make_unique<UnicodeNormalizer>(&icu::Normalizer2::getNFKCInstance);
  }
  if (type == "NFKD") {
    return std::make_unique<UnicodeNormalizer>(&icu::Normalizer2::getNFKDInstance);
  }
  if (type == "Lowercase") return std::make_unique<LowercaseNormalizer>();
  if (type == "StripAccents") return std::make_unique<StripAccentsNormalizer>();
  if (type == "Strip") return std::make_unique<StripNormalizer>(j);
  if (type == "Prepend")
    return std::make_unique<PrependNormalizer>(j.at("prepend").get<std::string>());
  if (type == "Replace") {
    Result<Pattern> pattern = Pattern::from_json(j.at("pattern"));
    if (!pattern) return std::unexpected(pattern.error());
    return std::make_unique<ReplaceNormalizer>(std::move(*pattern),
                                               j.at("content").get<std::string>());
  }
  if (type == "Precompiled") {
    const auto& map = j.at("precompiled_charsmap");
    // An empty map normalises nothing.
    if (map.is_null()) return std::unique_ptr<Normalizer>();
    return PrecompiledNormalizer::from_base64(map.get<std::string>());
  }
  if (type == "Sequence") {
    std::vector<std::unique_ptr<Normalizer>> parts;
    for (const json& part : j.at("normalizers")) {
      auto n = make_normalizer(part);
      if (!n) return std::unexpected(n.error());
      if (*n) parts.push_back(std::move(*n));
    }
    return std::make_unique<SequenceNormalizer>(std::move(parts));
  }
  return make_error("unsupported tokenizer normalizer " + type);
}

Result<std::unique_ptr<PreTokenizer>> make_pre_tokenizer(const json& j) {
  if (j.is_null()) return std::unique_ptr<PreTokenizer>();
  const std::string type = json_type(j);
  if (type == "BertPreTokenizer") return std::make_unique<BertPreTokenizer>();
  if (type == "WhitespaceSplit") return std::make_unique<WhitespaceSplitPreTokenizer>();
  if (type == "Whitespace") {
    auto regex = Pattern::from_json(json{{"Regex", R"(\w+|[^\w\s]+)"}});
    if (!regex) return std::unexpected(regex.error());
    return std::make_unique<SplitPreTokenizer>(std::move(*regex), Behavior::Removed, true);
  }
  if (type == "Punctuation") {
    auto behavior = behavior_from(j, Behavior::Isolated);
    if (!behavior) return std::unexpected(behavior.error());
    return std::make_unique<CharPreTokenizer>(&is_bert_punctuation, *behavior);
  }
  if (type == "Digits") {
    const bool individual = value_or(j, "individual_digits", false);
    return std::make_unique<CharPreTokenizer>(
        &is_digit, individual ? Behavior::Isolated : Behavior::Contiguous);
  }
  if (type == "Split") {
    Result<Pattern> pattern = Pattern::from_json(j.at("pattern"));
    if (!pattern) return std::unexpected(pattern.error());
    auto behavior = behavior_from(j, Behavior::Removed);
    if (!behavior) return std::unexpected(behavior.error());
    return std::make_unique<SplitPreTokenizer>(std::move(*pattern), *behavior,
                                               value_or(j, "invert", false));
  }
  if (type == "ByteLevel") {
    std::optional<Regex> regex;
    if (value_or(j, "use_regex", true)) {
      auto r = Regex::compile(kGpt2Pattern);
      if (!r) return std::unexpected(r.error());
      regex = std::move(*r);
    }
    return std::make_unique<ByteLevelPreTokenizer>(value_or(j, "add_prefix_space", true),
                                                   std::move(regex));
  }
  if (type == "Metaspace") {
    using Prepend = MetaspacePreTokenizer::Prepend;
    std::string replacement = value_or<std::string>(j, "replacement", "\u2581");
    Prepend prepend = value_or(j, "add_prefix_space", true) ? Prepend::Always : Prepend::Never;
    if (auto it = j.find("prepend_scheme"); it != j.end() && it->is_string()) {
      const std::string scheme = it->get<std::string>();
      if (scheme == "always") {
        prepend = Prepend::Always;
      } else if (scheme == "first") {
        prepend = Prepend::First;
      } else if (scheme == "never") {
        prepend = Prepend::Never;
      } else {
        return make_error("unsupported Metaspace prepend_scheme " + scheme);
      }
    }
    return std::make_unique<MetaspacePreTokenizer>(std::move(replacement), prepend,
                                                   value_or(j, "split", true));
  }
  if (type == "CharDelimiterSplit") {
    const std::string delimiter = j.at("delimiter").get<std::string>();
    return std::make_unique<SplitPreTokenizer>(Pattern{delimiter, {}}, Behavior::Removed, false);
  }
  if (type == "Sequence") {
    std::vector<std::unique_ptr<PreTokenizer>> parts;
    for (const json& part : j.at("pretokenizers")) {
      auto p = make_pre_tokenizer(part);
      if (!p) return std::unexpected(p.error());
      if (*p) parts.push_back(std::move(*p));
    }
    return std::make_unique<SequencePreTokenizer>(std::move(parts));
  }
  return make_error("unsupported tokenizer pre_tokenizer " + type);
}

}  // namespace vorn::embed::tok
