// Reading rendered pages with the real detection and recognition models.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/page_layout/word_lines.h"
#include "core/worker/ocr_engine.h"
#include "tests/core/ocr_rec/test_pages.h"
#include "tests/support/pdf_file.h"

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

// The words of one line of the page: those whose box lies across `top` (points from the top).
std::vector<protocol::OcrWordBox> words_on_line(const std::vector<protocol::OcrWordBox>& words,
                                                float top, float size) {
  std::vector<protocol::OcrWordBox> out;
  const float centre = (top + 0.4f * size) / kPageHeight;
  for (const auto& w : words) {
    if (w.rect.y0 <= centre && centre <= w.rect.y1) out.push_back(w);
  }
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.rect.x0 < b.rect.x0; });
  return out;
}

TEST_F(OcrPageTest, FindsKnownLinesWhereThePageDrawsThem) {
  const std::vector<PageText> lines = {{72, 100, 24, "Invoice Number 12345"},
                                       {300, 400, 20, "Total amount due"},
                                       {72, 650, 14, "Please pay within thirty days"}};
  const ocr::RgbImage image =
      testing::render_pdf_page(testing::make_text_pdf(kPageWidth, kPageHeight, lines), 150);
  auto words = ocr_page_image(*engine_, image);
  ASSERT_TRUE(words.has_value()) << words.error().message;
  std::size_t count = 0;
  for (const PageText& line : lines) {
    // Each line comes as its words, left to right along the line.
    const auto on_line = words_on_line(*words, line.top, line.size);
    count += on_line.size();
    std::string text;
    for (const auto& w : on_line) text += (text.empty() ? "" : " ") + w.text;
    EXPECT_EQ(text, line.text) << describe(*words);
    if (on_line.empty()) continue;
    const protocol::NormRect& first = on_line.front().rect;
    EXPECT_NEAR(first.x0, line.x / kPageWidth, 0.015) << line.text;
    EXPECT_NEAR(first.y0, line.top / kPageHeight, 0.015) << line.text;
    const float height_points = (first.y1 - first.y0) * kPageHeight;
    EXPECT_GT(height_points, 0.6f * line.size) << line.text;
    EXPECT_LT(height_points, 1.6f * line.size) << line.text;
    EXPECT_GT(on_line.back().rect.x1, first.x0 + 0.1f) << line.text;
    EXPECT_LE(on_line.back().rect.x1, 1.0f);
  }
  EXPECT_EQ(count, words->size()) << describe(*words);
}

// A line that mixes narrow roman letters with wide typewriter ones: each word the viewer marks
// stands over the word as the page draws it (a share of the line by letter count would put
// "MAXIMUM" over the roman words' end).
TEST_F(OcrPageTest, WordsOfAMixedLineSitOnTheirLetters) {
  const std::string content =
      "BT /F1 16 Tf 72 700 Td (fill lilt tilt ) Tj /F2 16 Tf (MAXIMUM WOMEN) Tj ET\n";
  const std::string pdf = vorn::testing::assemble_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R "
       "/F2 5 0 R >> >> /Contents 6 0 R >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"});
  auto read = ocr_page_image(*engine_, testing::render_pdf_page(pdf, 150));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  // The words as the viewer marks and selects them.
  const std::vector<protocol::OcrWordBox> words = page_layout::split_line_boxes(*read);
  // Where the page draws each word, from its own glyph widths (Helvetica's f 278, i and l 222,
  // t 278, space 278; Courier 600 each, per 1000 of the size).
  struct Drawn {
    const char* text;
    float x0, x1;
  };
  const float em = 16;
  const float h_word = (0.278f + 0.222f * 3) * em;  // fill; lilt and tilt alike within a letter
  const float gap = 0.278f * em;
  const float roman = 3 * h_word + 3 * gap;
  const Drawn drawn[] = {{"MAXIMUM", 72 + roman, 72 + roman + 7 * 0.6f * em},
                         {"WOMEN", 72 + roman + 8 * 0.6f * em, 72 + roman + 13 * 0.6f * em}};
  for (const Drawn& d : drawn) {
    const protocol::OcrWordBox* word = find_word(words, d.text);
    if (!word) continue;
    const float centre = (word->rect.x0 + word->rect.x1) / 2 * kPageWidth;
    EXPECT_GT(centre, d.x0) << d.text << "\n" << describe(words);
    EXPECT_LT(centre, d.x1) << d.text << "\n" << describe(words);
    EXPECT_NEAR(word->rect.x0 * kPageWidth, d.x0, 0.3f * em) << d.text;
    EXPECT_NEAR(word->rect.x1 * kPageWidth, d.x1, 0.3f * em) << d.text;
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
  find_word(*words, "Upright");
  find_word(*words, "heading");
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
