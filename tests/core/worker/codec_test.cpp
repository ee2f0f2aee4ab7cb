#include "core/protocol/codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/protocol/messages.h"

namespace vorn::protocol {
namespace {

Bytes hex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

std::string to_hex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (auto b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

Bytes request_body(const WorkerRequest& r) {
  auto body = encode_worker_request(r);
  EXPECT_TRUE(body.has_value());
  return body.value_or(Bytes{});
}

Bytes response_body(const WorkerResponse& r) {
  auto body = encode_worker_response(r);
  EXPECT_TRUE(body.has_value());
  return body.value_or(Bytes{});
}

TEST(WorkerCodec, GoldenBytes) {
  struct Case {
    const char* name;
    Bytes actual;
    const char* expected;
  };
  auto varint = [](std::uint64_t v) {
    Bytes b;
    ByteWriter(b).varint(v);
    return b;
  };
  auto zigzag = [](std::int64_t v) {
    Bytes b;
    ByteWriter(b).zigzag(v);
    return b;
  };
  auto rect = [](NormRect r) {
    Bytes b;
    write_norm_rect(r, b);
    return b;
  };
  auto info = [](PdfInfo i) {
    Bytes b;
    write_pdf_info(i, b);
    return b;
  };
  auto outline = [](std::vector<OutlineEntry> e) {
    Bytes b;
    write_outline_entries(e, b);
    return b;
  };
  auto path_units = [](const char* p) {
    Bytes b;
    ByteWriter(b).path(p);
    return b;
  };
  const Case cases[] = {
      {"varint 0", varint(0), "00"},
      {"varint 127", varint(127), "7F"},
      {"varint 128", varint(128), "80 01"},
      {"varint 300", varint(300), "AC 02"},
      {"varint u32 max", varint(0xFFFFFFFFu), "FF FF FF FF 0F"},
      {"varint u16 max", varint(0xFFFF), "FF FF 03"},
      {"varint u64 max", varint(~0ull), "FF FF FF FF FF FF FF FF FF 01"},
      {"zigzag 0", zigzag(0), "00"},
      {"zigzag -1", zigzag(-1), "01"},
      {"zigzag 1", zigzag(1), "02"},
      {"zigzag -2", zigzag(-2), "03"},
      {"zigzag 2", zigzag(2), "04"},
      {"zigzag min", zigzag(std::numeric_limits<std::int64_t>::min()),
       "FF FF FF FF FF FF FF FF FF 01"},
      {"NormRect", rect({0.25f, 0.5f, 0.75f, 1.0f}),
       "00 00 80 3E 00 00 00 3F 00 00 40 3F 00 00 80 3F"},
      {"PdfInfo created only", info({std::nullopt, 1700000000, std::nullopt}),
       "00 01 80 C4 9F D5 0C 00"},
      {"PdfInfo created -1", info({std::nullopt, -1, std::nullopt}), "00 01 01 00"},
      {"PdfInfo all present", info({"A", 0, "T"}), "01 01 41 01 00 01 01 54"},
      {"empty rect list", encode_norm_rect_list({}), "00"},
      {"word box list", encode_word_box_list({{"Hi", {0, 0, 0.5f, 0.5f}}}),
       "01 02 48 69 00 00 00 00 00 00 00 00 00 00 00 3F 00 00 00 3F"},
      {"outline", outline({{"A", 300, 2}}), "01 01 41 AC 02 02"},
      {"path with a byte that is not UTF-8", path_units("a\xFF"), "02 61 FF B9 03"},
      {"path with a two-byte unit", path_units("\xC3\xA9"), "01 E9 01"},
      {"Extract", request_body(request::Extract{"C:\\a.pdf"}), "00 08 43 3A 5C 61 2E 70 64 66"},
      {"ReadInfo empty", request_body(request::ReadInfo{}), "03 00"},
      {"Embed granite",
       request_body(request::Embed{EmbeddingModel::MultilingualGranite, "m", {"q"}, true}),
       "04 01 01 6D 01 01 71 01"},
      {"Rerank", request_body(request::Rerank{EmbeddingModel::EnglishLeafIr, "m", "q", {"p"}}),
       "05 00 01 6D 01 71 01 01 70"},
      {"Ocr", request_body(request::Ocr{"p", {3}, 300.0f, {}}), "01 01 70 01 03 00 00 96 43 00"},
      {"Render", request_body(request::Render{"p", 2, 72.0f, 0.0f, {"x"}, true, false}),
       "02 01 70 02 00 00 90 42 00 00 00 00 01 01 78 01 00"},
      {"ReadOutline", request_body(request::ReadOutline{"p"}), "06 01 70"},
      {"ReadWords", request_body(request::ReadWords{"p", 7}), "07 01 70 07"},
      {"DetectFigures", request_body(request::DetectFigures{"p", {{4, true, false, {}}}}),
       "08 01 70 01 04 01 00 00"},
      {"Error", response_body(response::Error{"x", false, true}), "09 01 78 00 01"},
      {"Info empty", response_body(response::Info{}), "01 00"},
      {"Embedded", response_body(response::Embedded{{{1.0f}}}), "02 01 01 00 00 80 3F"},
      {"Reranked", response_body(response::Reranked{{0.5f}}), "03 01 00 00 00 3F"},
      {"OcrDone", response_body(response::OcrDone{{{1, "t", {}}}}), "04 01 01 01 74 00"},
      {"Figures (label, rect, score, text)",
       response_body(response::Figures{{{2, {{"chart", {0, 0, 1, 1}, 0.5f, "t"}}}}}),
       "05 01 02 01 05 63 68 61 72 74 00 00 00 00 00 00 00 00 00 00 80 3F 00 00 80 3F 00 00 00 "
       "3F 01 74"},
      {"Outline", response_body(response::Outline{{{"T", 1, 0}}}), "06 01 01 54 01 00"},
      {"Words empty", response_body(response::Words{}), "07 00 00"},
      {"Words (boxes, then one optional baseline per box)",
       response_body(response::Words{{{"w", {0, 0, 1, 1}, NormPoint{0.5f, 1}}, {"v", {}}}}),
       "07 02 01 77 00 00 00 00 00 00 00 00 00 00 80 3F 00 00 80 3F 01 76 00 00 00 00 00 00 00 "
       "00 00 00 00 00 00 00 00 00 02 01 00 00 00 3F 00 00 80 3F 00"},
      {"Rendered 1x1", response_body(response::Rendered{1, 1, 1.0f, 2.0f, {1, 2, 3, 4}, {}, 5}),
       "08 01 01 00 00 80 3F 00 00 00 40 04 01 02 03 04 00 05"},
      {"Extracted",
       response_body(response::Extracted{
           1, {{1, "a", true}}, false, {}, {}, {{1, {{0, 0, 1, 1}}}}, "h", "c"}),
       "00 01 01 01 01 61 01 00 00 00 00 00 01 01 01 00 00 00 00 00 00 00 00 00 00 80 3F 00 00 80 "
       "3F 01 68 01 63"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_hex(c.actual), c.expected) << c.name;
}

TEST(WorkerCodec, DecodeErrorsAndLimits) {
  struct Case {
    const char* name;
    const char* body;
    bool is_request;
    std::string_view error;
  };
  const Case cases[] = {
      {"empty request body", "", true, kDecodeEndOfBuffer},
      {"empty response body", "", false, kDecodeEndOfBuffer},
      {"request tag 9", "09", true, kDecodeUnknownTag},
      {"response tag 11", "0B", false, kDecodeUnknownTag},
      {"model choice 2", "04 02 00 00 00", true, kDecodeUnknownTag},
      {"u32 over its fifth byte", "07 00 FF FF FF FF 10", true, kDecodeBadVarint},
      {"u32 with high bit on the fifth byte", "07 00 FF FF FF FF 8F 01", true, kDecodeBadVarint},
      {"u16 path unit with third byte 4", "06 01 FF FF 04", true, kDecodeBadVarint},
      {"count with tenth byte 2", "03 FF FF FF FF FF FF FF FF FF 02", true, kDecodeBadVarint},
      {"boolean 2", "02 00 01 00 00 00 00 00 00 00 00 00 02 00", true, kDecodeBadBool},
      {"option marker 2", "01 01 02", false, kDecodeBadOption},
      {"string not UTF-8", "09 01 FF 00 00", false, kDecodeBadUtf8},
      {"string longer than the body", "09 05 78", false, kDecodeEndOfBuffer},
      {"truncated float", "08 01 01 00 00", false, kDecodeEndOfBuffer},
      {"truncated varint", "07 00 80", true, kDecodeEndOfBuffer},
      {"forged list count", "03 C0 84 3D 00", true, kDecodeEndOfBuffer},
      {"words with a baseline too many", "07 00 01 00", false,
       "word baselines do not match the words"},
      {"forged byte list", "08 01 01 00 00 80 3F 00 00 80 3F FF FF FF FF 0F", false,
       kDecodeEndOfBuffer},
  };
  for (const auto& c : cases) {
    const Bytes body = hex(c.body);
    const std::string error = c.is_request ? decode_worker_request(body).error().message
                                           : decode_worker_response(body).error().message;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(WorkerCodec, LenientReadsAndTrailingBytes) {
  // A longer-than-necessary varint reads as its value; bytes after the message are ignored.
  auto words = decode_worker_request(hex("07 01 70 80 00 FF FF"));
  ASSERT_TRUE(words.has_value());
  EXPECT_EQ(std::get<request::ReadWords>(*words).page, 0u);
  auto max = decode_worker_request(hex("07 00 FF FF FF FF 0F"));
  ASSERT_TRUE(max.has_value());
  EXPECT_EQ(std::get<request::ReadWords>(*max).page, 0xFFFFFFFFu);

  const Bytes list = hex("01 00 00 80 3E 00 00 00 3F 00 00 40 3F 00 00 80 3F AA");
  ByteReader reader(list);
  auto rects = read_norm_rect_list(reader);
  ASSERT_TRUE(rects.has_value());
  EXPECT_EQ(*rects, (std::vector<NormRect>{{0.25f, 0.5f, 0.75f, 1.0f}}));
  EXPECT_EQ(reader.remaining(), 1u);
}

TEST(WorkerCodec, FloatBitPatternsAndPathsSurviveTheRoundTrip) {
  const float nan = std::bit_cast<float>(0x7FC12345u);
  const float neg_zero = -0.0f;
  const NormRect odd{nan, neg_zero, std::numeric_limits<float>::infinity(), 1.0f};
  const Bytes list = encode_norm_rect_list({odd});
  ByteReader reader(list);
  auto back = read_norm_rect_list(reader);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[0].x0), 0x7FC12345u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>((*back)[0].y0), 0x80000000u);
  EXPECT_TRUE(std::isinf((*back)[0].x1));

  const std::filesystem::path odd_path("/tmp/caf\xC3\xA9/\xFF\xFEname\xED\xA0\x80.pdf");
  auto decoded = decode_worker_request(request_body(request::ReadInfo{{odd_path, "/x"}}));
  ASSERT_TRUE(decoded.has_value());
  const auto& paths = std::get<request::ReadInfo>(*decoded).paths;
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].native(), odd_path.native());
}

TEST(WorkerCodec, EveryMessageKindRoundTrips) {
  const std::vector<WorkerRequest> requests = {
      request::Extract{"/a/b.pdf"},
      request::Ocr{"/a.pdf", {1, 2}, 200.0f, {{0.1f, 0.2f, 0.3f, 0.4f}}},
      request::Render{"/a.pdf", 3, 96.0f, 1024.0f, {"foo bar", "ü"}, false, true},
      request::ReadInfo{{"/a.pdf", "/b.pdf"}},
      request::Embed{EmbeddingModel::EnglishLeafIr, "/m", {"one", "two"}, false},
      request::Rerank{EmbeddingModel::MultilingualGranite, "/m", "q", {"p1", "p2"}},
      request::ReadOutline{"/a.pdf"},
      request::ReadWords{"/a.pdf", 9},
      request::DetectFigures{"/a.pdf", {{1, false, true, {{"w", {0, 0, 1, 1}}}}}},
  };
  const char* labels[] = {"extract", "ocr",     "render", "read-info", "embed",
                          "rerank",  "outline", "words",  "figures"};
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(request_kind_label(requests[i]), labels[i]);
    const Bytes body = request_body(requests[i]);
    auto back = decode_worker_request(body);
    ASSERT_TRUE(back.has_value()) << labels[i];
    EXPECT_EQ(back->index(), i);
    EXPECT_EQ(request_body(*back), body) << labels[i];
  }
  const std::vector<WorkerResponse> responses = {
      response::Extracted{2,
                          {{1, "a", false}, {2, "b", true}},
                          true,
                          {"au", 5, "ti"},
                          {{"t", 2, 1}},
                          {{2, {{0, 0, 0.5f, 0.5f}}}},
                          std::string(32, 'a'),
                          "Text cut on page 2"},
      response::Info{{{}, {"x", -7, std::nullopt}}},
      response::Embedded{{{1, 2, 3}, {}}},
      response::Reranked{{0.1f, -2.0f}},
      response::OcrDone{{{1, "text", {{"text", {0, 0, 1, 1}}}}}},
      response::Figures{{{1, {{"table", {0, 0, 1, 1}, 0.9f, "x"}}}}},
      response::Outline{{{"Intro", 1, 0}, {"Sub", 2, 15}}},
      response::Words{{{"w", {0.1f, 0.1f, 0.2f, 0.2f}, NormPoint{0.1f, 0.18f}}}},
      response::Rendered{3, 2, 612, 792, Bytes(24, 0xEE), {{0, 0, 1, 1}}, 4},
      response::Error{"Page 4 out of bounds", true, false},
  };
  for (std::size_t i = 0; i < responses.size(); ++i) {
    const Bytes body = response_body(responses[i]);
    auto back = decode_worker_response(body);
    ASSERT_TRUE(back.has_value()) << i;
    EXPECT_EQ(back->index(), i);
    EXPECT_EQ(response_body(*back), body) << i;
  }
}

TEST(WorkerCodec, RenderedPixelBytesMustMatchItsSize) {
  auto body = response_body(response::Rendered{3, 2, 1, 1, Bytes(23, 0), {}, 1});
  auto decoded = decode_worker_response(body);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_NE(decoded.error().message.find("3x2"), std::string::npos);
  // 2^31 × 2^31 × 4 wraps to 0 in 64 bits: it must not pass as an empty bitmap.
  auto wrapped = response_body(response::Rendered{1u << 31, 1u << 31, 1, 1, {}, {}, 1});
  EXPECT_FALSE(decode_worker_response(wrapped).has_value());
  auto empty = response_body(response::Rendered{0, 5, 1, 1, {}, {}, 1});
  EXPECT_TRUE(decode_worker_response(empty).has_value());
}

TEST(WorkerCodec, TextThatIsNotUtf8IsRefusedByTheEncoder) {
  auto request = encode_worker_request(request::Render{"/a.pdf", 1, 72, 0, {"\xFF"}, false, false});
  ASSERT_FALSE(request.has_value());
  EXPECT_TRUE(request.error().message.starts_with(kEncodeRequestFailed));
  EXPECT_FALSE(encode_worker_response(response::Error{"\xC3", false, false}).has_value());
}

}  // namespace
}  // namespace vorn::protocol
