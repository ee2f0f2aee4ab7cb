// The viewer's marks and text selections on pages of unusual shapes, with real workers: a page
// the size of a visiting card, and a scanned page whose OCR boxes are whole lines.
#include <gtest/gtest.h>

#include "tests/app/controller/viewer/viewer_fixture.h"

namespace vorn::app {
namespace {

using testing::TestPage;
using testing::text_at;

class ViewerPageText : public testing::ViewerTest {
 protected:
  // The marks of `terms` on page 1 of `path`.
  QList<QRectF> marks_of(const std::filesystem::path& path, std::vector<std::string> terms) {
    terms_.terms = std::move(terms);
    open_and_wait(0, request_for(path, 1, 11));
    loop_.settle();
    return window_.pane(0).highlight_boxes;
  }
};

// Two lines on a card of 90 x 36 pt, and the same two lines on a letter page: each word a query
// names is marked on its own, on both pages alike.
TEST_F(ViewerPageText, ATinyPageIsMarkedAsALetterPage) {
  const std::string card =
      text_at(4, 21, 10, "vorntiny word") + text_at(4, 7, 10, "small card text");
  const auto tiny = write_pdf("card.pdf", {{card, 90, 36}});
  const std::string letter_text =
      text_at(72, 700, 10, "vorntiny word") + text_at(72, 686, 10, "small card text");
  const auto letter = write_pdf("letter.pdf", {{letter_text}});
  struct Case {
    std::vector<std::string> terms;
    std::size_t marks;
  };
  const Case cases[] = {{{"vorntiny"}, 1}, {{"vorntiny", "card"}, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(marks_of(letter, c.terms).size(), c.marks) << c.terms.back();
    const QList<QRectF> marks = marks_of(tiny, c.terms);
    ASSERT_EQ(marks.size(), c.marks) << c.terms.back();
    // "vorntiny" on the first line (baseline 21 pt of 36 from the bottom), from 4 pt to about
    // 42 pt; "card" on the second.
    EXPECT_NEAR(marks[0].x(), 4.0 / 90, 0.02);
    EXPECT_LT(marks[0].right(), 50.0 / 90);
    EXPECT_LT(marks[0].bottom(), (36.0 - 21 + 3) / 36);
    EXPECT_GT(marks[0].top(), (36.0 - 21 - 12) / 36);
    if (c.marks == 2) {
      EXPECT_GT(marks[1].top(), (36.0 - 21) / 36);
    }
  }
}

// A scanned page: OCR gave one box for the line. The marks and a selection hold its words,
// placed along the box by their offsets in the line's text; what is stored stays one line.
TEST_F(ViewerPageText, AnOcrLineIsMarkedAndSelectedWordByWord) {
  const auto path = write_pdf("scan.pdf", {{""}});
  PreviewRequest request = request_for(path, 1, 11);
  StoredWords stored;
  stored.text_layer = false;
  // 26 characters over 0.1 to 0.9 of the page's width.
  stored.words = {{"the output voltage is high", {0.1f, 0.3f, 0.9f, 0.32f}}};
  request.stored_words = stored;
  terms_.terms = {"voltage"};
  open_and_wait(0, request);
  loop_.settle();
  const QList<QRectF> marks = window_.pane(0).highlight_boxes;
  ASSERT_EQ(marks.size(), 1);
  EXPECT_NEAR(marks[0].x(), 0.1 + 0.8 * 11 / 26, 1e-4);
  EXPECT_NEAR(marks[0].right(), 0.1 + 0.8 * 18 / 26, 1e-4);

  // A drag over the line's first half: its first three words.
  viewer_->read_page_text(0, 0.1f, 0.31f, 0.5f, 0.31f, false);
  ASSERT_TRUE(loop_.pump_until(
      [&] { return window_.pane(0).selection_label != QStringLiteral("Reading text\u2026"); }));
  EXPECT_EQ(window_.pane(0).selection_label, "3 words");
  EXPECT_EQ(window_.pane(0).selected_words, 3);
  ASSERT_EQ(window_.pane(0).selection_boxes.size(), 1);
  EXPECT_NEAR(window_.pane(0).selection_boxes[0].right(), 0.1 + 0.8 * 18 / 26, 1e-4);
  viewer_->copy_selection(0, "text");
  EXPECT_EQ(window_.clipboard_text, "the output voltage");
}

// An area drawn over a line's lower half copies the whole of the line it spans, a number whose
// box stands higher than its words' among them (a Latin "1.2:" in a Hangul caption).
TEST_F(ViewerPageText, AnAreaCopiesTheWordsOfTheLineItSpans) {
  const auto path = write_pdf("caption.pdf", {{""}});
  PreviewRequest request = request_for(path, 1, 11);
  StoredWords stored;
  stored.text_layer = false;
  stored.words = {{"Figure", {0.10f, 0.302f, 0.20f, 0.322f}},
                  {"1.2:", {0.21f, 0.299f, 0.25f, 0.320f}},
                  {"paper", {0.26f, 0.302f, 0.35f, 0.322f}}};
  request.stored_words = stored;
  open_and_wait(0, request);
  loop_.settle();
  viewer_->read_page_text(0, 0.09f, 0.311f, 0.36f, 0.33f, true);
  ASSERT_TRUE(loop_.pump_until(
      [&] { return window_.pane(0).selection_label != QStringLiteral("Reading text\u2026"); }));
  EXPECT_EQ(window_.pane(0).selected_words, 3);
  viewer_->copy_selection(0, "text");
  EXPECT_EQ(window_.clipboard_text, "Figure 1.2: paper");
}

// A search that names no word (only a file) opens its hit with the snippet as the text to find:
// nothing was searched for, so neither a scanned drawing nor a text page gets a mark.
TEST_F(ViewerPageText, AFileOnlySearchMarksNothingOnThePage) {
  const auto scan = write_pdf("drawing.pdf", {{""}});
  const auto text =
      write_pdf("notes.pdf", {{text_at(72, 700, 12, "bearing housing assembly section view")}});
  StoredWords stored;
  stored.text_layer = false;
  stored.words = {{"BEARING HOUSING ASSEMBLY", {0.1f, 0.1f, 0.9f, 0.14f}},
                  {"SECTION VIEW A-A", {0.1f, 0.2f, 0.9f, 0.24f}}};
  struct Case {
    std::filesystem::path path;
    std::int64_t file_id;
    std::optional<StoredWords> stored;
    std::string find;
  };
  const Case cases[] = {
      {scan, 11, stored, "BEARING HOUSING ASSEMBLY SECTION VIEW A-A"},
      {text, 12, std::nullopt, "bearing housing assembly section view"},
  };
  for (const Case& c : cases) {
    PreviewRequest request = request_for(c.path, 1, c.file_id);
    request.stored_words = c.stored;
    request.find_text = c.find;
    terms_.terms = {};
    open_and_wait(0, request);
    // Settled, the page's words are read and a found passage would have been put in.
    loop_.settle();
    EXPECT_TRUE(window_.pane(0).highlight_boxes.isEmpty()) << c.path.filename();
  }
}

// The index's text of the first page of every file, and nothing else it knows.
class StoredFirstPage final : public testing::EmptyIndex {
 public:
  explicit StoredFirstPage(std::string text) : text_(std::move(text)) {}
  Result<std::optional<std::string>> page_text(std::int64_t, std::uint32_t page) override {
    return page == 1 ? std::optional(text_) : std::nullopt;
  }

 private:
  std::string text_;
};

// A copy reads each hyphen at a line's end as the index stored it, by the whole document: alone,
// the page would join "self-" and "contained"; the index kept the compound.
TEST_F(ViewerPageText, ACopyReadsABrokenWordAsTheIndexStoredIt) {
  const auto path = write_pdf("module.pdf", {{text_at(72, 700, 10, "Each module is self-") +
                                              text_at(72, 685, 10, "contained, and so on.")}});
  const std::pair<std::shared_ptr<IndexLookups>, std::string> cases[] = {
      {nullptr, "Each module is selfcontained,\nand so on."},
      {std::make_shared<StoredFirstPage>("Each module is self-contained,\nand so on.\n"),
       "Each module is self-contained,\nand so on."},
  };
  for (const auto& [index, copy] : cases) {
    make_viewer(index);
    open_and_wait(0, request_for(path, 1, 11));
    viewer_->read_page_text(0, 0.0f, 0.0f, 1.0f, 1.0f, false);
    ASSERT_TRUE(loop_.pump_until(
        [&] { return window_.pane(0).selection_label != QStringLiteral("Reading text\u2026"); }));
    viewer_->copy_selection(0, "text");
    EXPECT_EQ(window_.clipboard_text, copy);
    loop_.settle();
  }
}

}  // namespace
}  // namespace vorn::app
