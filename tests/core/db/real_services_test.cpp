#include <gtest/gtest.h>

#include "core/db/layout.h"
#include "core/db/ocr_store.h"
#include "core/db/stats.h"
#include "core/db/store_extracted.h"
#include "core/indexer/real_text_services.h"
#include "core/platform/path_key.h"
#include "tests/core/db/db_fixture.h"

namespace vorn::db {
namespace {

using testing::must;

// The writers with the real text analysis: running headers leave the bodies, acronyms are
// found, OCR text is analysed and layout results become figures and tag words.
class RealServices : public testing::DbTest {
 protected:
  TextServices services_ = indexer::make_text_services();
};

TEST_F(RealServices, StoreOcrAndLayoutThroughTheRealAnalysis) {
  ExtractedFile f;
  f.path = platform::make_path_key("/docs/guide.pdf");
  f.mtime_secs = 1;
  f.size_bytes = 10;
  for (std::uint32_t p = 1; p <= 6; ++p) {
    std::string text = "ACME Widget Guide\n";
    text += p == 1 ? "The Portable Document Format (PDF) keeps pages as they were printed."
                   : "Page body number " + std::to_string(p) + " talks about widgets and gears.";
    text += "\nConfidential draft";
    f.pages.push_back({p, text, p == 6});
  }
  f.info = protocol::PdfInfo{};
  const auto id = must(store_extracted_file(conn_, f, services_));

  EXPECT_EQ(count("SELECT COUNT(*) FROM acronyms WHERE short = 'PDF'"), 1);
  EXPECT_NE(text("SELECT chrome_keys FROM files"), "");
  const std::string body = text(
      "SELECT f.body FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid WHERE m.page_num = 2");
  EXPECT_EQ(body.find("ACME Widget Guide"), std::string::npos) << body;
  EXPECT_NE(body.find("widgets and gears"), std::string::npos) << body;
  EXPECT_EQ(count("SELECT english IS NOT NULL FROM files"), 1);

  must(store_ocr_page(conn_, id, {{6, "Recognised words of the scanned page about gears", {}}}, {},
                      services_));
  EXPECT_EQ(text("SELECT status FROM files"), "indexed");
  EXPECT_EQ(text("SELECT source FROM pages_meta WHERE page_num = 6"), "ocr");

  auto batch = must(take_layout_batch(conn_, 6));
  ASSERT_TRUE(batch);
  const std::vector<protocol::PageFigures> figures = {
      {batch->pages[0].page_num,
       {protocol::FigureBox{"image", {0.1f, 0.1f, 0.6f, 0.5f}, 0.9f, "photo of a widget"}}}};
  must(store_layout_results(conn_, *batch, figures, services_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM figures"), 1);
  EXPECT_EQ(text("SELECT label FROM figures"), "image");
  const std::string tags = text(
      "SELECT f.tags FROM pages_fts f JOIN pages_meta m ON m.rowid = "
      "f.rowid WHERE m.page_num = " +
      std::to_string(batch->pages[0].page_num));
  EXPECT_NE(tags.find("image"), std::string::npos) << tags;
  EXPECT_EQ(must(count_layout_todo(conn_)), 0);
}

// A paper whose text layer is garbled goes to OCR whole; its running head, whose glyphs alone
// map to letters, reads glued ("OverviewoftheTe"). OCR's own words of the head are kept and
// found, and the glued line adds nothing beside them.
TEST_F(RealServices, AGluedTextLayerLineNeverTakesThePlaceOfOcrsWords) {
  ExtractedFile f;
  f.path = platform::make_path_key("/docs/paper.pdf");
  f.mtime_secs = 1;
  f.size_bytes = 10;
  constexpr std::uint32_t kPages = 6;
  for (std::uint32_t p = 1; p <= kPages; ++p) {
    f.pages.push_back(
        {p,
         "OverviewoftheTe MY Chuttur ndFutureDirections\n\u00DE\u00E6\u00F0 \u00FE\u00DF " +
             std::to_string(p),
         true});
  }
  f.info = protocol::PdfInfo{};
  const auto id = must(store_extracted_file(conn_, f, services_));
  for (std::uint32_t p = 1; p <= kPages; ++p) {
    std::string ocr =
        "Overview of the Technology Acceptance Model: Origins, Developments and Future "
        "Directions\nM.Y. Chuttur\nThe model explains how users come to accept a technology, "
        "page " +
        std::to_string(p) + ".";
    must(store_ocr_page(conn_, id, {{p, ocr, {}}}, {}, services_));
  }
  for (const char* word : {"directions", "technology", "overview"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM pages_fts WHERE pages_fts MATCH '" + std::string(word) + "'"),
        kPages);
  }
  const std::string stored = text(
      "SELECT f.body || ' / ' || f.chrome FROM pages_fts f JOIN pages_meta m ON m.rowid = "
      "f.rowid WHERE m.page_num = 3");
  EXPECT_EQ(stored.find("OverviewoftheTe"), std::string::npos) << stored;
}

}  // namespace
}  // namespace vorn::db
