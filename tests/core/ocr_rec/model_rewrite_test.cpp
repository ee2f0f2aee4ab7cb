// Rewriting the recognition model: the exact bytes written, the models refused, and the real
// recogniser whose rewritten outputs must agree with an arg-max over its original output.
#include "core/ocr_rec/model_rewrite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string_view>

#include "core/ort/session.h"
#include "tests/core/ocr_rec/test_pages.h"

namespace vorn::ocr_rec {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(VORN_SOURCE_DIR) / "tests/fixtures/ocr_rec";

Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes len_field(std::uint8_t number, const Bytes& payload) {
  Bytes out;
  write_len_field(out, number, payload);
  return out;
}

// An opset_import entry; an empty domain is left out.
Bytes opset_entry(std::string_view domain, std::uint8_t version) {
  Bytes entry;
  if (!domain.empty()) entry = len_field(1, text_bytes(domain));
  entry.push_back(0x10);
  entry.push_back(version);
  return len_field(8, entry);
}

std::vector<std::string> output_names(const Bytes& model) {
  std::vector<std::string> names;
  const auto top = parse_proto_fields(model).value();
  for (const ProtoField& f : top) {
    if (f.number != 7) continue;
    const std::span<const std::uint8_t> graph(model.data() + f.payload_start,
                                              f.payload_end - f.payload_start);
    const auto graph_fields = parse_proto_fields(graph).value();
    for (const ProtoField& g : graph_fields) {
      if (g.number != 12) continue;
      const auto info = graph.subspan(g.payload_start, g.payload_end - g.payload_start);
      const ProtoField name = parse_proto_fields(info).value().front();
      names.emplace_back(info.begin() + name.payload_start, info.begin() + name.payload_end);
    }
  }
  return names;
}

std::size_t node_count(const Bytes& model) {
  std::size_t count = 0;
  const auto top = parse_proto_fields(model).value();
  for (const ProtoField& f : top) {
    if (f.number != 7) continue;
    const std::span<const std::uint8_t> graph(model.data() + f.payload_start,
                                              f.payload_end - f.payload_start);
    const auto graph_fields = parse_proto_fields(graph).value();
    for (const ProtoField& g : graph_fields) count += g.number == 1;
  }
  return count;
}

TEST(ModelRewrite, PiecesHaveTheirExactBytes) {
  EXPECT_EQ(encode_int_attribute("axis", 2),
            cat({{0x0a, 0x04}, text_bytes("axis"), {0x18, 0x02, 0xa0, 0x01, 0x02}}));
  EXPECT_EQ(encode_int_attribute("keepdims", 0).size(), 15u);
  EXPECT_EQ(encode_tensor_output("best_index", 7),
            cat({{0x0a, 0x0a}, text_bytes("best_index"), {0x12, 0x04, 0x0a, 0x02, 0x08, 0x07}}));
  const Bytes a = {0xaa}, b = {0xbb};
  EXPECT_EQ(encode_node("ArgMax", text_bytes("X"), "best_index", a, b),
            cat({{0x0a, 0x01, 'X', 0x12, 0x0a},
                 text_bytes("best_index"),
                 {0x22, 0x06},
                 text_bytes("ArgMax"),
                 {0x2a, 0x01, 0xaa, 0x2a, 0x01, 0xbb}}));
}

TEST(ModelRewrite, SmallModelGrowsItsGraphLengthAndKeepsTrailingFields) {
  const Bytes head = {0x08, 0x08};  // ir_version 8
  const Bytes graph =
      cat({len_field(2, text_bytes("g")), len_field(12, len_field(1, text_bytes("scores")))});
  const Bytes tail = len_field(14, text_bytes("metadata"));
  const Bytes model = cat({head, opset_entry("", 11), len_field(7, graph), tail});
  ASSERT_LT(graph.size(), 128u);

  auto patched = patch_recognition_model(model);
  ASSERT_TRUE(patched.has_value());
  auto fields = parse_proto_fields(*patched);
  ASSERT_TRUE(fields.has_value());
  ASSERT_EQ(fields->size(), 4u);
  EXPECT_EQ(Bytes(patched->begin(), patched->begin() + (*fields)[2].start),
            cat({head, opset_entry("", 11)}));
  // The graph's length now needs two varint bytes.
  EXPECT_EQ((*fields)[2].payload_start - (*fields)[2].start, 3u);
  EXPECT_EQ(Bytes(patched->begin() + (*fields)[3].start, patched->end()), tail);
  // 151 bytes plus twice the old output's name.
  EXPECT_EQ((*fields)[2].payload_end - (*fields)[2].payload_start, graph.size() - 10 + 151 + 2 * 6);
  EXPECT_EQ(output_names(*patched), (std::vector<std::string>{"best_index", "best_value"}));
  EXPECT_EQ(node_count(*patched), 2u);
}

TEST(ModelRewrite, RefusesModelsOfAnotherForm) {
  const Bytes graph = len_field(12, len_field(1, text_bytes("scores")));
  const Bytes two_outputs = cat({graph, len_field(12, len_field(1, text_bytes("other")))});
  const Bytes unnamed_output = len_field(12, len_field(2, text_bytes("type")));
  struct Case {
    const char* what;
    Bytes model;
    bool accepted;
  };
  const Case cases[] = {
      {"opset 17", cat({opset_entry("", 17), len_field(7, graph)}), true},
      {"opset 18", cat({opset_entry("", 18), len_field(7, graph)}), false},
      {"opset 17 and another domain at 1",
       cat({opset_entry("", 17), opset_entry("ai.onnx.ml", 1), len_field(7, graph)}), true},
      {"another domain at 40", cat({opset_entry("com.example", 40), len_field(7, graph)}), true},
      {"default domain without version", cat({len_field(8, {}), len_field(7, graph)}), false},
      {"no graph", opset_entry("", 11), false},
      {"two outputs", len_field(7, two_outputs), false},
      {"no output", len_field(7, len_field(2, text_bytes("g"))), false},
      {"output without name", len_field(7, unnamed_output), false},
      {"group at the top level", cat({{0x0b}, len_field(7, graph)}), false},
      {"group inside the graph", len_field(7, cat({graph, {0x1c}})), false},
      {"truncated varint", cat({len_field(7, graph), {0x08, 0x80}}), false},
      {"length past the end", cat({len_field(7, graph), {0x72, 0x05, 0x01}}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(patch_recognition_model(c.model).has_value(), c.accepted) << c.what;
  }
  // A rewritten model has two outputs, so it is not rewritten again.
  auto once = patch_recognition_model(cases[0].model);
  ASSERT_TRUE(once.has_value());
  EXPECT_FALSE(patch_recognition_model(*once).has_value());
}

TEST(ModelRewrite, ParseCoversTheBytesExactly) {
  const Bytes bytes = {0x08, 0x96, 0x01, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x1d, 1, 2, 3, 4};
  auto fields = parse_proto_fields(bytes);
  ASSERT_TRUE(fields.has_value());
  ASSERT_EQ(fields->size(), 3u);
  EXPECT_EQ((*fields)[0].value, 150u);
  EXPECT_EQ((*fields)[1].wire_type, 1);
  EXPECT_EQ((*fields)[2].number, 3u);
  EXPECT_EQ((*fields)[2].end, bytes.size());
  // Eleven varint bytes are too many; a fixed field past the end fails.
  EXPECT_FALSE(parse_proto_fields(
                   Bytes{0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01})
                   .has_value());
  EXPECT_FALSE(parse_proto_fields(Bytes{0x1d, 1, 2, 3}).has_value());
  EXPECT_FALSE(parse_proto_fields(Bytes{0x0f}).has_value());  // wire type 7
}

TEST(ModelRewrite, GeneratedModelsAreRewrittenUpToOpset17Only) {
  testing::init_test_runtime();
  EXPECT_FALSE(patch_recognition_model(read_bytes(kFixtures / "scores_opset18.onnx")).has_value());
  auto patched = patch_recognition_model(read_bytes(kFixtures / "scores_opset17.onnx"));
  ASSERT_TRUE(patched.has_value());
  auto session = ort::Session::from_bytes(*patched, {});
  ASSERT_TRUE(session.has_value()) << session.error().message;
  EXPECT_EQ(session->output_names(), (std::vector<std::string>{"best_index", "best_value"}));
  // Row maxima at 2, 0 and 1; the tie in the last row goes to the lower class.
  const std::vector<float> x = {0, 1, 5, 9, 1, 2, 3, 7, 7};
  const ort::TensorInput input = ort::TensorInput::floats("x", {1, 3, 3}, x);
  const std::vector<std::string> names = {"best_index", "best_value"};
  auto out = session->run(std::span(&input, 1), names);
  ASSERT_TRUE(out.has_value()) << out.error().message;
  EXPECT_EQ((*out)[0].shape(), (std::vector<std::int64_t>{1, 3}));
  const auto index = (*out)[0].int64s();
  EXPECT_EQ(std::vector<std::int64_t>(index.begin(), index.end()),
            (std::vector<std::int64_t>{2, 0, 1}));
  EXPECT_EQ((*out)[1].element_type(), ort::ElementType::Float);
}

TEST(ModelRewrite, RealRecognizerAgreesWithArgMaxOfItsOriginalOutput) {
  testing::init_test_runtime();
  const Bytes original = read_bytes(testing::models_dir() / "pp-ocrv6_small_rec.onnx");
  ASSERT_FALSE(original.empty());
  auto patched = patch_recognition_model(original);
  ASSERT_TRUE(patched.has_value());
  EXPECT_EQ(output_names(*patched), (std::vector<std::string>{"best_index", "best_value"}));
  EXPECT_EQ(node_count(*patched), node_count(original) + 2);

  auto before = ort::Session::from_bytes(original, {.intra_op_threads = 2});
  auto after = ort::Session::from_bytes(*patched, {.intra_op_threads = 2});
  ASSERT_TRUE(before.has_value()) << before.error().message;
  ASSERT_TRUE(after.has_value()) << after.error().message;

  // Two line images: a dark stroke pattern on light ground and a smooth gradient.
  const std::int64_t n = 2, w = 320;
  std::vector<float> x(static_cast<std::size_t>(n * 3 * 48 * w));
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::size_t col = i % w;
    x[i] = i < x.size() / 2 ? ((col / 7) % 3 == 0 ? -1.0f : 0.9f)
                            : static_cast<float>(col) / w * 2 - 1;
  }
  const ort::TensorInput input = ort::TensorInput::floats("x", {n, 3, 48, w}, x);
  const std::string original_name = before->output_names().front();
  auto scores = before->run(std::span(&input, 1), std::span(&original_name, 1));
  ASSERT_TRUE(scores.has_value()) << scores.error().message;
  const std::vector<std::string> names = {"best_index", "best_value"};
  auto best = after->run(std::span(&input, 1), names);
  ASSERT_TRUE(best.has_value()) << best.error().message;

  const auto& shape = scores->front().shape();
  ASSERT_EQ(shape.size(), 3u);
  EXPECT_EQ(shape[2], 6625);
  EXPECT_EQ((*best)[0].shape(), (std::vector<std::int64_t>{shape[0], shape[1]}));
  const auto all = scores->front().floats();
  const auto index = (*best)[0].int64s();
  const auto value = (*best)[1].floats();
  const std::size_t steps = static_cast<std::size_t>(shape[0] * shape[1]);
  ASSERT_EQ(index.size(), steps);
  ASSERT_EQ(value.size(), steps);
  const std::size_t classes = static_cast<std::size_t>(shape[2]);
  for (std::size_t s = 0; s < steps; ++s) {
    const auto row = all.subspan(s * classes, classes);
    const auto top = std::max_element(row.begin(), row.end());
    EXPECT_EQ(index[s], top - row.begin()) << "step " << s;
    EXPECT_NEAR(value[s], *top, 1e-5) << "step " << s;
  }
}

}  // namespace
}  // namespace vorn::ocr_rec
