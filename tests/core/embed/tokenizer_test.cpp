#include "core/embed/tokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

namespace vorn::embed {
namespace {

using nlohmann::json;
using Ids = std::vector<std::uint32_t>;

json added_token(const std::string& content, std::uint32_t id, bool lstrip = false) {
  return {{"id", id},        {"content", content},  {"single_word", false}, {"lstrip", lstrip},
          {"rstrip", false}, {"normalized", false}, {"special", true}};
}

json special(const std::string& token, std::uint32_t type_id) {
  return {{"SpecialToken", {{"id", token}, {"type_id", type_id}}}};
}
json sequence(const std::string& id, std::uint32_t type_id) {
  return {{"Sequence", {{"id", id}, {"type_id", type_id}}}};
}

Tokenizer load(const json& definition) {
  auto t = Tokenizer::from_json(definition.dump());
  if (!t) throw std::runtime_error(t.error().message);
  return std::move(*t);
}

Encoding encode(const Tokenizer& t, const std::string& text) {
  auto r = t.encode_batch(std::vector<std::string>{text}, true);
  if (!r) throw std::runtime_error(r.error().message);
  return r->at(0);
}

Encoding encode_pair(const Tokenizer& t, const std::string& a, const std::string& b) {
  auto r = t.encode_pair_batch(std::vector<std::pair<std::string, std::string>>{{a, b}}, true);
  if (!r) throw std::runtime_error(r.error().message);
  return r->at(0);
}

// ---- WordPiece with the BERT normaliser and pre-tokeniser -------------------------------

json wordpiece_definition() {
  const std::vector<std::string> vocab{"[PAD]", "[UNK]", "[CLS]", "[SEP]",  "[MASK]", "the",
                                       "quick", "brown", "fox",   "un",     "##aff",  "##able",
                                       ",",     "!",     "cafe",  "\u4E2D", "##s",    "run"};
  json v = json::object();
  for (std::uint32_t i = 0; i < vocab.size(); ++i) v[vocab[i]] = i;
  return {{"version", "1.0"},
          {"truncation", nullptr},
          {"padding", nullptr},
          {"added_tokens",
           {added_token("[PAD]", 0), added_token("[UNK]", 1), added_token("[CLS]", 2),
            added_token("[SEP]", 3), added_token("[MASK]", 4)}},
          {"normalizer",
           {{"type", "BertNormalizer"},
            {"clean_text", true},
            {"handle_chinese_chars", true},
            {"strip_accents", nullptr},
            {"lowercase", true}}},
          {"pre_tokenizer", {{"type", "BertPreTokenizer"}}},
          {"post_processor",
           {{"type", "TemplateProcessing"},
            {"single", {special("[CLS]", 0), sequence("A", 0), special("[SEP]", 0)}},
            {"pair",
             {special("[CLS]", 0), sequence("A", 0), special("[SEP]", 0), sequence("B", 1),
              special("[SEP]", 1)}},
            {"special_tokens",
             {{"[CLS]", {{"id", "[CLS]"}, {"ids", {2}}, {"tokens", {"[CLS]"}}}},
              {"[SEP]", {{"id", "[SEP]"}, {"ids", {3}}, {"tokens", {"[SEP]"}}}}}}}},
          {"decoder", nullptr},
          {"model",
           {{"type", "WordPiece"},
            {"unk_token", "[UNK]"},
            {"continuing_subword_prefix", "##"},
            {"max_input_chars_per_word", 100},
            {"vocab", v}}}};
}

TEST(Tokenizer, WordPieceLowerCasesStripsAccentsAndSplitsPunctuationAndIdeographs) {
  const Tokenizer t = load(wordpiece_definition());
  const std::pair<std::string, Ids> cases[] = {
      {"The QUICK, brown fox!", {2, 5, 6, 12, 7, 8, 13, 3}},
      {"unaffable Caf\u00E9", {2, 9, 10, 11, 14, 3}},
      {"runs\u4E2Dx", {2, 17, 16, 15, 1, 3}},        // unknown "x" is [UNK]
      {"fox\u0007[SEP]the\u00A0", {2, 8, 3, 5, 3}},  // control removed, added token kept
      {"", {2, 3}},
  };
  for (const auto& [text, ids] : cases) {
    const Encoding e = encode(t, text);
    EXPECT_EQ(e.ids, ids) << text;
    EXPECT_EQ(e.type_ids, Ids(ids.size(), 0)) << text;
    EXPECT_EQ(e.attention_mask, Ids(ids.size(), 1)) << text;
  }
  const Encoding pair = encode_pair(t, "the fox", "quick brown");
  EXPECT_EQ(pair.ids, (Ids{2, 5, 8, 3, 6, 7, 3}));
  EXPECT_EQ(pair.type_ids, (Ids{0, 0, 0, 0, 1, 1, 1}));
}

TEST(Tokenizer, LongestFirstTruncationShortensTheLongerTextFirst) {
  Tokenizer t = load(wordpiece_definition());
  t.set_truncation(TruncationParams{6});
  // Budget 3 after [CLS] [SEP] [SEP]: the one-token text stays whole.
  EXPECT_EQ(encode_pair(t, "the quick brown fox", "the").ids, (Ids{2, 5, 6, 3, 5, 3}));
  EXPECT_EQ(encode_pair(t, "the", "the quick brown fox").ids, (Ids{2, 5, 3, 5, 6, 3}));
  // Both too long: the budget is shared, the odd token going to the second text.
  t.set_truncation(TruncationParams{8});
  EXPECT_EQ(encode_pair(t, "the quick brown fox", "fox brown quick the").ids,
            (Ids{2, 5, 6, 3, 8, 7, 6, 3}));
  // One text keeps its start.
  t.set_truncation(TruncationParams{4});
  EXPECT_EQ(encode(t, "the quick brown fox").ids, (Ids{2, 5, 6, 3}));
  t.set_truncation(TruncationParams{4, 0, TruncationStrategy::LongestFirst, Side::Left});
  EXPECT_EQ(encode(t, "the quick brown fox").ids, (Ids{2, 7, 8, 3}));
}

TEST(Tokenizer, PaddingFollowsTheLongestOfTheBatchOrTheDefinition) {
  Tokenizer t = load(wordpiece_definition());
  EXPECT_FALSE(t.padding());
  t.set_padding(PaddingParams{});
  auto batch = t.encode_batch(std::vector<std::string>{"the", "the quick brown"}, true);
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)[0].ids, (Ids{2, 5, 3, 0, 0}));
  EXPECT_EQ((*batch)[0].attention_mask, (Ids{1, 1, 1, 0, 0}));
  EXPECT_EQ((*batch)[1].attention_mask, (Ids{1, 1, 1, 1, 1}));

  json with_padding = wordpiece_definition();
  with_padding["padding"] = {{"strategy", {{"Fixed", 4}}},
                             {"direction", "Left"},
                             {"pad_to_multiple_of", nullptr},
                             {"pad_id", 4},
                             {"pad_type_id", 1},
                             {"pad_token", "[MASK]"}};
  const Tokenizer fixed = load(with_padding);
  ASSERT_TRUE(fixed.padding());
  EXPECT_EQ(fixed.padding()->pad_id, 4u);
  const Encoding e = encode(fixed, "fox");
  EXPECT_EQ(e.ids, (Ids{4, 2, 8, 3}));
  EXPECT_EQ(e.type_ids, (Ids{1, 0, 0, 0}));
  EXPECT_EQ(e.attention_mask, (Ids{0, 1, 1, 1}));
}

// ---- byte-level BPE ----------------------------------------------------------------------

json bpe_definition(bool merges_as_pairs) {
  // "\u0120" is the byte-level form of a space; "\u00C3\u00A9" that of the UTF-8 bytes of é.
  const std::vector<std::string> vocab{
      "<s>",          "<pad>", "</s>",      "<unk>",       "h",  "e",  "l",      "o",
      "\u0120",       "w",     "r",         "d",           "he", "ll", "llo",    "hello",
      "\u0120w",      "or",    "\u0120wor", "\u0120world", "ld", "!",  "\u00C3", "\u00A9",
      "\u00C3\u00A9", "<mask>"};
  json v = json::object();
  for (std::uint32_t i = 0; i < vocab.size(); ++i) v[vocab[i]] = i;
  const std::vector<std::pair<std::string, std::string>> merges{
      {"h", "e"}, {"l", "l"}, {"ll", "o"},       {"he", "llo"},       {"\u0120", "w"},
      {"o", "r"}, {"l", "d"}, {"\u0120w", "or"}, {"\u0120wor", "ld"}, {"\u00C3", "\u00A9"}};
  json m = json::array();
  for (const auto& [a, b] : merges) m.push_back(merges_as_pairs ? json{a, b} : json(a + " " + b));
  return {
      {"added_tokens",
       {added_token("<s>", 0), added_token("</s>", 2), added_token("<mask>", 25, /*lstrip=*/true)}},
      {"normalizer", nullptr},
      {"pre_tokenizer",
       {{"type", "ByteLevel"},
        {"add_prefix_space", false},
        {"trim_offsets", true},
        {"use_regex", true}}},
      {"post_processor",
       {{"type", "RobertaProcessing"},
        {"sep", {"</s>", 2}},
        {"cls", {"<s>", 0}},
        {"trim_offsets", true},
        {"add_prefix_space", false}}},
      {"model",
       {{"type", "BPE"},
        {"dropout", nullptr},
        {"unk_token", nullptr},
        {"continuing_subword_prefix", ""},
        {"end_of_word_suffix", ""},
        {"fuse_unk", false},
        {"byte_fallback", false},
        {"vocab", v},
        {"merges", m}}}};
}

TEST(Tokenizer, ByteLevelBpeAppliesMergesByRank) {
  for (bool pairs : {false, true}) {
    const Tokenizer t = load(bpe_definition(pairs));
    const std::pair<std::string, Ids> cases[] = {
        {"hello world!", {0, 15, 19, 21, 2}},
        {"h\u00E9", {0, 4, 24, 2}},             // two bytes merged into one token
        {"hx", {0, 4, 2}},                      // no unknown token: the byte is dropped
        {"hello <mask>!", {0, 15, 25, 21, 2}},  // lstrip takes the space before the mask
    };
    for (const auto& [text, ids] : cases) EXPECT_EQ(encode(t, text).ids, ids) << text;
    const Encoding pair = encode_pair(t, "hello", "world");
    EXPECT_EQ(pair.ids, (Ids{0, 15, 2, 2, 9, 17, 20, 2}));
    EXPECT_EQ(pair.type_ids, Ids(8, 0));
  }
}

// ---- Unigram with the SentencePiece precompiled normaliser -------------------------------

std::string base64(const std::string& bytes) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? abc[v & 63] : '=';
  }
  return out;
}

// A SentencePiece character map: a double-array trie of the keys (one block of 256 units per
// node) whose leaves point into the NUL-separated replacements.
std::string precompiled_charsmap(const std::map<std::string, std::string>& entries) {
  struct Node {
    std::map<unsigned char, int> kids;
    std::optional<std::uint32_t> value;
  };
  std::vector<Node> nodes(1);
  std::string replacements;
  for (const auto& [key, replacement] : entries) {
    int n = 0;
    for (unsigned char c : key) {
      auto it = nodes[n].kids.find(c);
      if (it == nodes[n].kids.end()) {
        nodes.push_back({});
        it = nodes[n].kids.emplace(c, static_cast<int>(nodes.size() - 1)).first;
      }
      n = it->second;
    }
    nodes[n].value = static_cast<std::uint32_t>(replacements.size());
    replacements += replacement + '\0';
  }
  std::vector<std::uint32_t> units(256 * (nodes.size() + 1), 0);
  std::vector<std::uint32_t> position(nodes.size(), 0);
  std::uint32_t next_block = 1;
  for (std::size_t n = 0; n < nodes.size(); ++n) {  // parents come before their children
    const std::uint32_t base = 256 * next_block++;
    units[position[n]] |= (position[n] ^ base) << 10;
    if (nodes[n].value) units[base] = (1u << 31) | *nodes[n].value;
    for (auto [label, kid] : nodes[n].kids) {
      const std::uint32_t slot = base ^ label;
      units[slot] = label | (nodes[kid].value ? 1u << 8 : 0u);
      position[kid] = slot;
    }
  }
  std::string blob(4, '\0');
  const std::uint32_t trie_bytes = static_cast<std::uint32_t>(units.size() * 4);
  std::memcpy(blob.data(), &trie_bytes, 4);
  blob.append(reinterpret_cast<const char*>(units.data()), trie_bytes);
  return base64(blob + replacements);
}

json unigram_definition() {
  const std::vector<std::pair<std::string, double>> pieces{
      {"<s>", 0},          {"<pad>", 0},     {"</s>", 0}, {"<unk>", 0},        {"\u2581", -2},
      {"\u2581hello", -3}, {"\u2581he", -4}, {"llo", -4}, {"\u2581world", -3}, {"\u2581wor", -4},
      {"ld", -4},          {"h", -5},        {"e", -5},   {"l", -5},           {"o", -5},
      {"\u2581w", -5},     {"!", -5},        {"a", -5},   {"ffi", -5},         {"\u2581a", -5}};
  json vocab = json::array();
  for (const auto& [p, s] : pieces) vocab.push_back({p, s});
  const std::string charsmap =
      precompiled_charsmap({{"\uFB03", "ffi"}, {"\uFF28", "h"}, {"\u3000", " "}, {"e\u0301", "e"}});
  return {
      {"added_tokens", {added_token("<s>", 0), added_token("</s>", 2)}},
      {"normalizer",
       {{"type", "Sequence"},
        {"normalizers",
         {{{"type", "Precompiled"}, {"precompiled_charsmap", charsmap}},
          {{"type", "Replace"}, {"pattern", {{"Regex", " {2,}"}}}, {"content", " "}}}}}},
      {"pre_tokenizer",
       {{"type", "Metaspace"},
        {"replacement", "\u2581"},
        {"prepend_scheme", "always"},
        {"split", true}}},
      {"post_processor",
       {{"type", "TemplateProcessing"},
        {"single", {special("<s>", 0), sequence("A", 0), special("</s>", 0)}},
        {"pair",
         {special("<s>", 0), sequence("A", 0), special("</s>", 0), special("</s>", 0),
          sequence("B", 1), special("</s>", 1)}},
        {"special_tokens",
         {{"<s>", {{"id", "<s>"}, {"ids", {0}}, {"tokens", {"<s>"}}}},
          {"</s>", {{"id", "</s>"}, {"ids", {2}}, {"tokens", {"</s>"}}}}}}}},
      {"model", {{"type", "Unigram"}, {"unk_id", 3}, {"byte_fallback", false}, {"vocab", vocab}}}};
}

TEST(Tokenizer, UnigramFindsTheBestScoringSplitAfterThePrecompiledMap) {
  const Tokenizer t = load(unigram_definition());
  const std::pair<std::string, Ids> cases[] = {
      // Full-width H and ideographic spaces map to ASCII; the space run collapses.
      {"\uFF28ello\u3000\u3000world!", {0, 5, 8, 16, 2}},
      {"a\uFB03", {0, 19, 18, 2}},  // "▁a" + "ffi" beats "▁" + "a" + "ffi"
      {"he\u0301llo", {0, 5, 2}},   // the whole grapheme e + accent maps to "e"
      {"xyz", {0, 4, 3, 2}},        // unknown characters fuse into one unknown
      {"ax", {0, 19, 3, 2}},
  };
  for (const auto& [text, ids] : cases) EXPECT_EQ(encode(t, text).ids, ids) << text;
  const Encoding pair = encode_pair(t, "hello", "world");
  EXPECT_EQ(pair.ids, (Ids{0, 5, 2, 2, 8, 2}));
  EXPECT_EQ(pair.type_ids, (Ids{0, 0, 0, 0, 1, 1}));
}

TEST(Tokenizer, PairTruncationKeepsAShortQueryWhole) {
  Tokenizer t = load(unigram_definition());
  t.set_truncation(TruncationParams{256});
  std::string query = "hello";
  for (int i = 1; i < 10; ++i) query += " hello";
  std::string passage = "world";
  for (int i = 1; i < 1000; ++i) passage += " world";
  const Encoding e = encode_pair(t, query, passage);
  ASSERT_EQ(e.ids.size(), 256u);
  EXPECT_EQ(Ids(e.ids.begin() + 1, e.ids.begin() + 11), Ids(10, 5));
  EXPECT_EQ(Ids(e.ids.begin() + 11, e.ids.begin() + 13), (Ids{2, 2}));
  EXPECT_EQ(e.ids.back(), 2u);
  EXPECT_EQ(std::count(e.ids.begin(), e.ids.end(), 8u), 242);
}

TEST(Tokenizer, DefinitionsItCannotServeAreErrors) {
  json unknown_model = wordpiece_definition();
  unknown_model["model"]["type"] = "WordLevel";
  json bad_regex = unigram_definition();
  bad_regex["normalizer"]["normalizers"][1]["pattern"]["Regex"] = "(";
  json bad_merge = bpe_definition(false);
  bad_merge["model"]["merges"].push_back("q z");
  for (const std::string& text : {unknown_model.dump(), bad_regex.dump(), bad_merge.dump(),
                                  std::string("{\"model\": "), std::string("[]")}) {
    EXPECT_FALSE(Tokenizer::from_json(text)) << text.substr(0, 40);
  }
  EXPECT_FALSE(Tokenizer::from_file("/nonexistent/tokenizer.json"));
}

}  // namespace
}  // namespace vorn::embed

namespace vorn::embed {
namespace {

// A WordPiece vocabulary small enough to read the pieces off the ids.
json small_wordpiece() {
  const std::vector<std::string> vocab{"[UNK]", "a",   "b",   "1",   "2", "12",
                                       "-",     "##-", "##b", "##2", "x", "##a"};
  json v = json::object();
  for (std::uint32_t i = 0; i < vocab.size(); ++i) v[vocab[i]] = i;
  return {{"model", {{"type", "WordPiece"}, {"unk_token", "[UNK]"}, {"vocab", v}}}};
}

Ids ids_without_specials(const json& definition, const std::string& text) {
  const Tokenizer t = load(definition);
  auto r = t.encode_batch(std::vector<std::string>{text}, false);
  if (!r) throw std::runtime_error(r.error().message);
  return r->at(0).ids;
}

json split_on(const json& pattern, const std::string& behavior, bool invert = false) {
  return {{"type", "Split"}, {"pattern", pattern}, {"behavior", behavior}, {"invert", invert}};
}

TEST(Tokenizer, PreTokenisersSplitByTheirBehaviour) {
  const json dash = {{"String", "-"}};
  const json digits_individual = {{"type", "Digits"}, {"individual_digits", true}};
  struct Case {
    json pre_tokenizer;
    std::string text;
    Ids ids;
  };
  const Case cases[] = {
      {digits_individual, "a12", {1, 3, 4}},
      {{{"type", "Digits"}, {"individual_digits", false}}, "a12", {1, 5}},
      {split_on(dash, "Removed"), "a-b", {1, 2}},
      {split_on(dash, "Isolated"), "a-b", {1, 6, 2}},
      {split_on(dash, "MergedWithPrevious"), "a-b", {1, 7, 2}},
      {split_on(dash, "MergedWithNext"), "a-b", {1, 6, 8}},
      {split_on(dash, "Contiguous"), "a--b", {1, 6, 7, 2}},
      {split_on({{"Regex", "[0-9]"}}, "Removed"), "a1b", {1, 2}},
      {split_on({{"Regex", "[ab]"}}, "Removed", /*invert=*/true), "a1b", {1, 2}},
      {{{"type", "Whitespace"}}, "a  b-x", {1, 2, 6, 10}},
      {{{"type", "Punctuation"}, {"behavior", "Isolated"}}, "a-b", {1, 6, 2}},
      {{{"type", "CharDelimiterSplit"}, {"delimiter", "x"}}, "axb", {1, 2}},
      {{{"type", "Sequence"},
        {"pretokenizers", {{{"type", "WhitespaceSplit"}}, digits_individual}}},
       "a12 x",
       {1, 3, 4, 10}},
  };
  for (const Case& c : cases) {
    json definition = small_wordpiece();
    definition["pre_tokenizer"] = c.pre_tokenizer;
    EXPECT_EQ(ids_without_specials(definition, c.text), c.ids) << c.pre_tokenizer.dump();
  }
}

TEST(Tokenizer, NormalisersRewriteTheTextBeforeTheModel) {
  auto type = [](const char* t) { return json{{"type", t}}; };
  struct Case {
    json normalizer;
    std::string text;
    Ids ids;
  };
  const Case cases[] = {
      {{{"type", "Sequence"}, {"normalizers", {type("NFKC"), type("Lowercase")}}},
       "\uFF21 \uFF22",
       {1, 2}},
      {{{"type", "Sequence"}, {"normalizers", {type("NFD"), type("StripAccents")}}}, "\u00E1", {1}},
      {{{"type", "Strip"}, {"strip_left", true}, {"strip_right", true}}, " \u3000a b\t ", {1, 2}},
      {{{"type", "Prepend"}, {"prepend", "a"}}, "b", {1, 8}},
      {{{"type", "Replace"}, {"pattern", {{"String", "x"}}}, {"content", "a"}}, "xb", {1, 8}},
  };
  for (const Case& c : cases) {
    json definition = small_wordpiece();
    definition["normalizer"] = c.normalizer;
    definition["pre_tokenizer"] = {{"type", "WhitespaceSplit"}};
    EXPECT_EQ(ids_without_specials(definition, c.text), c.ids) << c.normalizer.dump();
  }
}

TEST(Tokenizer, AddedTokensHonourWordBoundariesStrippingAndNormalisation) {
  json definition = small_wordpiece();
  definition["pre_tokenizer"] = {{"type", "WhitespaceSplit"}};
  definition["normalizer"] = {{"type", "Lowercase"}};
  json x = added_token("x", 10);
  x["single_word"] = true;
  json dash = added_token("-", 6);
  dash["rstrip"] = true;
  json b = added_token("B", 2);
  b["normalized"] = true;  // matched in the lower-cased text
  definition["added_tokens"] = {x, dash, b};
  EXPECT_EQ(ids_without_specials(definition, "x a"), (Ids{10, 1}));
  EXPECT_EQ(ids_without_specials(definition, "ax"), (Ids{0}));  // inside a word: no token
  EXPECT_EQ(ids_without_specials(definition, "a-  b"), (Ids{1, 6, 2}));
  EXPECT_EQ(ids_without_specials(definition, "aB"), (Ids{1, 2}));

  definition["post_processor"] = {
      {"type", "BertProcessing"}, {"sep", {"-", 6}}, {"cls", {"x", 10}}};
  const Tokenizer t = load(definition);
  const Encoding pair = encode_pair(t, "a", "b");
  EXPECT_EQ(pair.ids, (Ids{10, 1, 6, 2, 6}));
  EXPECT_EQ(pair.type_ids, (Ids{0, 0, 0, 1, 1}));
}

TEST(Tokenizer, BpeFallsBackToBytesThenToOneUnknown) {
  const json definition = {{"model",
                            {{"type", "BPE"},
                             {"unk_token", "<unk>"},
                             {"fuse_unk", true},
                             {"byte_fallback", true},
                             {"vocab", {{"<unk>", 0}, {"<0xC3>", 1}, {"<0xA9>", 2}, {"a", 3}}},
                             {"merges", json::array()}}}};
  EXPECT_EQ(ids_without_specials(definition, "a\u00E9"), (Ids{3, 1, 2}));
  // ç needs <0xA7>, which is missing: it and the next unknown fuse into one <unk>.
  EXPECT_EQ(ids_without_specials(definition, "a\u00E7\u00E7a"), (Ids{3, 0, 3}));
}

TEST(Tokenizer, PaddingRoundsUpToAMultiple) {
  Tokenizer t = load(wordpiece_definition());
  PaddingParams padding;
  padding.pad_to_multiple_of = 4;
  t.set_padding(padding);
  auto batch = t.encode_batch(std::vector<std::string>{"the fox", "fox"}, true);
  ASSERT_TRUE(batch);
  EXPECT_EQ((*batch)[0].ids, (Ids{2, 5, 8, 3}));
  EXPECT_EQ((*batch)[1].ids, (Ids{2, 8, 3, 0}));
}

}  // namespace
}  // namespace vorn::embed
