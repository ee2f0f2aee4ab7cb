#include "core/embed/tokenizer.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>

#include "core/embed/tokenizer_parts.h"
#include "core/platform/files.h"
#include "core/unicode/unicode.h"

namespace vorn::embed {

using nlohmann::json;

namespace {

// Tokens that the definition adds on top of the model's vocabulary; they are cut out of the
// text before the model sees it.
struct AddedToken {
  std::string content;
  std::uint32_t id = 0;
  bool single_word = false;
  bool lstrip = false;
  bool rstrip = false;
  bool normalized = false;
};

// Finds added tokens in a text: leftmost match first, the longest among those starting at the
// same place, matches never overlapping.
class AddedTokenMatcher {
 public:
  void add(std::string pattern, const AddedToken* token) {
    if (pattern.empty()) return;
    entries_.push_back({std::move(pattern), token});
  }
  void finish() {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
      return a.pattern.size() > b.pattern.size();
    });
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      by_first_byte_[static_cast<unsigned char>(entries_[i].pattern[0])].push_back(i);
    }
  }
  bool empty() const { return entries_.empty(); }

  struct Match {
    std::size_t begin;
    std::size_t end;
    const AddedToken* token;
  };
  std::vector<Match> find_all(std::string_view s) const {
    std::vector<Match> matches;
    for (std::size_t at = 0; at < s.size();) {
      const Entry* found = nullptr;
      for (std::size_t index : by_first_byte_[static_cast<unsigned char>(s[at])]) {
        if (s.substr(at).starts_with(entries_[index].pattern)) {
          found = &entries_[index];
          break;
        }
      }
      if (!found) {
        ++at;
        continue;
      }
      matches.push_back({at, at + found->pattern.size(), found->token});
      at += found->pattern.size();
    }
    return matches;
  }

 private:
  struct Entry {
    std::string pattern;
    const AddedToken* token;
  };
  std::vector<Entry> entries_;
  std::array<std::vector<std::size_t>, 256> by_first_byte_;
};

bool is_word_char(char32_t c) { return c == '_' || unicode::is_alphanumeric(c); }

char32_t last_char(std::string_view s) {
  std::size_t start = s.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return unicode::decode_utf8(s, start);
}

char32_t first_char(std::string_view s) {
  std::size_t i = 0;
  return unicode::decode_utf8(s, i);
}

// A piece of the input: either an added token already found, or text still to tokenise.
struct Segment {
  std::string text;
  std::optional<std::uint32_t> token;
  bool at_origin = false;
};

// Cuts the added tokens out of one text segment, honouring their word and strip options.
void split_added(const AddedTokenMatcher& matcher, const Segment& seg, std::vector<Segment>& out) {
  const std::string_view s = seg.text;
  std::size_t last = 0;
  for (const auto& m : matcher.find_all(s)) {
    std::size_t begin = m.begin;
    std::size_t end = m.end;
    if (m.token->single_word) {
      const bool word_before = begin > 0 && is_word_char(last_char(s.substr(0, begin)));
      const bool word_after = end < s.size() && is_word_char(first_char(s.substr(end)));
      if (word_before || word_after) continue;
    }
    if (m.token->lstrip) {
      while (begin > last) {
        std::size_t start = begin - 1;
        while (start > last && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        std::size_t next = start;
        if (!unicode::is_white_space(unicode::decode_utf8(s, next))) break;
        begin = start;
      }
    }
    if (m.token->rstrip) {
      while (end < s.size()) {
        std::size_t next = end;
        if (!unicode::is_white_space(unicode::decode_utf8(s, next))) break;
        end = next;
      }
    }
    if (begin > last) {
      out.push_back({std::string(s.substr(last, begin - last)), {}, seg.at_origin && last == 0});
    }
    out.push_back({{}, m.token->id, false});
    last = end;
  }
  if (last < s.size()) {
    out.push_back({std::string(s.substr(last)), {}, seg.at_origin && last == 0});
  }
}

// What the post-processor puts around one or two sequences.
struct TemplatePart {
  int sequence = -1;  // 0 for the first text, 1 for the second, -1 for special tokens
  std::vector<std::uint32_t> special_ids;
  std::uint32_t type_id = 0;
};

struct PostProcessor {
  std::vector<TemplatePart> single;
  std::vector<TemplatePart> pair;
  // Without a post-processor the second text keeps type id 1; some processors reset it.
  bool keep_pair_type = true;

  std::size_t added_tokens(bool is_pair) const {
    std::size_t n = 0;
    for (const auto& part : is_pair ? pair : single) n += part.special_ids.size();
    return n;
  }
};

PostProcessor default_post_processor() {
  PostProcessor p;
  p.single = {{0, {}, 0}};
  p.pair = {{0, {}, 0}, {1, {}, 1}};
  return p;
}

Result<std::vector<TemplatePart>> parse_template(const json& pieces, const json& specials) {
  std::vector<TemplatePart> parts;
  for (const json& piece : pieces) {
    if (auto it = piece.find("Sequence"); it != piece.end()) {
      const std::string id = it->at("id").get<std::string>();
      if (id != "A" && id != "B") return make_error("template sequence must be A or B");
      parts.push_back({id == "A" ? 0 : 1, {}, it->value("type_id", 0u)});
    } else if (auto sp = piece.find("SpecialToken"); sp != piece.end()) {
      const std::string id = sp->at("id").get<std::string>();
      const auto def = specials.find(id);
      if (def == specials.end()) return make_error("template special token " + id + " undefined");
      parts.push_back(
          {-1, def->at("ids").get<std::vector<std::uint32_t>>(), sp->value("type_id", 0u)});
    } else {
      return make_error("unsupported template piece");
    }
  }
  return parts;
}

Result<std::optional<PostProcessor>> make_post_processor(const json& j) {
  if (j.is_null()) return std::optional<PostProcessor>();
  const std::string type = j.value("type", std::string());
  auto token_id = [&](const char* key) { return j.at(key).at(1).get<std::uint32_t>(); };
  if (type == "TemplateProcessing") {
    const json specials = j.value("special_tokens", json::object());
    auto single = parse_template(j.at("single"), specials);
    if (!single) return std::unexpected(single.error());
    auto pair = parse_template(j.at("pair"), specials);
    if (!pair) return std::unexpected(pair.error());
    return PostProcessor{std::move(*single), std::move(*pair), true};
  }
  if (type == "BertProcessing") {
    const std::uint32_t cls = token_id("cls");
    const std::uint32_t sep = token_id("sep");
    PostProcessor p;
    p.single = {{-1, {cls}, 0}, {0, {}, 0}, {-1, {sep}, 0}};
    p.pair = {{-1, {cls}, 0}, {0, {}, 0}, {-1, {sep}, 0}, {1, {}, 1}, {-1, {sep}, 1}};
    return p;
  }
  if (type == "RobertaProcessing") {
    const std::uint32_t cls = token_id("cls");
    const std::uint32_t sep = token_id("sep");
    PostProcessor p;
    p.single = {{-1, {cls}, 0}, {0, {}, 0}, {-1, {sep}, 0}};
    p.pair = {{-1, {cls}, 0}, {0, {}, 0}, {-1, {sep, sep}, 0}, {1, {}, 0}, {-1, {sep}, 0}};
    p.keep_pair_type = false;
    return p;
  }
  if (type == "ByteLevel") return std::optional<PostProcessor>();  // offsets only
  if (type == "Sequence") {
    std::optional<PostProcessor> result;
    for (const json& part : j.at("processors")) {
      auto p = make_post_processor(part);
      if (!p) return p;
      if (!*p) continue;
      if (result) return make_error("tokenizer post_processor adds special tokens twice");
      result = std::move(*p);
    }
    return result;
  }
  return make_error("unsupported tokenizer post_processor " + type);
}

Result<std::optional<TruncationParams>> parse_truncation(const json& j) {
  if (j.is_null()) return std::optional<TruncationParams>();
  TruncationParams t;
  t.max_length = j.value("max_length", t.max_length);
  t.stride = j.value("stride", t.stride);
  const std::string strategy = j.value("strategy", std::string("LongestFirst"));
  if (strategy == "OnlyFirst") {
    t.strategy = TruncationStrategy::OnlyFirst;
  } else if (strategy == "OnlySecond") {
    t.strategy = TruncationStrategy::OnlySecond;
  } else if (strategy != "LongestFirst") {
    return make_error("unsupported truncation strategy " + strategy);
  }
  t.direction = j.value("direction", std::string("Right")) == "Left" ? Side::Left : Side::Right;
  return t;
}

std::optional<PaddingParams> parse_padding(const json& j) {
  if (j.is_null()) return std::nullopt;
  PaddingParams p;
  if (auto s = j.find("strategy"); s != j.end() && s->is_object() && s->contains("Fixed")) {
    p.fixed_length = s->at("Fixed").get<std::size_t>();
  }
  p.direction = j.value("direction", std::string("Right")) == "Left" ? Side::Left : Side::Right;
  if (auto m = j.find("pad_to_multiple_of"); m != j.end() && !m->is_null()) {
    p.pad_to_multiple_of = m->get<std::size_t>();
  }
  p.pad_id = j.value("pad_id", 0u);
  p.pad_type_id = j.value("pad_type_id", 0u);
  p.pad_token = j.value("pad_token", std::string("[PAD]"));
  return p;
}

void cut(std::vector<std::uint32_t>& ids, std::size_t length, Side direction) {
  if (ids.size() <= length) return;
  if (direction == Side::Right) {
    ids.resize(length);
  } else {
    ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(length));
  }
}

}  // namespace

struct Tokenizer::Impl {
  std::vector<AddedToken> added;
  AddedTokenMatcher raw_matcher;         // added tokens matched in the text as given
  AddedTokenMatcher normalized_matcher;  // added tokens matched after normalisation
  std::unique_ptr<tok::Normalizer> normalizer;
  std::unique_ptr<tok::PreTokenizer> pre_tokenizer;
  std::unique_ptr<tok::Model> model;
  PostProcessor post = default_post_processor();
  std::optional<TruncationParams> truncation;
  std::optional<PaddingParams> padding;

  Result<std::vector<std::uint32_t>> encode_text(std::string_view text) const {
    std::vector<Segment> segments;
    split_added(raw_matcher, Segment{std::string(text), {}, true}, segments);
    std::vector<std::uint32_t> ids;
    for (Segment& seg : segments) {
      if (seg.token) {
        ids.push_back(*seg.token);
        continue;
      }
      if (normalizer) {
        if (auto r = normalizer->normalize(seg.text); !r) return std::unexpected(r.error());
      }
      std::vector<Segment> parts;
      split_added(normalized_matcher, seg, parts);
      for (Segment& part : parts) {
        if (part.token) {
          ids.push_back(*part.token);
          continue;
        }
        std::vector<tok::Piece> pieces{{std::move(part.text), part.at_origin}};
        if (pre_tokenizer) {
          if (auto r = pre_tokenizer->split(pieces); !r) return std::unexpected(r.error());
        }
        for (const tok::Piece& piece : pieces) {
          if (auto r = model->tokenize(piece.text, ids); !r) return std::unexpected(r.error());
        }
      }
    }
    return ids;
  }

  Result<void> truncate(std::vector<std::uint32_t>& a, std::vector<std::uint32_t>* b,
                        bool add_special_tokens) const {
    if (!truncation) return {};
    const std::size_t added = add_special_tokens ? post.added_tokens(b != nullptr) : 0;
    const std::size_t max = truncation->max_length > added ? truncation->max_length - added : 0;
    const Side dir = truncation->direction;
    const std::size_t total = a.size() + (b ? b->size() : 0);
    if (total <= max) return {};
    if (!b) {
      cut(a, max, dir);
      return {};
    }
    switch (truncation->strategy) {
      case TruncationStrategy::LongestFirst: {
        // Shorten the longer text first; when both are too long, share the length evenly.
        std::size_t n1 = a.size();
        std::size_t n2 = b->size();
        const bool swapped = n1 > n2;
        if (swapped) std::swap(n1, n2);
        n2 = n1 > max ? n1 : std::max(n1, max - n1);
        if (n1 + n2 > max) {
          n1 = max / 2;
          n2 = n1 + max % 2;
        }
        if (swapped) std::swap(n1, n2);
        cut(a, n1, dir);
        cut(*b, n2, dir);
        return {};
      }
      case TruncationStrategy::OnlyFirst:
      case TruncationStrategy::OnlySecond: {
        std::vector<std::uint32_t>& target =
            truncation->strategy == TruncationStrategy::OnlyFirst ? a : *b;
        const std::size_t remove = total - max;
        if (target.size() < remove) {
          return make_error("truncation: the text to shorten is too short for the maximum length");
        }
        cut(target, target.size() - remove, dir);
        return {};
      }
    }
    return {};
  }

  Result<Encoding> encode(std::string_view first, const std::string* second,
                          bool add_special_tokens) const {
    auto a = encode_text(first);
    if (!a) return std::unexpected(a.error());
    Result<std::vector<std::uint32_t>> b;
    if (second) {
      b = encode_text(*second);
      if (!b) return std::unexpected(b.error());
    }
    if (auto r = truncate(*a, second ? &*b : nullptr, add_special_tokens); !r) {
      return std::unexpected(r.error());
    }
    Encoding out;
    auto append_sequence = [&](const std::vector<std::uint32_t>& ids, std::uint32_t type_id) {
      out.ids.insert(out.ids.end(), ids.begin(), ids.end());
      out.type_ids.insert(out.type_ids.end(), ids.size(), type_id);
    };
    if (!add_special_tokens) {
      append_sequence(*a, 0);
      if (second) append_sequence(*b, post.keep_pair_type ? 1 : 0);
    } else {
      for (const TemplatePart& part : second ? post.pair : post.single) {
        if (part.sequence < 0) {
          out.ids.insert(out.ids.end(), part.special_ids.begin(), part.special_ids.end());
          out.type_ids.insert(out.type_ids.end(), part.special_ids.size(), part.type_id);
        } else if (part.sequence == 0) {
          append_sequence(*a, part.type_id);
        } else if (second) {
          append_sequence(*b, part.type_id);
        }
      }
    }
    out.attention_mask.assign(out.ids.size(), 1);
    return out;
  }

  void pad(std::vector<Encoding>& batch) const {
    if (!padding || batch.empty()) return;
    std::size_t length = padding->fixed_length.value_or(0);
    if (!padding->fixed_length) {
      for (const Encoding& e : batch) length = std::max(length, e.ids.size());
    }
    if (const std::size_t m = padding->pad_to_multiple_of.value_or(0); m > 0 && length % m) {
      length += m - length % m;
    }
    for (Encoding& e : batch) {
      if (e.ids.size() >= length) continue;
      const std::size_t n = length - e.ids.size();
      const bool left = padding->direction == Side::Left;
      auto extend = [&](std::vector<std::uint32_t>& v, std::uint32_t value) {
        v.insert(left ? v.begin() : v.end(), n, value);
      };
      extend(e.ids, padding->pad_id);
      extend(e.type_ids, padding->pad_type_id);
      extend(e.attention_mask, 0);
    }
  }

  template <typename EncodeOne>
  Result<std::vector<Encoding>> encode_all(std::size_t count, EncodeOne encode_one) const {
    std::vector<Result<Encoding>> results(count, make_error(""));
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { results[i] = encode_one(i); });
    std::vector<Encoding> batch;
    batch.reserve(count);
    for (auto& r : results) {
      if (!r) return std::unexpected(r.error());
      batch.push_back(std::move(*r));
    }
    pad(batch);
    return batch;
  }
};

Tokenizer::Tokenizer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Tokenizer::Tokenizer(Tokenizer&&) noexcept = default;
Tokenizer& Tokenizer::operator=(Tokenizer&&) noexcept = default;
Tokenizer::~Tokenizer() = default;

Result<Tokenizer> Tokenizer::from_file(const std::filesystem::path& path) {
  // The largest definition of the catalogue is about 25 MB; anything far larger, or anything
  // but a regular file, is no definition of ours.
  constexpr std::uintmax_t kMaxDefinitionBytes = 128u << 20;
  auto read = platform::read_regular_file_up_to(path, kMaxDefinitionBytes);
  if (!read) {
    return make_error("cannot open tokenizer definition " + path.string() + ": " +
                      read.error().message);
  }
  if (!*read) {
    return make_error("tokenizer definition " + path.string() +
                      " is not a regular file of at most 128 MiB");
  }
  const std::string& bytes = **read;
  auto tokenizer = from_json(bytes);
  if (!tokenizer) return make_error(path.string() + ": " + tokenizer.error().message);
  return tokenizer;
}

Result<Tokenizer> Tokenizer::from_json(std::string_view text) {
  try {
    const json j = json::parse(text);
    if (!j.is_object()) return make_error("tokenizer definition is not a JSON object");
    auto impl = std::make_unique<Impl>();
    auto model = tok::make_model(j.value("model", json()));
    if (!model) return std::unexpected(model.error());
    impl->model = std::move(*model);
    auto normalizer = tok::make_normalizer(j.value("normalizer", json()));
    if (!normalizer) return std::unexpected(normalizer.error());
    impl->normalizer = std::move(*normalizer);
    auto pre = tok::make_pre_tokenizer(j.value("pre_tokenizer", json()));
    if (!pre) return std::unexpected(pre.error());
    impl->pre_tokenizer = std::move(*pre);
    auto post = make_post_processor(j.value("post_processor", json()));
    if (!post) return std::unexpected(post.error());
    if (*post) impl->post = std::move(**post);
    auto truncation = parse_truncation(j.value("truncation", json()));
    if (!truncation) return std::unexpected(truncation.error());
    impl->truncation = *truncation;
    impl->padding = parse_padding(j.value("padding", json()));

    for (const json& t : j.value("added_tokens", json::array())) {
      impl->added.push_back({t.at("content").get<std::string>(), t.at("id").get<std::uint32_t>(),
                             t.value("single_word", false), t.value("lstrip", false),
                             t.value("rstrip", false), t.value("normalized", false)});
    }
    for (const AddedToken& t : impl->added) {
      if (!t.normalized) {
        impl->raw_matcher.add(t.content, &t);
        continue;
      }
      std::string pattern = t.content;
      if (impl->normalizer) {
        if (auto r = impl->normalizer->normalize(pattern); !r) return std::unexpected(r.error());
      }
      impl->normalized_matcher.add(std::move(pattern), &t);
    }
    impl->raw_matcher.finish();
    impl->normalized_matcher.finish();
    return Tokenizer(std::move(impl));
  } catch (const json::exception& e) {
    return make_error(std::string("tokenizer definition: ") + e.what());
  }
}

const std::optional<TruncationParams>& Tokenizer::truncation() const { return impl_->truncation; }
void Tokenizer::set_truncation(std::optional<TruncationParams> params) {
  impl_->truncation = params;
}
const std::optional<PaddingParams>& Tokenizer::padding() const { return impl_->padding; }
void Tokenizer::set_padding(std::optional<PaddingParams> params) {
  impl_->padding = std::move(params);
}

std::optional<std::uint32_t> Tokenizer::token_to_id(std::string_view token) const {
  for (const AddedToken& t : impl_->added) {
    if (t.content == token) return t.id;
  }
  return impl_->model->token_to_id(token);
}

Result<std::vector<Encoding>> Tokenizer::encode_batch(std::span<const std::string> texts,
                                                      bool add_special_tokens) const {
  return impl_->encode_all(texts.size(), [&](std::size_t i) {
    return impl_->encode(texts[i], nullptr, add_special_tokens);
  });
}

Result<std::vector<Encoding>> Tokenizer::encode_pair_batch(
    std::span<const std::pair<std::string, std::string>> pairs, bool add_special_tokens) const {
  return impl_->encode_all(pairs.size(), [&](std::size_t i) {
    return impl_->encode(pairs[i].first, &pairs[i].second, add_special_tokens);
  });
}

}  // namespace vorn::embed
