// Reading rendered pages with the real detection and recognition models.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/worker/ocr_engine.h"
#include "tests/core/ocr_rec/test_pages.h"

namespace vorn::worker {
namespace {

using testing::PageText;

class OcrPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::init_test_runtime();
    auto built = create_ocr_engine(testing::models_dir(), false);
    ASSERT_TRUE(built.has_value()) << built.error().message;
    engine_ = new OcrEngine(std::move(*built));
  }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  static OcrEngine* engine_;
};
OcrEngine* OcrPageTest::engine_ = nullptr;

std::string describe(const std::vector<protocol::OcrWordBox>& words) {
  std::string out;
  for (const auto& w : words) {
    out += "'" + w.text + "' (" + std::to_string(w.rect.x0) + ", " + std::to_string(w.rect.y0) +
           ", " + std::to_string(w.rect.x1) + ", " + std::to_string(w.rect.y1) + ")\n";
  }
  return out;
}

// The word box of `text`, failing the test when there is none.
const protocol::OcrWordBox* find_word(const std::vector<protocol::OcrWordBox>& words,
                                      const std::string& text) {
  auto it = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.text == text; });
  if (it == words.end()) {
    ADD_FAILURE() << "no word '" << text << "' among\n" << describe(words);
    return nullptr;
  }
  return &*it;
}

constexpr float kPageWidth = 612, kPageHeight = 792;

TEST_F(OcrPageTest, FindsKnownLinesWhereThePageDrawsThem) {
  const std::vector<PageText> lines = {{72, 100, 24, "Invoice Number 12345"},
                                       {300, 400, 20, "Total amount due"},
                                       {72, 650, 14, "Please pay within thirty days"}};
  const ocr::RgbImage image =
      testing::render_pdf_page(testing::make_text_pdf(kPageWidth, kPageHeight, lines), 150);
  auto words = ocr_page_image(*engine_, image);
  ASSERT_TRUE(words.has_value()) << words.error().message;
  ASSERT_EQ(words->size(), lines.size()) << describe(*words);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const PageText& line = lines[i];
    // Raster order of the regions: top to bottom here.
    EXPECT_EQ((*words)[i].text, line.text);
    const protocol::OcrWordBox* word = find_word(*words, line.text);
    if (!word) continue;
    const protocol::NormRect& r = word->rect;
    EXPECT_NEAR(r.x0, line.x / kPageWidth, 0.015) << line.text;
    EXPECT_NEAR(r.y0, line.top / kPageHeight, 0.015) << line.text;
    const float height_points = (r.y1 - r.y0) * kPageHeight;
    EXPECT_GT(height_points, 0.6f * line.size) << line.text;
    EXPECT_LT(height_points, 1.6f * line.size) << line.text;
    EXPECT_GT(r.x1, r.x0 + 0.1f) << line.text;
    EXPECT_LE(r.x1, 1.0f);
  }
}

TEST_F(OcrPageTest, BlankPageGivesNoWords) {
  const ocr::RgbImage image =
      testing::render_pdf_page(testing::make_text_pdf(kPageWidth, kPageHeight, {}), 150);
  auto words = ocr_page_image(*engine_, image);
  ASSERT_TRUE(words.has_value()) << words.error().message;
  EXPECT_TRUE(words->empty()) << describe(*words);
}

TEST_F(OcrPageTest, TurnedLineIsReadFromItsTurnedCopy) {
  const std::vector<PageText> lines = {{72, 100, 20, "Upright heading"},
                                       {500, 600, 22, "Sideways label", true}};
  const ocr::RgbImage image =
      testing::render_pdf_page(testing::make_text_pdf(kPageWidth, kPageHeight, lines), 150);
  auto words = ocr_page_image(*engine_, image);
  ASSERT_TRUE(words.has_value()) << words.error().message;
  find_word(*words, "Upright heading");
  const protocol::OcrWordBox* turned = find_word(*words, "Sideways label");
  if (!turned) return;
  const protocol::NormRect& r = turned->rect;
  // A tall box in the column at x = 500 whose bottom is at 600 points.
  EXPECT_GT((r.y1 - r.y0) * kPageHeight, 3 * (r.x1 - r.x0) * kPageWidth);
  EXPECT_NEAR(r.x0, 500 / kPageWidth, 0.015);
  EXPECT_NEAR(r.y1, 600 / kPageHeight, 0.015);
}

TEST_F(OcrPageTest, EmptyImageFailsInDetection) {
  auto words = ocr_page_image(*engine_, ocr::RgbImage{});
  ASSERT_FALSE(words.has_value());
  EXPECT_TRUE(words.error().message.starts_with("detection: ")) << words.error().message;
}

}  // namespace
}  // namespace vorn::worker
