// Right-to-left text searched as a reader searches it, through the real worker and index: words
// written with their vowels, points and half-spaces are found by the words as usually typed,
// shown in snippets as the page writes them, and marked on the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine/engine.h"
#include "core/engine/page_service.h"
#include "core/query/search_request.h"
#include "core/query/words.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/engine_events.h"
#include "tests/support/pdf_file.h"

namespace vorn::engine {
namespace {

namespace fs = std::filesystem;
using vorn::testing::arabic_text_pdf;
using vorn::testing::RtlDrawing;

constexpr std::string_view kOpen = "\uE000";
constexpr std::string_view kClose = "\uE001";

// Pointed and cantillated, a grapheme joiner between two marks, as Genesis 1:1 is set.
const std::string kGenesis =
    "\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u034F\u05E9\u05C1\u05B4\u0596\u05D9\u05EA "
    "\u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0 \u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u0591\u05D9"
    "\u05DD";
const std::string kVowelledDonkey = "\u0627\u0644\u0652\u062D\u0650\u0645\u064E\u0627\u0631\u064F";
const std::string kHalfSpaceWord = "\u0645\u06CC\u200C\u06A9\u0646\u06CC\u062F";

class RightToLeftSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tree_.path() / "pdfs";
    write("genesis.pdf", arabic_text_pdf({kGenesis}, RtlDrawing::logical_letters));
    // Arabic letters are narrow beside their height, the marks over and under them counted in.
    write("donkey.pdf",
          arabic_text_pdf({"\u0630\u0647\u0628 " + kVowelledDonkey + " \u0625\u0644\u0649"},
                          RtlDrawing::logical_letters, {.letter_em = 0.2f}));
    // XeTeX draws the half-space as a space the next letter is drawn over; LuaTeX as itself.
    write("persian.pdf",
          arabic_text_pdf({"\u06A9\u0627\u0631 " + kHalfSpaceWord},
                          RtlDrawing::visual_presentation_forms, {.xetex_spaces = true}));
    write("persian-lua.pdf",
          arabic_text_pdf({"\u0631\u0627 " + kHalfSpaceWord}, RtlDrawing::logical_letters));
    engine_ = vorn::testing::index_first_scan(vorn::testing::engine_options(tree_.path(), root_));
    ASSERT_TRUE(engine_);
  }

  void write(const std::string& name, const std::string& pdf) {
    indexer::testing::write_file(root_ / name, pdf);
  }

  std::vector<query::SearchHit> search(const std::string& text) {
    query::SearchRequest r;
    r.query = text;
    r.limit = 10;
    auto outcome = engine_->search().search_keywords(r);
    EXPECT_TRUE(outcome) << outcome.error().message;
    return outcome ? outcome->hits : std::vector<query::SearchHit>{};
  }

  std::size_t marks(const std::string& file, const std::string& term) {
    auto page = engine_->pages().render("test", {root_ / file, 1, 72.0f, 2000.0f, {term}});
    EXPECT_TRUE(page) << page.error().message;
    return page ? page->native_boxes.size() : 0;
  }

  indexer::testing::TempTree tree_;
  fs::path root_;
  std::unique_ptr<Engine> engine_;
};

TEST_F(RightToLeftSearch, PointedHebrewIsFoundAsTypedAndShownAsWritten) {
  const std::string first_word = "\u05D1\u05E8\u05D0\u05E9\u05D9\u05EA";
  const auto hits = search(first_word);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].file_name, "genesis.pdf");
  // The marked word is the first word with its points and its cantillation mark (in their
  // canonical order).
  const std::string& snippet = hits[0].snippet;
  const std::size_t open = snippet.find(kOpen);
  const std::size_t close = snippet.find(kClose);
  ASSERT_TRUE(open != std::string::npos && close > open) << snippet;
  const std::string marked = snippet.substr(open + kOpen.size(), close - open - kOpen.size());
  EXPECT_EQ(query::fold_case_and_diacritics(marked), first_word);
  for (const std::string_view mark : {"\u05BC", "\u05B0", "\u05B5", "\u05C1", "\u0596"}) {
    EXPECT_NE(marked.find(mark), std::string::npos) << marked;
  }
  EXPECT_EQ(marks("genesis.pdf", first_word), 1u);
}

TEST_F(RightToLeftSearch, VowelledArabicIsMarkedWhereverTheSearchFindsIt) {
  const std::string typed = "\u0627\u0644\u062D\u0645\u0627\u0631";
  const auto hits = search(typed);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].file_name, "donkey.pdf");
  EXPECT_NE(hits[0].snippet.find(std::string(kOpen) + kVowelledDonkey + std::string(kClose)),
            std::string::npos)
      << hits[0].snippet;
  EXPECT_EQ(marks("donkey.pdf", typed), 1u);
}

TEST_F(RightToLeftSearch, AHalfSpaceWordIsFoundWithAndWithoutIt) {
  for (const std::string& typed :
       {std::string("\u0645\u06CC\u06A9\u0646\u06CC\u062F"), kHalfSpaceWord}) {
    const auto hits = search(typed);
    ASSERT_EQ(hits.size(), 2u) << typed;
    for (const auto& hit : hits) {
      EXPECT_NE(hit.snippet.find(kHalfSpaceWord), std::string::npos) << hit.snippet;
      EXPECT_EQ(marks(hit.file_name, typed), 1u) << hit.file_name << " " << typed;
    }
  }
}

}  // namespace
}  // namespace vorn::engine
