#include "core/worker/ocr_need.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/pdf/inspect.h"
#include "tests/core/pdf/pdf_fixtures.h"

namespace vorn::worker {
namespace {

using namespace vorn::testing;

constexpr float kW = 612, kH = 792;

// An image at a page-normalised place (y from the top), in user space.
FixtureImage image_at(float x0, float y0, float x1, float y1, int px_w, int px_h) {
  return FixtureImage{px_w, px_h, x0 * kW, (1 - y1) * kH, (x1 - x0) * kW, (y1 - y0) * kH};
}

std::string words(int n, const std::string& stem = "word") {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + stem + std::to_string(i);
  return out;
}

// A page whose text is `n` words over lines of ten.
FixturePage text_page(int n) {
  FixturePage page;
  std::vector<std::string> lines;
  for (int i = 0; i < n; i += 10)
    lines.push_back(words(std::min(10, n - i), "w" + std::to_string(i) + "x"));
  page.content = paragraph(72, 760, lines, 10);
  return page;
}

struct Opened {
  std::shared_ptr<pdf::Engine> engine;
  std::optional<pdf::Document> doc;
};

Opened open(const FixtureDocument& fixture) {
  Opened o;
  o.engine = *pdf::Engine::create();
  auto doc = o.engine->open_memory(std::make_shared<const std::string>(build_pdf(fixture)));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message);
  o.doc = std::move(*doc);
  return o;
}

std::vector<protocol::ExtractedPage> pages_of(const pdf::Document& doc) {
  std::vector<protocol::ExtractedPage> pages;
  for (int i = 0; i < doc.page_count(); ++i) {
    std::string text = read_engine_page_text(doc, i).value_or("");
    const bool thin = is_thin_text(text);
    pages.push_back(
        protocol::ExtractedPage{static_cast<std::uint32_t>(i + 1), std::move(text), thin});
  }
  return pages;
}

std::vector<protocol::NormRect> regions_for(
    const std::vector<std::vector<FixtureImage>>& images_per_page) {
  FixtureDocument fixture;
  for (const auto& images : images_per_page) {
    FixturePage page = text_page(60);
    page.images = images;
    fixture.pages.push_back(page);
  }
  Opened o = open(fixture);
  std::vector<protocol::NormRect> all;
  for (const auto& [page, rects] : find_image_regions_for_ocr(*o.doc, pages_of(*o.doc))) {
    all.insert(all.end(), rects.begin(), rects.end());
  }
  return all;
}

TEST(ImageRegions, KeepsLargePicturesAwayFromTheEdges) {
  // In the top band (y 0.02..0.11): never a region.
  EXPECT_TRUE(regions_for({{image_at(0.1f, 0.02f, 0.9f, 0.11f, 800, 300)}}).empty());
  // From 0.05 to 0.5 it is.
  const auto kept = regions_for({{image_at(0.1f, 0.05f, 0.9f, 0.5f, 800, 300)}});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NEAR(kept[0].x0, 0.1, 0.01);
  EXPECT_NEAR(kept[0].y1, 0.5, 0.01);
  // 9 % of the page, or only 40,000 pixels: too small.
  EXPECT_TRUE(regions_for({{image_at(0.2f, 0.3f, 0.5f, 0.6f, 800, 600)}}).empty());
  EXPECT_TRUE(regions_for({{image_at(0.0f, 0.2f, 1.0f, 0.7f, 200, 200)}}).empty());
}

TEST(ImageRegions, PictureRepeatedOnThreePagesIsDropped) {
  const FixtureImage logo = image_at(0.1f, 0.3f, 0.6f, 0.6f, 400, 300);
  EXPECT_TRUE(regions_for({{logo}, {logo}, {logo}}).empty());
  EXPECT_EQ(regions_for({{logo}, {logo}, {}}).size(), 2u);
}

TEST(ImageRegions, NeighboursTouchingWithinSlackAreMerged) {
  // Two images side by side, each a twelfth of the page, 0.005 apart.
  const auto merged = regions_for({{image_at(0.1f, 0.3f, 0.35f, 0.6333f, 300, 300),
                                    image_at(0.355f, 0.3f, 0.605f, 0.6333f, 300, 300)}});
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_NEAR(merged[0].x0, 0.1, 0.01);
  EXPECT_NEAR(merged[0].x1, 0.605, 0.01);
  EXPECT_NEAR((merged[0].x1 - merged[0].x0) * (merged[0].y1 - merged[0].y0), 1.0 / 6, 0.01);
}

FixtureDocument headed_document(int pages, int body_words) {
  FixtureDocument doc;
  for (int i = 0; i < pages; ++i) {
    FixturePage page;
    std::vector<std::string> lines;
    for (int w = 0; w < body_words; w += 10) {
      lines.push_back(words(std::min(10, body_words - w), "b" + std::to_string(w) + "x"));
    }
    page.content = paragraph(72, 760, {"Acme Corporation Quarterly Report", "Internal Use Only"}) +
                   paragraph(72, 600, lines);
    doc.pages.push_back(page);
  }
  return doc;
}

// Pages whose only text is a running header and a few words of their own may draw their body as
// outlines or in a picture: every one goes to OCR, whatever else it draws, with the document at
// hand or without. Three pages have no running header to tell.
TEST(ChromeOnlyPages, HeaderPagesWithFewOwnWordsAreFlagged) {
  FixtureDocument fixture = headed_document(10, 15);
  // A slide's frame and block drawn as shapes, and a picture.
  fixture.pages[1].content += "0.8 g 50 400 500 150 re f 0 g\n";
  fixture.pages[2].images.push_back(image_at(0.1f, 0.2f, 0.9f, 0.95f, 500, 500));
  Opened ten = open(fixture);
  auto pages = pages_of(*ten.doc);
  for (const auto& p : pages) ASSERT_FALSE(p.needs_ocr) << p.text;
  auto without_doc = pages;
  flag_chrome_only_pages(&*ten.doc, pages);
  flag_chrome_only_pages(nullptr, without_doc);
  for (const auto& p : pages) EXPECT_TRUE(p.needs_ocr) << p.page_num;
  for (const auto& p : without_doc) EXPECT_TRUE(p.needs_ocr) << p.page_num;

  Opened three = open(headed_document(3, 15));
  pages = pages_of(*three.doc);
  flag_chrome_only_pages(&*three.doc, pages);
  for (const auto& p : pages) EXPECT_FALSE(p.needs_ocr) << p.page_num;
}

TEST(ChromeOnlyPages, FewWordsOverALargePictureNeedTheDocument) {
  FixtureDocument fixture = headed_document(10, 60);
  fixture.pages[0] = headed_document(1, 30).pages[0];
  fixture.pages[0].images.push_back(image_at(0.1f, 0.2f, 0.9f, 0.95f, 500, 500));
  Opened o = open(fixture);
  auto with_doc = pages_of(*o.doc);
  auto without_doc = with_doc;
  flag_chrome_only_pages(&*o.doc, with_doc);
  flag_chrome_only_pages(nullptr, without_doc);
  EXPECT_TRUE(with_doc[0].needs_ocr);
  EXPECT_FALSE(without_doc[0].needs_ocr);
  EXPECT_FALSE(with_doc[1].needs_ocr);
}

TEST(RecheckFlaggedPages, VerdictsDecideWhetherTheEngineTextIsTaken) {
  FixtureDocument fixture;
  FixturePage scan_with_text = text_page(40);
  scan_with_text.images.push_back(image_at(0, 0, 1, 1, 300, 400));
  FixturePage text_with_small_picture = text_page(40);
  text_with_small_picture.images.push_back(image_at(0.1f, 0.5f, 0.4f, 0.8f, 300, 300));
  fixture.pages = {scan_with_text, text_with_small_picture};
  Opened o = open(fixture);

  struct Case {
    int page;
    std::vector<std::string> verdicts;
    bool still_flagged;
  };
  const Case cases[] = {
      {1, {}, false},
      {1, {"invisible_text_layer"}, false},
      {1, {"vector_text"}, true},
      {1, {"suspected_garbled_text"}, true},
      {1, {"scanned"}, true},   // one picture covers the page
      {2, {"scanned"}, false},  // no picture covers half of it
  };
  for (const Case& c : cases) {
    std::vector<protocol::ExtractedPage> pages = {
        {static_cast<std::uint32_t>(c.page), "   ", true}};
    VerdictMap verdicts;
    if (!c.verdicts.empty()) verdicts[c.page] = c.verdicts;
    recheck_flagged_pages(*o.doc, pages, verdicts);
    EXPECT_EQ(pages[0].needs_ocr, c.still_flagged)
        << c.page << " " << ::testing::PrintToString(c.verdicts);
    // Either way the page gets the engine's text in place of its blank one.
    EXPECT_NE(pages[0].text.find("w0x0"), std::string::npos);
  }
}

TEST(PageInspection, VerdictsOfTheFixtures) {
  auto engine = *pdf::Engine::create();
  struct Case {
    FixtureDocument doc;
    std::vector<std::string> verdicts;
    bool needs_ocr;
  };
  const Case cases[] = {
      {plain_text_document(), {}, false},
      {scanned_document(), {"scanned"}, true},
      {invisible_text_document(), {"scanned", "invisible_text_layer"}, false},
      {vector_paths_document(), {"vector_text"}, true},
  };
  for (const Case& c : cases) {
    auto result =
        pdf::inspect_document(*engine, std::make_shared<const std::string>(build_pdf(c.doc)));
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->pages.empty());
    EXPECT_EQ(result->pages[0].needs_ocr, c.needs_ocr);
    if (c.verdicts.empty()) {
      EXPECT_TRUE(result->verdicts.empty() || result->verdicts[0].page_num != 1);
    } else {
      ASSERT_FALSE(result->verdicts.empty());
      EXPECT_EQ(result->verdicts[0].page_num, 1u);
      EXPECT_EQ(result->verdicts[0].verdicts, c.verdicts);
    }
  }
  pdf::PageEvidence garbled;
  garbled.text_chars = 100;
  garbled.alphanumeric_chars = 60;
  garbled.suspicious_chars = 40;
  EXPECT_EQ(pdf::page_verdicts(garbled), std::vector<std::string>{"suspected_garbled_text"});
}

}  // namespace
}  // namespace vorn::worker
