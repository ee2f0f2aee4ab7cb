#include "core/text/page_analysis.h"

#include <gtest/gtest.h>

namespace vorn::text {
namespace {

using protocol::ExtractedPage;
using protocol::OutlineEntry;

const std::string kLong =
    "This page has enough running text to be more than a short picture page, surely.";

std::vector<ExtractedPage> pages_of(const std::vector<std::string>& texts) {
  std::vector<ExtractedPage> pages;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    pages.push_back({static_cast<std::uint32_t>(i + 1), texts[i], false});
  }
  return pages;
}

std::vector<std::string> paths_of(const DocumentAnalysis& doc) {
  std::vector<std::string> out;
  for (const auto& p : doc.pages) out.push_back(p.context.substr(0, p.context.find('\n')));
  return out;
}

TEST(PageAnalysis, HeadingLines) {
  struct Case {
    const char* line;
    std::optional<HeadingLine> heading;
  };
  const Case cases[] = {
      {"## 2 Methods", HeadingLine{1, "2 Methods"}},
      {"  ### 3.1 Cohort  ", HeadingLine{2, "3.1 Cohort"}},
      {"## Methods", HeadingLine{2, "Methods"}},
      {"### Appendix B", HeadingLine{1, "Appendix B"}},
      {"## A.2 Tables", HeadingLine{2, "A.2 Tables"}},
      {"## IV. Discussion", HeadingLine{2, "IV. Discussion"}},
      {"## Appendix: Data", HeadingLine{2, "Appendix: Data"}},
      {"# **Results**", HeadingLine{1, "Results"}},
      {"#### 4.1.2. Deep part", HeadingLine{3, "4.1.2. Deep part"}},
      {"#Title", std::nullopt},
      {"##### Deep", std::nullopt},
      {"# 12", std::nullopt},
      {"###", std::nullopt},
      {"Plain line", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_heading_line(c.line), c.heading) << c.line;
  EXPECT_EQ(first_heading_title("text\n# Results\n## Annual report 2020\n"), "Annual report 2020");
  EXPECT_EQ(first_heading_title("# Results"), std::nullopt);
}

TEST(PageAnalysis, SectionPathsFromHeadings) {
  const auto doc = analyze_text_pages(
      pages_of({"## 2 Methods\n" + kLong, kLong, "# 3 Results\n### 3.1 Cohort\n" + kLong,
                "## Methods\n" + kLong}),
      {});
  EXPECT_EQ(paths_of(doc),
            (std::vector<std::string>{"2 Methods", "2 Methods", "3 Results \u203A 3.1 Cohort",
                                      "3 Results \u203A Methods"}));
  EXPECT_EQ(doc.pages[1].tags, "methods method methodology");
  EXPECT_EQ(doc.pages[2].tags, "results result findings");
  EXPECT_EQ(doc.pages[3].tags, "methods method methodology");
  EXPECT_EQ(doc.title, "2 Methods");

  // Headings listed on a contents page leave the path alone.
  const auto with_contents = analyze_text_pages(
      pages_of({"# 1 Introduction\n" + kLong,
                "# 2 Methods ........ 3\n# 3 Results ........ 5\n# 4 End ........ 9\n", kLong}),
      {});
  EXPECT_EQ(with_contents.pages[1].kind, PageKind::Contents);
  EXPECT_EQ(paths_of(with_contents)[2], "1 Introduction");
}

TEST(PageAnalysis, SectionPathsFromTheOutline) {
  const std::vector<OutlineEntry> outline = {{"A", 2, 0}, {"B", 4, 1}, {"C", 4, 2}};
  const auto doc = analyze_text_pages(
      pages_of({"# 1 Heading ignored\n" + kLong, kLong, kLong, kLong, kLong}), outline);
  EXPECT_EQ(paths_of(doc),
            (std::vector<std::string>{"", "A", "A", "A \u203A B", "A \u203A B \u203A C"}));
  // An outline read only in part names no section past its end mark.
  const std::vector<OutlineEntry> cut = {{"A", 2, 0}, {"B", 3, 1}, protocol::outline_end_mark(4)};
  EXPECT_EQ(paths_of(analyze_text_pages(pages_of({kLong, kLong, kLong, kLong, kLong}), cut)),
            (std::vector<std::string>{"", "A", "A \u203A B", "", ""}));
}

TEST(PageAnalysis, PictureCaptionsReachEarlierShortPages) {
  const std::string caption_page = kLong + "\nFigure 2. Pressure drop\nTable 1: Values here";
  // Four short pages: only the three nearest receive the caption.
  auto doc = analyze_text_pages(pages_of({kLong, "img", "img", "img", "img", caption_page}), {});
  EXPECT_EQ(doc.pages[1].context, "");
  for (int p = 2; p <= 4; ++p) EXPECT_EQ(doc.pages[p].context, "\nFigure 2. Pressure drop") << p;
  EXPECT_EQ(doc.pages[2].tags, "figure figures diagram diagrams graph graphs chart charts");
  EXPECT_EQ(doc.pages[5].context, "\nFigure 2. Pressure drop\nTable 1: Values here");
  EXPECT_EQ(doc.pages[5].tags,
            "table tables figure figures diagram diagrams graph graphs chart charts");

  // A long page in between stops it; so does a different section path.
  doc = analyze_text_pages(pages_of({"img", kLong, caption_page}), {});
  EXPECT_EQ(doc.pages[0].context, "");
  doc = analyze_text_pages(pages_of({"img", "# 2 Other part\n" + caption_page}), {});
  EXPECT_EQ(doc.pages[0].context, "");
}

TEST(PageAnalysis, PageKinds) {
  const std::string refs = "Smith J, et al. Title. 2019\n";
  std::string ref_list;
  for (int i = 0; i < 6; ++i) ref_list += refs;
  const auto doc =
      analyze_text_pages(pages_of({"Intro ........ 1\nMethods ........ 2\nResults ........ 3\n",
                                   "12", ref_list, "# 7 References\n" + kLong, kLong}),
                         {});
  ASSERT_EQ(doc.pages.size(), 5u);
  EXPECT_EQ(doc.pages[0].kind, PageKind::Contents);
  EXPECT_EQ(doc.pages[1].kind, PageKind::Sparse);
  EXPECT_EQ(doc.pages[2].kind, PageKind::References);
  EXPECT_EQ(doc.pages[3].kind, PageKind::References);  // text in a references section
  EXPECT_EQ(doc.pages[3].tags, "references bibliography");
  EXPECT_EQ(doc.pages[4].kind, PageKind::References);
}

TEST(PageAnalysis, TenPageDocumentWithRunningHeaders) {
  std::vector<std::string> texts;
  const char* topics[] = {"alpha", "beta", "gamma", "delta", "epsilon",
                          "zeta",  "eta",  "theta", "iota",  "kappa"};
  for (int p = 1; p <= 10; ++p) {
    texts.push_back("Proceedings of Testing\n# Annual report " + std::string(topics[p - 1]) +
                    "\nOn " + topics[p - 1] + " we found p < 0.05 with an odds ratio of 2. " +
                    kLong + "\nPage " + std::to_string(p) + " of 10\n");
  }
  const auto doc = analyze_text_pages(pages_of(texts), {});
  EXPECT_EQ(doc.chrome_keys, (std::vector<std::string>{"page#of#", "proceedingsoftesting"}));
  EXPECT_EQ(doc.title, "Annual report alpha");
  ASSERT_EQ(doc.pages.size(), 10u);
  const PageAnalysis& p3 = doc.pages[2];
  EXPECT_EQ(p3.chrome, "Proceedings of Testing\nPage 3 of 10");
  EXPECT_EQ(p3.body.substr(0, 24), "# Annual report gamma\nOn");
  EXPECT_EQ(p3.context, "Annual report gamma");
  EXPECT_EQ(p3.tags,
            "statistics statistical correlation correlations association associations "
            "regression");
  EXPECT_EQ(p3.kind, PageKind::Text);
}

TEST(PageAnalysis, StatisticsNeedsTwoPhrases) {
  EXPECT_FALSE(has_statistics_phrase("Significant at p < 0.05 only."));
  EXPECT_TRUE(has_statistics_phrase("Significant at P < 0.05, Odds Ratio 1.3."));
  EXPECT_FALSE(has_statistics_phrase("p<0.05 and p<0.01"));
}

TEST(PageAnalysis, EmptyDocument) {
  const auto doc = analyze_text_pages({}, {});
  EXPECT_TRUE(doc.pages.empty());
  EXPECT_TRUE(doc.chrome_keys.empty());
  EXPECT_EQ(doc.title, std::nullopt);
}

TEST(PageAnalysis, OcrPageLosesTextLayerChrome) {
  const PageAnalysis a =
      analyze_ocr_page("Journal of Testing, 2021 \u2014 Results of the\nsecond run", {},
                       "3 Results", "Journal of Testing 2021\nShort 7");
  EXPECT_EQ(a.body, "\u2014 Results of the\nsecond run");
  EXPECT_EQ(a.chrome, "Journal of Testing, 2021");
  EXPECT_EQ(a.context, "3 Results");
  EXPECT_EQ(a.tags, "results result findings");

  // Punctuation that leads into the match goes with it; white space alone does not.
  const PageAnalysis b =
      analyze_ocr_page("Text first (Journal of Testing) end", {}, "", "JOURNAL OF TESTING");
  EXPECT_EQ(b.body, "Text first  ) end");
  EXPECT_EQ(b.chrome, "(Journal of Testing");
}

TEST(PageAnalysis, OcrPageKeepsChromeAndCaptions) {
  // No chrome found: the text-layer chrome stays.
  const PageAnalysis a = analyze_ocr_page("Some recognised text here", {}, "", "Header 7 ab");
  EXPECT_EQ(a.chrome, "Header 7 ab");
  EXPECT_EQ(a.context, "");

  const std::string context = "Path \u203A Here\nFigure 1: A one\nFigure 2: B two\nTable 3: C x";
  const PageAnalysis b = analyze_ocr_page("Figure 4: Another caption\nWords", {}, context, "");
  EXPECT_EQ(b.context, context);
  const PageAnalysis c =
      analyze_ocr_page("Figure 4: Another caption\nFigure 1: A one\nWords", {}, "Path", "");
  EXPECT_EQ(c.context, "Path\nFigure 4: Another caption\nFigure 1: A one");

  // The document's chrome keys apply to the OCR text too.
  const std::vector<std::string> keys = {"page#of#"};
  const PageAnalysis d = analyze_ocr_page("Page 2 of 9\nBody words\nmore", keys, "", "old");
  EXPECT_EQ(d.chrome, "Page 2 of 9");
  EXPECT_EQ(d.body, "Body words\nmore");
}

}  // namespace
}  // namespace vorn::text
