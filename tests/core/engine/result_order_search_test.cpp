// What a search says about its pages, over PDFs the test writes, indexed by the real worker: the
// order of the pages (a word typed whole before its longer forms, the page that writes the words
// before pages that hold one only in their running headers and section path), and the words it
// reports as found nowhere and as missing from a page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/engine/engine.h"
#include "core/query/search_request.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/engine_events.h"
#include "tests/support/unicode_pdf.h"

namespace vorn::engine {
namespace {

namespace fs = std::filesystem;
using vorn::testing::OutlineItem;
using vorn::testing::TextLine;
using vorn::testing::unicode_pages_pdf;
using Page = std::vector<TextLine>;

class ResultOrderSearch : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::vector<Page>& pages,
             const std::vector<OutlineItem>& outline = {}) {
    indexer::testing::write_file(tree_.path() / "pdfs" / name, unicode_pages_pdf(pages, outline));
  }

  // Indexes what the test wrote; the search then reads the stored index.
  void index() {
    EngineOptions o = vorn::testing::engine_options(tree_.path(), tree_.path() / "pdfs");
    o.settings.ocr_enabled = false;
    engine_ = vorn::testing::index_first_scan(std::move(o));
    ASSERT_TRUE(engine_);
  }

  query::SearchOutcome search(const std::string& text) {
    query::SearchRequest r;
    r.query = text;
    r.limit = 500;
    auto outcome = engine_->search().search_keywords(r);
    EXPECT_TRUE(outcome) << outcome.error().message;
    return outcome ? std::move(*outcome) : query::SearchOutcome{};
  }

  static std::vector<std::uint32_t> pages_of(const query::SearchOutcome& outcome) {
    std::vector<std::uint32_t> pages;
    for (const auto& h : outcome.hits) pages.push_back(h.page_num);
    return pages;
  }

  indexer::testing::TempTree tree_;
  std::unique_ptr<Engine> engine_;
};

// Pages that write only "orientation", most pages of the index, and two that write "orient"
// once in a longer text: the word typed whole comes first, although its longer form is on so
// many pages that it tells them apart by nothing.
TEST_F(ResultOrderSearch, AWordTypedWholeComesBeforeItsLongerForms) {
  std::vector<Page> pages;
  const char* sheets[] = {"letter", "legal", "ledger", "tabloid", "executive", "statement"};
  for (const char* sheet : sheets) {
    pages.push_back({{std::string("The orientation of a ") + sheet + " sheet and of its text"},
                     {std::string("Landscape orientation turns the ") + sheet + " sheet"},
                     {std::string("Portrait orientation keeps the ") + sheet + " upright"}});
  }
  for (int p = 0; p < 2; ++p) {
    Page page{{"Use the orient key of the class to turn the page"}};
    for (int line = 0; line < 12; ++line) {
      page.push_back({"Further lines on margins, columns, headers and the rest of the layout " +
                      std::to_string(line)});
    }
    pages.push_back(std::move(page));
  }
  write("layout.pdf", pages);
  // A few pages on other things.
  std::vector<Page> others;
  for (int p = 0; p < 3; ++p) {
    others.push_back({{"Fonts, sizes and families of chapter " + std::to_string(p + 1)}});
  }
  write("fonts.pdf", others);
  index();
  const auto found = pages_of(search("orient"));
  ASSERT_EQ(found.size(), 8u);
  EXPECT_EQ(std::vector(found.begin(), found.begin() + 2), (std::vector<std::uint32_t>{7, 8}))
      << ::testing::PrintToString(found);
}

// A chapter titled as the query, as lshort-ko sets its first chapter: the pages after the title
// page hold the title only in their running header and their section path, some of them one of
// its words in their text too. The title page comes first.
TEST_F(ResultOrderSearch, TheTitlePageComesBeforePagesWithTheWordsOnlyInTheirHeaders) {
  const std::string title = "\uC54C\uC544\uB450\uC5B4\uC57C \uD560 \uAE30\uBCF8 \uC0AC\uD56D";
  const std::string section = "\uBB38\uC11C \uB808\uC774\uC544\uC6C3";  // 문서 레이아웃
  // 이 장에서는 문서를 만드는 방법을 설명한다 ("this chapter explains how to make a document")
  const std::string prose =
      "\uC774 \uC7A5\uC5D0\uC11C\uB294 \uBB38\uC11C\uB97C \uB9CC\uB4DC\uB294 \uBC29\uBC95\uC744 "
      "\uC124\uBA85\uD55C\uB2E4";
  std::vector<Page> pages;
  Page first{{"\uC81C1\uC7A5", 20}, {title, 20}};
  for (int line = 0; line < 30; ++line) first.push_back({prose + " " + std::to_string(line)});
  pages.push_back(std::move(first));
  for (int p = 2; p <= 7; ++p) {
    Page page{{std::to_string(p) + " " + title}};
    // 기본 배포판 ("the basic distribution") on two of them.
    if (p == 3 || p == 5) page.push_back({"\uAE30\uBCF8 \uBC30\uD3EC\uD310"});
    page.push_back({"LaTeX " + std::to_string(p)});
    pages.push_back(std::move(page));
  }
  write("lshort-ko.pdf", pages, {{title, 1, {{section, 3}}}});
  // The rest of the book, without the two words.
  std::vector<Page> rest;
  for (int p = 0; p < 20; ++p) rest.push_back({{prose + " " + std::to_string(p)}});
  write("other.pdf", rest);
  index();
  const auto found = search("\uAE30\uBCF8 \uC0AC\uD56D");
  ASSERT_FALSE(found.hits.empty());
  EXPECT_EQ(found.hits.front().page_num, 1u) << ::testing::PrintToString(pages_of(found));
}

// A word on most pages is left out of the search for pages holding any of the words, so the
// pages shown when no page holds every word need not hold it: it is found all the same and is
// not reported as found nowhere; a word no page holds is.
TEST_F(ResultOrderSearch, AWordTheIndexHoldsIsNotReportedAsFoundNowhere) {
  std::vector<Page> chinese, latin;
  for (int p = 0; p < 130; ++p) {
    chinese.push_back({{"\u4E2D\u6587\u7684\u4F8B\u5B50 " + std::to_string(p)}});  // 中文的例子
  }
  for (int p = 0; p < 105; ++p) {
    latin.push_back({{"alpha beta gamma delta " + std::to_string(p)}});
  }
  write("chinese.pdf", chinese);
  write("latin.pdf", latin);
  index();
  const std::string namaste = "\u0928\u092E\u0938\u094D\u0924\u0947";
  const auto found = search(namaste + " \u4E2D\u6587 alpha beta gamma delta");
  ASSERT_FALSE(found.hits.empty());
  EXPECT_EQ(found.missing_everywhere, std::vector<std::string>{namaste});
}

// Thai pages that write ไทย only inside ภาษาไทย ("the Thai language"): the index holds the
// compound as its two words, and a search for ไทย and ภาษาไทย lists no word as missing on them.
TEST_F(ResultOrderSearch, AThaiWordInsideACompoundIsNotMissing) {
  const std::string thai = "\u0E44\u0E17\u0E22";                    // ไทย
  const std::string language = "\u0E20\u0E32\u0E29\u0E32" + thai;   // ภาษาไทย
  const std::string ours = "\u0E02\u0E2D\u0E07\u0E40\u0E23\u0E32";  // ของเรา
  write("lshort-thai.pdf", {{{language + ours + " LaTeX"}, {language}},
                            {{ours + " " + language + " LaTeX"}},
                            // ประเทศไทย
                            {{"\u0E1B\u0E23\u0E30\u0E40\u0E17\u0E28" + thai + " LaTeX"}}});
  index();
  const auto found = search(thai + " " + language);
  ASSERT_FALSE(found.hits.empty());
  for (const auto& hit : found.hits) {
    if (hit.page_num > 2) continue;  // ประเทศไทย holds no ภาษาไทย: it may well be missing there
    EXPECT_TRUE(hit.missing_terms.empty())
        << "page " << hit.page_num << ": " << ::testing::PrintToString(hit.missing_terms) << " "
        << hit.snippet;
  }
  const auto pages = pages_of(found);
  EXPECT_NE(std::find(pages.begin(), pages.end(), 1u), pages.end());
  EXPECT_NE(std::find(pages.begin(), pages.end(), 2u), pages.end());
}

}  // namespace
}  // namespace vorn::engine
