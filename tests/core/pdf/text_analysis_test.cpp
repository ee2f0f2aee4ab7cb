// The page analysis over text that the PDF engine really extracted from a written document.
#include <gtest/gtest.h>

#include <memory>

#include "core/pdf/engine.h"
#include "core/text/acronyms.h"
#include "core/text/page_analysis.h"
#include "core/worker/extract.h"
#include "tests/core/pdf/pdf_fixtures.h"

namespace vorn::text {
namespace {

using namespace vorn::testing;

// Five pages with a running header and footer, a caption on each text page, a picture-only
// page, an acronym definition and an outline of two levels.
FixtureDocument journal_document() {
  const char* const topics[] = {"resistors", "capacitors", "inductors", "diodes", "transistors"};
  FixtureDocument doc;
  for (int p = 1; p <= 5; ++p) {
    FixturePage page;
    page.content = text_at(72, 760, 10, "Journal of Fixture Studies " + std::to_string(40 + p));
    if (p == 4) {
      page.images.push_back(FixtureImage{8, 8, 72, 300, 400, 400});
    } else {
      page.content +=
          paragraph(72, 700,
                    {"This page is about " + std::string(topics[p - 1]) + " in small circuits.",
                     "The Printed Circuit Board (PCB) carries every part of the test setup.",
                     "Measured values follow the expected curve within a few percent.",
                     "Figure " + std::to_string(p) + ": Gain of the " + topics[p - 1] + " stage"});
    }
    page.content += text_at(72, 40, 10, "Page " + std::to_string(p) + " of 5");
    doc.pages.push_back(page);
  }
  doc.outline = {{"Introduction", 0, {{"Methods", 2, {}}}}};
  return doc;
}

TEST(TextAnalysisOfExtractedPages, RunsOverARealDocument) {
  auto engine = pdf::Engine::create();
  ASSERT_TRUE(engine.has_value()) << engine.error().message;
  auto document =
      (*engine)->open_memory(std::make_shared<const std::string>(build_pdf(journal_document())));
  ASSERT_TRUE(document.has_value()) << document.error().message;
  const protocol::response::Extracted extracted = worker::extract_pages(*document, "");
  ASSERT_EQ(extracted.pages.size(), 5u);

  const DocumentAnalysis doc = analyze_text_pages(extracted.pages, extracted.outline);
  EXPECT_EQ(doc.chrome_keys, (std::vector<std::string>{"journaloffixturestudies#", "page#of#"}));
  ASSERT_EQ(doc.pages.size(), 5u);

  const PageAnalysis& first = doc.pages[0];
  EXPECT_EQ(first.chrome, "Journal of Fixture Studies 41\nPage 1 of 5");
  EXPECT_TRUE(first.body.starts_with("This page is about resistors")) << first.body;
  EXPECT_EQ(first.body.find("Journal"), std::string::npos) << first.body;
  EXPECT_EQ(first.context, "Introduction\nFigure 1: Gain of the resistors stage");
  EXPECT_EQ(first.kind, PageKind::Text);
  EXPECT_EQ(first.tags,
            "figure figures diagram diagrams graph graphs chart charts "
            "introduction background");

  EXPECT_EQ(doc.pages[2].context,
            "Introduction \u203A Methods\nFigure 3: Gain of the inductors stage");
  EXPECT_EQ(doc.pages[3].kind, PageKind::Sparse);
  // The picture page takes the figure caption of the next page in its section.
  EXPECT_EQ(doc.pages[3].context,
            "Introduction \u203A Methods\nFigure 5: Gain of the transistors stage");

  const auto pairs = extract_acronym_definitions(collect_analysis_bodies(doc.pages));
  EXPECT_EQ(pairs, (std::vector<AcronymPair>{{"PCB", "printed circuit board"}}));
}

}  // namespace
}  // namespace vorn::text
