// Line recognition: the dictionary, the decoding, the batches handed to the model, and the
// real recogniser reading rendered lines.
#include "core/ocr_rec/text_recognizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <thread>

#include "core/unicode/unicode.h"
#include "tests/core/ocr_rec/test_pages.h"

namespace vorn::ocr_rec {
namespace {

ocr::RgbImage solid(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
  return {w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, value)};
}

// The batches of `lines` with the sorted position list their indices view (a moved vector
// keeps its buffer, so the views stay valid).
struct Prepared {
  std::vector<std::size_t> sorted;
  std::vector<RecognitionBatch> batches;
};

Prepared collect_batches(std::span<const ocr::RgbImage> lines, bool use_gpu) {
  Prepared p;
  p.sorted.resize(lines.size());
  std::iota(p.sorted.begin(), p.sorted.end(), std::size_t{0});
  std::stable_sort(p.sorted.begin(), p.sorted.end(), [&](std::size_t a, std::size_t b) {
    return static_cast<float>(lines[a].width) / std::max<float>(lines[a].height, 1) <
           static_cast<float>(lines[b].width) / std::max<float>(lines[b].height, 1);
  });
  const auto table = make_pixel_table();
  BatchChannel channel;
  std::jthread preparer([&] {
    prepare_recognition_batches(p.sorted, use_gpu ? kGpuBatchSize : kCpuBatchSize, lines, table,
                                use_gpu, channel);
  });
  while (auto batch = channel.receive()) p.batches.push_back(std::move(*batch));
  return p;
}

float at(const RecognitionBatch& b, std::size_t row, std::size_t plane, std::size_t y,
         std::size_t x) {
  const std::size_t w = static_cast<std::size_t>(b.shape[3]);
  return b.data[((row * 3 + plane) * 48 + y) * w + x];
}

TEST(TextRecognizer, DictionaryTakesTheFirstCharacterOfEachNonEmptyLine) {
  EXPECT_EQ(build_dictionary("a\n\nbcd\r\n\xC3\xA9\nz"),
            (std::vector<char32_t>{0, U'a', U'b', U'\u00e9', U'z', U' '}));
  EXPECT_EQ(build_dictionary("x\n"), (std::vector<char32_t>{0, U'x', U' '}));
  EXPECT_EQ(build_dictionary(""), (std::vector<char32_t>{0, U' '}));
}

TEST(TextRecognizer, GreedyDecodingMergesRepeatsAndSkipsBlanksAndStrangers) {
  const std::vector<char32_t> dict = {0, U'a', U'b', U'c', U' '};  // n = 3
  struct Case {
    std::vector<std::int64_t> indices;
    std::vector<float> scores;
    std::string text;
    float confidence;
    std::vector<CharSpan> chars;  // the steps that read each character
  };
  const Case cases[] = {
      {{3, 3, 0, 3}, {0.5f, 0.9f, 0.1f, 0.7f}, "cc", 0.6f, {{0, 2}, {3, 4}}},
      {{0, 0, 0}, {0.9f, 0.9f, 0.9f}, "", 0.0f, {}},
      // 5 is the dictionary's length: no character, and it ends the run before it.
      {{1, 5, 1}, {0.2f, 0.9f, 0.4f}, "aa", 0.3f, {{0, 1}, {2, 3}}},
      {{2, 4, 4, 1}, {1.0f, 0.5f, 0.5f, 0.0f}, "b a", 0.5f, {{0, 1}, {1, 3}, {3, 4}}},
      {{-1, 2}, {0.3f, 0.8f}, "b", 0.8f, {{1, 2}}},
  };
  for (const Case& c : cases) {
    const RecognizedLine line = decode_ctc_row(c.indices, c.scores, dict);
    EXPECT_EQ(line.text, c.text);
    EXPECT_FLOAT_EQ(line.confidence, c.confidence) << c.text;
    EXPECT_EQ(line.chars, c.chars) << c.text;
  }
}

TEST(TextRecognizer, PixelTableSpansMinusOneToOne) {
  const auto table = make_pixel_table();
  EXPECT_EQ(table[0], -1.0f);
  EXPECT_EQ(table[255], 1.0f);
  EXPECT_LT(table[127], 0.0f);
  EXPECT_GT(table[128], 0.0f);
}

TEST(TextRecognizer, CpuBatchesFollowAspectRatioAndPadWithZero) {
  // Ratios 2, 6, 1, 4, 3: sorted positions 2, 0, 4, 3 | 1.
  const std::vector<ocr::RgbImage> lines = {solid(96, 48, 255), solid(288, 48, 255),
                                            solid(48, 48, 255), solid(192, 48, 255),
                                            solid(144, 48, 255)};
  const Prepared prepared = collect_batches(lines, false);
  const auto& batches = prepared.batches;
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(std::vector<std::size_t>(batches[0].indices.begin(), batches[0].indices.end()),
            (std::vector<std::size_t>{2, 0, 4, 3}));
  EXPECT_EQ(batches[1].indices.size(), 1u);
  EXPECT_EQ(batches[1].indices[0], 1u);
  EXPECT_EQ(batches[0].shape, (std::array<std::int64_t, 4>{4, 3, 48, 320}));
  EXPECT_EQ(batches[1].shape, (std::array<std::int64_t, 4>{1, 3, 48, 320}));
  // The 96-pixel line (row 1) fills 96 columns; the rest of the row is padding.
  EXPECT_EQ(at(batches[0], 1, 0, 10, 95), 1.0f);
  EXPECT_EQ(at(batches[0], 1, 2, 47, 96), 0.0f);
  EXPECT_EQ(at(batches[0], 1, 1, 0, 319), 0.0f);
}

TEST(TextRecognizer, GpuBatchHasSixteenRowsAndAWidthOfSixtyFourSteps) {
  std::vector<ocr::RgbImage> lines(5, solid(350, 48, 0));
  const Prepared prepared = collect_batches(lines, true);
  const auto& batches = prepared.batches;
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].count, 5u);
  EXPECT_EQ(batches[0].shape, (std::array<std::int64_t, 4>{16, 3, 48, 384}));
  EXPECT_EQ(at(batches[0], 4, 0, 0, 349), -1.0f);
  for (std::size_t row = 5; row < 16; ++row) {
    for (std::size_t x : {0, 100, 383}) EXPECT_EQ(at(batches[0], row, 0, 20, x), 0.0f);
  }
}

TEST(TextRecognizer, OddLineSizes) {
  // A ratio of 100 makes the batch 3200 wide; the line is squeezed into it.
  const auto wide = collect_batches(std::vector{solid(10000, 100, 255)}, false).batches;
  EXPECT_EQ(wide.at(0).shape[3], 3200);
  EXPECT_EQ(at(wide[0], 0, 0, 0, 3199), 1.0f);
  // Height 0 counts as 1 and gives a black line; width 0 leaves the row at 0.0.
  const auto flat = collect_batches(std::vector{ocr::RgbImage{5, 0, {}}}, false).batches;
  EXPECT_EQ(flat.at(0).shape[3], 320);
  EXPECT_EQ(at(flat[0], 0, 1, 47, 239), -1.0f);
  EXPECT_EQ(at(flat[0], 0, 1, 47, 240), 0.0f);
  const auto empty = collect_batches(std::vector{ocr::RgbImage{0, 30, {}}}, false).batches;
  EXPECT_EQ(at(empty.at(0), 0, 0, 0, 0), 0.0f);
  // A line already 48 high at its own width is copied as it is, blue plane first.
  ocr::RgbImage exact = solid(60, 48, 0);
  exact.pixels[0] = 255;  // red of the first pixel
  exact.pixels[5] = 255;  // blue of the second
  const auto same = collect_batches(std::vector{exact}, false).batches;
  EXPECT_EQ(at(same.at(0), 0, 2, 0, 0), 1.0f);
  EXPECT_EQ(at(same[0], 0, 0, 0, 0), -1.0f);
  EXPECT_EQ(at(same[0], 0, 0, 0, 1), 1.0f);
}

TEST(TextRecognizer, ResizeKeepsAFlatImageFlat) {
  const ocr::RgbImage out = resize_line_image(solid(37, 91, 200), 150);
  EXPECT_EQ(out.width, 150u);
  EXPECT_EQ(out.height, 48u);
  for (std::uint8_t v : out.pixels) ASSERT_EQ(v, 200);
}

TEST(TextRecognizer, ReadsRenderedLinesInTheirOrder) {
  testing::init_test_runtime();
  auto recognizer = setup_text_recognizer(testing::models_dir() / "pp-ocrv6_small_rec.onnx",
                                          testing::models_dir() / "ppocrv6_dict.txt", 2, false, 0);
  ASSERT_TRUE(recognizer.has_value()) << recognizer.error().message;
  EXPECT_EQ(recognizer->dictionary.size(), 6625u);

  const std::vector<std::string> texts = {"Quarterly report", "Voltage 3.3 V", "Hello",
                                          "Temperature range", "Page 17 of 20"};
  std::vector<ocr::RgbImage> lines;
  for (const std::string& t : texts) {
    const float width = 30 + 0.7f * 20 * static_cast<float>(t.size());
    lines.push_back(
        testing::render_pdf_page(testing::make_text_pdf(width, 30, {{6, 5, 20, t}}), 144));
  }
  auto read = recognize_text_lines(*recognizer, lines);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  ASSERT_EQ(read->size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The margin right of the text may read as a trailing space.
    EXPECT_EQ(unicode::trim((*read)[i].text), texts[i]);
    EXPECT_GT((*read)[i].confidence, 0.8f) << texts[i];
  }

  auto none = recognize_text_lines(*recognizer, {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());

  ocr::RgbImage broken = solid(10, 10, 0);
  broken.pixels.resize(20);
  EXPECT_FALSE(recognize_text_lines(*recognizer, std::vector{broken}).has_value());
}

TEST(TextRecognizer, SetUpFailures) {
  testing::init_test_runtime();
  const auto models = testing::models_dir();
  auto missing =
      setup_text_recognizer(models / "absent.onnx", models / "ppocrv6_dict.txt", 1, false, 0);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "No such file or directory");
  auto not_a_recognizer = setup_text_recognizer(
      std::filesystem::path(VORN_SOURCE_DIR) / "tests/fixtures/ocr_rec/scores_opset18.onnx",
      models / "ppocrv6_dict.txt", 1, false, 0);
  ASSERT_FALSE(not_a_recognizer.has_value());
  EXPECT_EQ(not_a_recognizer.error().message, "unsupported recognition model");
}

}  // namespace
}  // namespace vorn::ocr_rec
