// The steps of page image OCR between detection and recognition, and the engine's set-up.
#include "core/worker/ocr_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/config/app_folders.h"
#include "tests/core/ocr_rec/test_pages.h"
#include "tests/support/temp_home.h"

namespace vorn::worker {
namespace {

using ocr_rec::Point;
using ocr_rec::RecognizedLine;

std::vector<Point> rect_polygon(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(OcrEngineSteps, TextBoxesAreCutToWholePixelsAndTooSmallOnesDropped) {
  struct Case {
    const char* what;
    std::vector<Point> polygon;
    bool kept;
    std::uint32_t x0, y0, w, h;
    bool tall;
  };
  const Case cases[] = {
      {"exactly 4 x 4", rect_polygon(10, 10, 14, 14), true, 10, 10, 4, 4, false},
      {"3 wide however tall", rect_polygon(10, 10, 13, 90), false, 0, 0, 0, 0, false},
      {"10 x 15 is tall", rect_polygon(0, 0, 10, 15), true, 0, 0, 10, 15, true},
      {"10 x 14 is not", rect_polygon(0, 0, 10, 14), true, 0, 0, 10, 14, false},
      {"fractions widen outwards", rect_polygon(5.5f, 6.2f, 20.1f, 16.9f), true, 5, 6, 16, 11,
       false},
      {"left of the image starts at 0", rect_polygon(-7, 20, 30, 40), true, 0, 20, 30, 20, false},
      {"no points", {}, false, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    const auto crop = crop_text_box(c.polygon, 100, 100);
    ASSERT_EQ(crop.has_value(), c.kept) << c.what;
    if (!crop) continue;
    EXPECT_EQ(crop->x0, c.x0) << c.what;
    EXPECT_EQ(crop->y0, c.y0) << c.what;
    EXPECT_EQ(crop->w, c.w) << c.what;
    EXPECT_EQ(crop->h, c.h) << c.what;
    EXPECT_EQ(crop->tall, c.tall) << c.what;
  }
  // Reaching past the right and bottom edges ends at 1.0.
  const auto edge = crop_text_box(rect_polygon(150, 80, 260, 130), 200, 100);
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(edge->rect, (protocol::NormRect{0.75f, 0.8f, 1.0f, 1.0f}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(crop_text_box(rect_polygon(nan, nan, nan, nan), 100, 100).has_value());
}

TEST(OcrEngineSteps, TurnedCopiesMovePixelsAQuarterTurn) {
  // 3 x 2 image whose pixel (x, y) holds the value 10 * y + x in every channel.
  ocr::RgbImage image{3, 2, {}};
  for (std::uint8_t y = 0; y < 2; ++y)
    for (std::uint8_t x = 0; x < 3; ++x)
      for (int c = 0; c < 3; ++c) image.pixels.push_back(static_cast<std::uint8_t>(10 * y + x));
  const auto value = [](const ocr::RgbImage& im, std::uint32_t x, std::uint32_t y) {
    return im.pixels[(y * im.width + x) * 3];
  };
  const ocr::RgbImage cw = turn_clockwise(image);
  const ocr::RgbImage ccw = turn_counter_clockwise(image);
  ASSERT_EQ(cw.width, 2u);
  ASSERT_EQ(cw.height, 3u);
  ASSERT_EQ(ccw.width, 2u);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      EXPECT_EQ(value(cw, 2 - 1 - y, x), 10 * y + x);
      EXPECT_EQ(value(ccw, y, 3 - 1 - x), 10 * y + x);
    }
  }
  const ocr::RgbImage cut = cut_image(image, TextCrop{1, 1, 5, 5, {}, false});
  EXPECT_EQ(cut.width, 2u);
  EXPECT_EQ(cut.height, 1u);
  EXPECT_EQ(cut.pixels[0], 11);
}

TEST(OcrEngineSteps, TallBoxKeepsItsMostConfidentReading) {
  // Crops 0 and 2 are tall; the turned readings follow the three upright ones.
  std::vector<RecognizedLine> readings = {
      {"upright0", 0.7f}, {"plain", 0.9f}, {"upright2", 0.5f}, {"cw0", 0.7f},
      {"ccw0", 0.7f},     {"cw2", 0.6f},   {"ccw2", 0.8f},
  };
  const std::size_t tall[] = {0, 2};
  keep_best_turned_readings(readings, tall);
  ASSERT_EQ(readings.size(), 3u);
  EXPECT_EQ(readings[0].text, "upright0");  // ties keep the upright reading
  EXPECT_EQ(readings[1].text, "plain");
  EXPECT_EQ(readings[2].text, "ccw2");

  std::vector<RecognizedLine> clockwise_first = {{"up", 0.5f}, {"cw", 0.8f}, {"ccw", 0.8f}};
  const std::size_t only[] = {0};
  keep_best_turned_readings(clockwise_first, only);
  EXPECT_EQ(clockwise_first.at(0).text, "cw");
}

TEST(OcrEngineSteps, ConfidenceCutAndTrimming) {
  const std::vector<TextCrop> crops(6, TextCrop{0, 0, 10, 10, {0.1f, 0.2f, 0.3f, 0.4f}, false});
  const std::vector<RecognizedLine> readings = {
      {"kept", 0.45f},
      {"dropped", 0.449f},
      {"  AB  ", 0.9f},
      {"   ", 0.99f},
      {"not a number", std::numeric_limits<float>::quiet_NaN()},
      {"b c", 1.0f},
  };
  const auto words = word_boxes_from_readings(crops, readings);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].text, "kept");
  EXPECT_EQ(words[1].text, "AB");
  EXPECT_EQ(words[2].text, "b c");
  EXPECT_EQ(words[2].rect, (protocol::NormRect{0.1f, 0.2f, 0.3f, 0.4f}));
}

// A reading that places its characters gives its words where their letters are; a tall crop,
// or a reading whose places are missing or out of order, stays one line box.
TEST(OcrEngineSteps, WordsStandWhereTheirCharactersWereRead) {
  const TextCrop across{0, 0, 100, 10, {0.1f, 0.2f, 0.5f, 0.3f}, false};
  TextCrop tall = across;
  tall.tall = true;
  // "ab cd": narrow letters, then wide ones from 0.4 of the line on.
  RecognizedLine read{
      " ab cd",
      0.9f,
      {{0, 0.05f}, {0.05f, 0.1f}, {0.1f, 0.15f}, {0.2f, 0.3f}, {0.4f, 0.6f}, {0.7f, 0.9f}}};
  const auto words = word_boxes_from_readings(std::vector<TextCrop>{across}, std::vector{read});
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, "ab");
  EXPECT_EQ(words[1].text, "cd");
  // "ab" from halfway between the blank's centre and a's (0.05) to 0.6 of its letter spacing
  // past b's centre (0.155: halfway to the blank's would be 0.1875); "cd" from 0.375 to 0.6 of
  // its spacing past d's centre (0.98), short of the line's end.
  EXPECT_NEAR(words[0].rect.x0, 0.1f + 0.4f * 0.05f, 1e-5);
  EXPECT_NEAR(words[0].rect.x1, 0.1f + 0.4f * 0.155f, 1e-5);
  EXPECT_NEAR(words[1].rect.x0, 0.1f + 0.4f * 0.375f, 1e-5);
  EXPECT_NEAR(words[1].rect.x1, 0.1f + 0.4f * 0.98f, 1e-5);
  EXPECT_EQ(words[1].rect.y0, 0.2f);
  EXPECT_EQ(words[1].rect.y1, 0.3f);

  RecognizedLine unplaced = read;
  unplaced.chars.pop_back();
  RecognizedLine reversed = read;
  std::swap(reversed.chars[1], reversed.chars[4]);
  for (const auto& [crop, line] :
       {std::pair{tall, read}, std::pair{across, unplaced}, std::pair{across, reversed}}) {
    const auto one = word_boxes_from_readings(std::vector{crop}, std::vector{line});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, "ab cd");
    EXPECT_EQ(one[0].rect, across.rect);
  }
}

// The detector pads its boxes and may draw one across a narrow gutter: the words of the line end
// near their letters, so that the gutter and the padding stay between them. A word of one letter
// takes the line's letter spacing.
TEST(OcrEngineSteps, WordsEndNearTheirLettersInAPaddedOrWideCrop) {
  const TextCrop crop{0, 0, 100, 10, {0.0f, 0.2f, 1.0f, 0.3f}, false};
  RecognizedLine read{"ab x cd",
                      0.9f,
                      {{0.10f, 0.14f},
                       {0.14f, 0.18f},
                       {0.30f, 0.32f},
                       {0.50f, 0.52f},
                       {0.70f, 0.72f},
                       {0.80f, 0.84f},
                       {0.84f, 0.88f}}};
  const auto words = word_boxes_from_readings(std::vector{crop}, std::vector{read});
  struct Expected {
    const char* text;
    float x0, x1;
  };
  // Letter spacing 0.04: a word reaches 0.024 beyond its outer letters' centres.
  const Expected expected[] = {
      {"ab", 0.096f, 0.184f}, {"x", 0.486f, 0.534f}, {"cd", 0.796f, 0.884f}};
  ASSERT_EQ(words.size(), std::size(expected));
  for (std::size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(words[i].text, expected[i].text);
    EXPECT_NEAR(words[i].rect.x0, expected[i].x0, 1e-5);
    EXPECT_NEAR(words[i].rect.x1, expected[i].x1, 1e-5);
  }
}

TEST(OcrEngineSetUp, ThreadCountIsOneToFour) {
  EXPECT_EQ(ocr_thread_count(0), 1u);
  EXPECT_EQ(ocr_thread_count(3), 3u);
  EXPECT_EQ(ocr_thread_count(16), 4u);
}

TEST(OcrEngineSetUp, RuntimeStampNamesVersionAndLibrarySize) {
  testing::ScopedEnv env;
  env.set("VORNPDF_RESOURCE_DIR", testing::resource_dir().string());
  const auto size = std::filesystem::file_size(testing::resource_dir() / "libonnxruntime.so.1");
  EXPECT_EQ(make_ocr_runtime_stamp(), std::string(VORN_APP_VERSION) + "-" + std::to_string(size));
  testing::TempHome home;
  env.set("VORNPDF_RESOURCE_DIR", home.path().string());
  EXPECT_EQ(make_ocr_runtime_stamp(), std::string(VORN_APP_VERSION) + "-0");
}

TEST(OcrEngineSetUp, GpuIsUnavailableAndTheFallBackMarksTheLimit) {
  testing::init_test_runtime();
  testing::TempHome home;
  home.env().set("VORNPDF_RESOURCE_DIR", testing::resource_dir().string());
  auto gpu = create_ocr_engine(testing::models_dir(), true);
  ASSERT_FALSE(gpu.has_value());
  EXPECT_EQ(gpu.error().message, "no hardware GPU adapter");
  EXPECT_FALSE(pick_ocr_gpu_adapter().has_value());

  auto cpu = fall_back_to_cpu_ocr_engine(testing::models_dir(), gpu.error().message);
  ASSERT_TRUE(cpu.has_value()) << cpu.error().message;
  EXPECT_FALSE(cpu->recognizer.use_gpu);
  EXPECT_FALSE(cpu->gpu_marker_cleared);
  const auto marker = config::get_ocr_gpu_attempts_path();
  ASSERT_TRUE(marker.has_value());
  EXPECT_TRUE(marker->string().starts_with(home.path().string()));
  EXPECT_EQ(testing::read_text_file(*marker), make_ocr_runtime_stamp() + " 2");
}

TEST(OcrEngineSetUp, MissingModelFilesFailTheBuild) {
  testing::init_test_runtime();
  testing::TempHome home;
  const auto folder = home.path() / "models";
  std::filesystem::create_directories(folder);
  auto none = create_ocr_engine(folder, false);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "No such file or directory");

  for (auto name : {kRecognitionModelFile, kOcrDictionaryFile}) {
    std::filesystem::create_symlink(testing::models_dir() / name, folder / name);
  }
  auto no_detector = create_ocr_engine(folder, false);
  ASSERT_FALSE(no_detector.has_value());
  EXPECT_TRUE(no_detector.error().message.starts_with("Failed to create detection predictor: "))
      << no_detector.error().message;
}

}  // namespace
}  // namespace vorn::worker
