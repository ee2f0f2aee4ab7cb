#include "app/controller/viewer/viewer.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/app/controller/viewer/viewer_fixture.h"

namespace vorn::app {
namespace {

using testing::TestBookmark;
using testing::TestPage;
using testing::text_at;
using testing::ViewerTest;

TEST(FindInPage, RaisingTheFoundBox) {
  QList<QRectF> boxes;
  EXPECT_TRUE(raise_overlapping_region(boxes, {0.1f, 0.1f, 0.2f, 0.2f}));
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_FALSE(raise_overlapping_region(boxes, {0.15f, 0.15f, 0.3f, 0.3f}));
  boxes.append(QRectF(0.5, 0.5, 0.25, 0.25));
  EXPECT_TRUE(raise_overlapping_region(boxes, {0.75f, 0.75f, 0.875f, 0.875f}));  // edges touch
  EXPECT_EQ(boxes.front(), QRectF(0.5, 0.5, 0.25, 0.25));
  EXPECT_EQ(boxes.size(), 2);
}

// A passage placed where no mark stands (its words repeat down a page of code) makes the mark
// nearest to it the current one; it never becomes a mark of its own.
TEST(FindInPage, APassageBesideTheMarksRaisesTheNearestMark) {
  const QRectF upper(0.1, 0.08, 0.2, 0.02), lower(0.3, 0.6, 0.1, 0.02);
  QList<QRectF> boxes{lower, upper};
  EXPECT_TRUE(raise_overlapping_region(boxes, {0.1f, 0.12f, 0.4f, 0.2f}));
  EXPECT_EQ(boxes, (QList<QRectF>{upper, lower}));
  EXPECT_FALSE(raise_overlapping_region(boxes, {0.1f, 0.12f, 0.4f, 0.2f}));
  EXPECT_TRUE(raise_overlapping_region(boxes, {0.2f, 0.7f, 0.5f, 0.8f}));
  EXPECT_EQ(boxes, (QList<QRectF>{lower, upper}));
}

// ---- With real workers ----------------------------------------------------------------------

std::string body_lines(float x, float top, const std::vector<std::string>& lines) {
  std::string out;
  float y = top;
  for (const std::string& line : lines) {
    out += text_at(x, y, 12, line);
    y -= 18;
  }
  return out;
}

class PreviewTest : public ViewerTest {
 protected:
  std::filesystem::path manual() {
    std::vector<TestPage> pages;
    for (int i = 1; i <= 5; ++i) {
      pages.push_back(
          {body_lines(72, 720,
                      {"Page " + std::to_string(i) + " of the manual",
                       "The output voltage is 5 V at full load", "Motor driver board notes"})});
    }
    return write_pdf("manual.pdf", pages, {{"Introduction", 0}, {"Power", 1}, {"Motors", 3}});
  }
};

TEST_F(PreviewTest, OpeningAPageShowsItsImageHighlightsAndContents) {
  const auto path = manual();
  terms_.terms = {"voltage"};
  open_and_wait(0, request_for(path, 2, 11));
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).toc_available; }));
  const PaneViewState& state = window_.pane(0);
  EXPECT_EQ(state.file_id, 11);
  EXPECT_EQ(state.total_pages, 5);
  EXPECT_EQ(state.title, "manual.pdf");
  EXPECT_NEAR(state.page_width, 816.0, 0.01);  // 612 pt x 96 / 72
  EXPECT_NEAR(state.page_height, 1056.0, 0.01);
  EXPECT_FALSE(state.page_image.isNull());
  EXPECT_EQ(state.page_image.format(), QImage::Format_RGBA8888);
  ASSERT_EQ(state.highlight_boxes.size(), 1);  // "voltage" once on the page
  EXPECT_GT(state.highlight_boxes[0].width(), 0);
  EXPECT_EQ(state.focus_serial, 1);
  ASSERT_EQ(state.toc_rows.size(), 3);
  EXPECT_EQ(state.toc_entry, 1);  // "Power" covers page 2
  EXPECT_EQ(state.toc_row, 1);
  EXPECT_EQ(state.section_label, "Power");
}

// A long manual's outline (1,200 entries, one a page): a page far down is named by its own
// entry, and every entry is in the contents.
TEST_F(PreviewTest, ALongOutlineNamesPagesPastItsThousandthEntry) {
  std::vector<TestPage> pages(1200);
  std::vector<TestBookmark> outline;
  for (int i = 0; i < 1200; ++i) {
    pages[i].content = text_at(72, 700, 12, "Page " + std::to_string(i + 1));
    outline.push_back({"Section " + std::to_string(i + 1), i});
  }
  const auto path = write_pdf("long.pdf", pages, outline);
  open_and_wait(0, request_for(path, 1150, 11));
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).toc_available; }));
  const PaneViewState& state = window_.pane(0);
  EXPECT_EQ(state.toc_rows.size(), 1200);
  EXPECT_EQ(state.toc_entry, 1149);
  EXPECT_EQ(state.section_label, "Section 1150");
}

TEST_F(PreviewTest, PageStepsClampAndResetThePage) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 1, 11));
  const int renders = pages_->render_count();
  viewer_->step_pane_page(0, -1);  // already on page 1
  EXPECT_EQ(window_.pane(0).page, 1);
  EXPECT_EQ(pages_->render_count(), renders);
  viewer_->step_pane_page(0, 2);
  wait_for_page(0, 3);
  viewer_->step_pane_page(0, 5);  // 3 + 5 clamps to the last page
  wait_for_page(0, 5);
  viewer_->step_pane_page(0, 1);
  EXPECT_EQ(window_.pane(0).page, 5);
  viewer_->show_pane_page(0, 0);  // page 0 opens page 1
  wait_for_page(0, 1);
  const int before = pages_->render_count();
  viewer_->show_pane_page(0, 1);  // the current page opens again, from the cache
  wait_for_page(0, 1);
  EXPECT_EQ(pages_->render_count(), before);
  EXPECT_EQ(window_.pane(0).focus_serial, 4);  // pages 1, 3, 5, 1: the re-open is not new
}

TEST_F(PreviewTest, ZoomRendersOnlyOutsideTheSlackAndOnceAtATime) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 1, 11));
  EXPECT_FLOAT_EQ(pages_->dpis.back(), 150.0f);  // fit
  const int fit_renders = pages_->render_count();
  window_.pane(0).fit = false;
  window_.pane(0).scale = 1.0;  // 100 dpi: the 150 dpi bitmap is big enough
  viewer_->zoom_pane(0);
  EXPECT_EQ(pages_->render_count(), fit_renders);
  EXPECT_FALSE(pending(0));
  window_.pane(0).scale = 2.0;  // 200 dpi
  viewer_->zoom_pane(0);
  viewer_->zoom_pane(0);  // the same resolution is already on its way
  wait_for_page(0, 1);
  loop_.settle();
  EXPECT_EQ(pages_->render_count(), fit_renders + 1);
  EXPECT_FLOAT_EQ(pages_->dpis.back(), 200.0f);
  window_.pane(0).scale = 2.05;  // 196.8 dpi rounds to the 200 already shown
  viewer_->zoom_pane(0);
  EXPECT_FALSE(pending(0));
  window_.pane(0).scale = 2.3;  // 225 dpi: 2475 px needed, more than 10 % above 2200
  viewer_->zoom_pane(0);
  EXPECT_TRUE(pending(0));
  wait_for_page(0, 1);
  EXPECT_EQ(pages_->render_count(), fit_renders + 2);
  window_.pane(0).fit = true;  // back to fit: the cached 150 dpi render, no worker call
  window_.pane(0).scale = 1.0;
  viewer_->open_page_preview(0, *viewer_->pane_request(0));
  wait_for_page(0, 1);
  loop_.settle();
  EXPECT_EQ(pages_->render_count(), fit_renders + 2);
}

// A zoom belongs to the PDF it was chosen on: its other pages keep it, another PDF opens at its
// own fit (10 % of a poster would draw a letter page a few dozen pixels high).
TEST_F(PreviewTest, AnotherPdfOpensAtItsOwnFit) {
  const auto path = manual();
  const auto other = write_pdf("other.pdf", {{text_at(72, 700, 12, "Another document")}});
  open_and_wait(0, request_for(path, 1, 11));
  window_.pane(0).fit = false;
  window_.pane(0).scale = 0.1f;
  viewer_->zoom_pane(0);
  open_and_wait(0, request_for(path, 2, 11));
  EXPECT_FALSE(window_.pane(0).fit);
  EXPECT_FLOAT_EQ(window_.pane(0).scale, 0.1f);
  open_and_wait(0, request_for(other, 1, 12));
  EXPECT_TRUE(window_.pane(0).fit);
  EXPECT_FLOAT_EQ(pages_->dpis.back(), 150.0f);  // drawn for the fit
}

TEST_F(PreviewTest, AChangedFileMissesTheCache) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 1, 11));
  const int renders = pages_->render_count();
  viewer_->open_page_preview(0, request_for(path, 1, 11));
  wait_for_page(0, 1);
  loop_.settle();
  EXPECT_EQ(pages_->render_count(), renders);
  // Rewritten with another size: a new stamp, a new render.
  vorn::testing::write_file(path, testing::build_test_pdf({{body_lines(72, 720, {"Changed"})}}));
  viewer_->open_page_preview(0, request_for(path, 1, 11));
  wait_for_page(0, 1);
  loop_.settle();
  EXPECT_EQ(pages_->render_count(), renders + 1);
  EXPECT_EQ(window_.pane(0).total_pages, 1);
}

TEST_F(PreviewTest, AStaleRenderNeverLandsOnANewerPage) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 1, 11));
  pages_->hold(2);
  viewer_->open_page_preview(0, request_for(path, 2, 11));
  pages_->wait_until_held();
  viewer_->open_page_preview(0, request_for(path, 4, 11));
  wait_for_page(0, 4);
  const QImage shown = window_.pane(0).page_image;
  pages_->release();
  loop_.settle();
  EXPECT_EQ(window_.pane(0).page, 4);
  EXPECT_EQ(window_.pane(0).page_image.cacheKey(), shown.cacheKey());
  EXPECT_TRUE(window_.toasts.empty());
}

TEST_F(PreviewTest, AFailedRenderDropsTheImageButKeepsTheRequest) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 1, 11));
  const auto broken = dir_ / "broken.pdf";
  vorn::testing::write_file(broken, std::string("not a PDF at all"));
  viewer_->open_page_preview(0, request_for(broken, 3, 12));
  ASSERT_TRUE(loop_.pump_until([&] { return !window_.pane(0).has_image; }));
  EXPECT_EQ(window_.pane(0).page, 3);
  EXPECT_EQ(window_.pane(0).file_id, 12);
  ASSERT_EQ(window_.toasts.size(), 1u);
  EXPECT_TRUE(window_.toasts[0].starts_with("Preview failed: ")) << window_.toasts[0];

  // A file that is gone leaves nothing to show: the pane empties as a whole.
  open_and_wait(0, request_for(path, 1, 11));
  viewer_->open_page_preview(0, request_for(dir_ / "missing.pdf", 3, 13));
  ASSERT_TRUE(loop_.pump_until([&] { return window_.toasts.size() == 2; }));
  EXPECT_EQ(window_.toasts[1], "This PDF was moved or deleted: missing.pdf");
  EXPECT_FALSE(window_.pane(0).has_image);
  EXPECT_EQ(window_.pane(0).file_id, -1);
  EXPECT_TRUE(window_.pane(0).source_path.isEmpty());
  EXPECT_FALSE(viewer_->pane_request(0).has_value());
}

// Pages from a page reader whose program cannot be started.
class UnstartablePages final : public PageSource {
 public:
  Result<RenderedPage> render(const RenderCall&) override { return failure(); }
  Result<std::vector<OcrWordBox>> words(const std::filesystem::path&, std::uint32_t) override {
    return failure();
  }
  Result<std::vector<OutlineEntry>> outline(const std::filesystem::path&) override {
    return failure();
  }

 private:
  static std::unexpected<Error> failure() {
    return std::unexpected(Error{std::string(worker::kSpawnFailed) + "Permission denied"});
  }
};

// A page reader that cannot be started is the program's fault: the pane says so, not the
// system's bare words, and says nothing against the file.
TEST_F(PreviewTest, APageReaderThatCannotStartIsToldAsTheProgramsFault) {
  const auto path = manual();
  make_viewer(nullptr, std::make_shared<UnstartablePages>());
  viewer_->open_page_preview(0, request_for(path, 1, 11));
  ASSERT_TRUE(loop_.pump_until([&] { return !window_.toasts.empty(); }));
  EXPECT_EQ(window_.toasts[0],
            "Preview failed: VornPdf cannot start its page reader (Permission "
            "denied)");
  EXPECT_EQ(window_.pane(0).page, 1);
}

TEST_F(PreviewTest, ThePageDrawnBeforeAFailedPageIsNewWhenOpenedAgain) {
  const auto path = manual();
  // "Page" is boxed on the first line, the hit's passage is the second line.
  terms_.terms = {"page", "voltage"};
  PreviewRequest hit = request_for(path, 2, 11);
  hit.find_text = "The output voltage is 5 V at full load";
  viewer_->open_page_preview(0, hit);
  wait_for_page(0, 2);
  loop_.settle();
  const int drawn = window_.pane(0).focus_serial;
  ASSERT_GE(drawn, 2);  // a new page, and find in page brought the passage to the front
  const QRectF passage = window_.pane(0).highlight_boxes.front();
  const auto broken = dir_ / "broken.pdf";
  vorn::testing::write_file(broken, std::string("not a PDF at all"));
  viewer_->open_page_preview(0, request_for(broken, 3, 12));
  ASSERT_TRUE(loop_.pump_until([&] { return !window_.pane(0).has_image; }));
  loop_.settle();

  // Nothing is drawn any more: the hit opened again is shown anew, jumps to its passage and
  // finds it in the page again.
  viewer_->open_page_preview(0, hit);
  wait_for_page(0, 2);
  loop_.settle();
  EXPECT_EQ(window_.pane(0).focus_serial, drawn + 2);
  ASSERT_FALSE(window_.pane(0).highlight_boxes.isEmpty());
  EXPECT_EQ(window_.pane(0).highlight_boxes.front(), passage);
}

TEST_F(PreviewTest, CompareSwapAndClosingEitherSide) {
  const auto a = manual();
  const auto b = write_pdf("other.pdf", {{body_lines(72, 720, {"Other document"})}});
  // Compare with no pins and nothing open: nothing happens.
  viewer_->set_compare_view(true);
  EXPECT_FALSE(window_.compare_open());

  open_and_wait(0, request_for(a, 2, 11));
  viewer_->set_compare_view(true);  // no pins: the same page beside it
  EXPECT_TRUE(window_.compare_open());
  EXPECT_EQ(window_.active_pane(), 1);
  EXPECT_EQ(viewer_->active_pane(), 1);
  wait_for_page(1, 2);
  EXPECT_EQ(window_.pane(1).file_id, 11);

  viewer_->open_page_preview(1, request_for(b, 1, 12));
  wait_for_page(1, 1);
  viewer_->swap_panes();
  wait_for_page(0, 1);
  wait_for_page(1, 2);
  EXPECT_EQ(window_.pane(0).file_id, 12);
  EXPECT_EQ(window_.pane(1).file_id, 11);

  // Closing the left side (12) while comparing: swap, then compare off; the right document
  // (11) stays, now on the left.
  viewer_->swap_panes();
  viewer_->set_compare_view(false);
  loop_.settle();
  EXPECT_FALSE(window_.compare_open());
  EXPECT_EQ(window_.active_pane(), 0);
  EXPECT_EQ(window_.pane(0).file_id, 11);
  EXPECT_EQ(window_.pane(1).file_id, -1);
  EXPECT_EQ(window_.pane(1).page, 1);
  EXPECT_EQ(window_.pane(1).total_pages, 1);
  EXPECT_FALSE(window_.pane(1).has_image);

  // Closing a pane empties it and keeps the compare mode.
  viewer_->close_pane(0);
  loop_.settle();
  EXPECT_EQ(window_.pane(0).file_id, -1);
  EXPECT_FALSE(viewer_->pane_request(0));
}

TEST_F(PreviewTest, ClosingComparePaneDropsALateRender) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 1, 11));
  pages_->hold(3);
  window_.set_compare_open(true);
  viewer_->open_page_preview(1, request_for(path, 3, 11));
  pages_->wait_until_held();
  viewer_->set_compare_view(false);
  pages_->release();
  loop_.settle();
  EXPECT_FALSE(window_.pane(1).has_image);
  EXPECT_EQ(window_.pane(1).file_id, -1);
}

TEST_F(PreviewTest, SwapWithOnlyTheMainPaneOpen) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 2, 11));
  window_.set_compare_open(true);
  viewer_->swap_panes();
  wait_for_page(1, 2);
  loop_.settle();
  EXPECT_FALSE(viewer_->pane_request(0));
  EXPECT_FALSE(window_.pane(0).has_image);
  EXPECT_EQ(window_.pane(1).file_id, 11);
}

TEST_F(PreviewTest, ANewPageLoadsItsWordsForTheHitTest) {
  const auto path = manual();
  EXPECT_FALSE(viewer_->point_on_text(0, 0.2f, 0.085f));  // nothing open
  open_and_wait(0, request_for(path, 1, 11));
  loop_.settle();
  // "Page 1 of the manual" starts at x = 72 pt (0.118) on the line at 720 pt.
  EXPECT_TRUE(viewer_->point_on_text(0, 0.13f, 0.085f));
  EXPECT_FALSE(viewer_->point_on_text(0, 0.9f, 0.9f));
  viewer_->select_area(0, 0.1f, 0.08f, 0.5f, 0.09f);
  EXPECT_EQ(window_.pane(0).selection_boxes.size(), 1);
  // Another page: until it is drawn the shown page keeps its words, its selection and its
  // number; they go with its frame.
  pages_->hold(2);
  viewer_->step_pane_page(0, 1);
  pages_->wait_until_held();
  EXPECT_TRUE(viewer_->point_on_text(0, 0.13f, 0.085f));
  EXPECT_EQ(window_.pane(0).selection_boxes.size(), 1);
  EXPECT_EQ(window_.pane(0).page, 1);
  pages_->release();
  wait_for_page(0, 2);
  EXPECT_TRUE(window_.pane(0).selection_boxes.isEmpty());
}

TEST_F(PreviewTest, ContentsFilter) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 4, 11));
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).toc_available; }));
  EXPECT_EQ(window_.pane(0).toc_row, 2);  // "Motors"
  viewer_->filter_pane_contents(0, "  POW ");
  ASSERT_EQ(window_.pane(0).toc_rows.size(), 1);
  EXPECT_EQ(window_.pane(0).toc_rows[0].title, "Power");
  EXPECT_EQ(window_.pane(0).toc_row, -1);  // the covering entry is filtered out
  EXPECT_EQ(window_.pane(0).toc_entry, 2);
  viewer_->filter_pane_contents(0, "");
  EXPECT_EQ(window_.pane(0).toc_rows.size(), 3);
  EXPECT_EQ(window_.pane(0).toc_row, 2);
  // Another page of the same document keeps the contents; another document resets them.
  viewer_->step_pane_page(0, 1);
  EXPECT_TRUE(window_.pane(0).toc_available);
  const auto other = write_pdf("plain.pdf", {{body_lines(72, 720, {"No outline here"})}});
  viewer_->open_page_preview(0, request_for(other, 1, 12));
  EXPECT_FALSE(window_.pane(0).toc_available);
  EXPECT_EQ(window_.pane(0).toc_entry, -1);
  wait_for_page(0, 1);
}

TEST_F(PreviewTest, FindInPageOverTwoColumns) {
  // Two columns of different text; the find text sits in the right column's second line.
  std::string content =
      body_lines(50, 720, {"Left column intro", "alpha bravo charlie", "delta echo foxtrot"});
  content += body_lines(
      330, 720, {"Right column start", "regulator output voltage", "thermal shutdown limit"});
  const auto path = write_pdf("columns.pdf", {{content}});
  // The worker boxes "alpha" (left column) before "output": find in page brings the box of
  // the found passage to the front.
  terms_.terms = {"alpha", "output"};
  PreviewRequest request = request_for(path, 1, 11);
  request.find_text = "regulator output voltage";
  viewer_->open_page_preview(0, request);
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).focus_serial >= 2; }));
  const QRectF front = window_.pane(0).highlight_boxes.front();
  EXPECT_GT(front.x(), 0.5);           // in the right column
  EXPECT_NEAR(front.y(), 0.11, 0.03);  // on its second line
  // The words are cached for the page: the hit test and a live selection work now.
  EXPECT_TRUE(viewer_->point_on_text(0, front.x() + 0.01, front.y() + front.height() / 2));
  EXPECT_FALSE(viewer_->point_on_text(0, 0.5, 0.9));
}

TEST_F(PreviewTest, FindInPageLandsOnTexProseNotOnCodeSharingItsWords) {
  // A code block drawn with space characters above a paragraph set as TeX sets it: one run of
  // glyphs a line, the words apart by positioning alone. The hit's text is the paragraph's.
  std::string content = body_lines(
      72, 720,
      {"@book{harvard,", "  title = {The Harvard style},", "  note = {Bath style of use}"});
  content +=
      "BT /F1 12 Tf 72 600 Td [(The)-333(Harvard)-333((Bath))-333(style)-333(of)-333(references)"
      "-333(is)-333(used)-333(here.)]TJ ET\n";
  const auto path = write_pdf("bath.pdf", {{content}});
  terms_.terms = {"harvard"};
  PreviewRequest request = request_for(path, 1, 11);
  request.find_text = "The Harvard (Bath) style of references is used here.";
  viewer_->open_page_preview(0, request);
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).focus_serial >= 2; }));
  // The current match lies on the paragraph's line (y = 600 of 792 from the bottom), one line
  // high: the box of its "Harvard", not the one on the code line above.
  const QRectF front = window_.pane(0).highlight_boxes.front();
  EXPECT_NEAR(front.center().y(), (792.0 - 604) / 792, 0.015);
  EXPECT_LT(front.height(), 0.03);
}

TEST_F(PreviewTest, FindInPageOnACjkPageFromStoredWords) {
  const auto path = write_pdf("scan.pdf", {{""}});
  PreviewRequest request = request_for(path, 1, 11);
  StoredWords stored;
  stored.text_layer = false;  // an OCR page: the stored words are the page's words
  stored.words = {{"\u6982\u8981", {0.1f, 0.1f, 0.2f, 0.13f}},
                  {"\u8A2D", {0.3f, 0.5f, 0.33f, 0.53f}},
                  {"\u8A08", {0.33f, 0.5f, 0.36f, 0.53f}},
                  {"\u4ED5", {0.36f, 0.5f, 0.39f, 0.53f}},
                  {"\u69D8", {0.39f, 0.5f, 0.42f, 0.53f}}};
  request.stored_words = stored;
  request.find_text = "\u8A2D\u8A08\u4ED5\u69D8";
  terms_.terms = {"\u8A2D\u8A08"};  // searched for, as a hit's text to find always is
  // The frame itself already puts the found passage first.
  open_and_wait(0, request);
  loop_.settle();
  ASSERT_FALSE(window_.pane(0).highlight_boxes.isEmpty());
  const QRectF front = window_.pane(0).highlight_boxes.front();
  EXPECT_NEAR(front.x(), 0.3, 1e-5);
  EXPECT_NEAR(front.right(), 0.42, 1e-5);
}

// Selects the words of the area (as a table when asked) and waits for the reading.
void read_area(Viewer& viewer, testing::TestLoop& loop, testing::RecordingWindow& window,
               const NormRect& area, bool as_table) {
  viewer.read_page_text(0, area.x0, area.y0, area.x1, area.y1, as_table);
  EXPECT_EQ(window.pane(0).selection_label, "Reading text\u2026");
  ASSERT_TRUE(loop.pump_until(
      [&] { return window.pane(0).selection_label != QStringLiteral("Reading text\u2026"); }));
}

// Records the section each citation is asked for.
class CitationSections final : public testing::EmptyIndex {
 public:
  std::string citation(std::int64_t, const std::filesystem::path&, std::uint32_t page,
                       std::string_view section) override {
    std::lock_guard lock(mutex);
    sections.emplace_back(section);
    return "p. " + std::to_string(page);
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return sections;
  }

 private:
  std::mutex mutex;
  std::vector<std::string> sections;
};

TEST_F(PreviewTest, AQuoteCitesTheSectionItsTextLiesIn) {
  auto index = std::make_shared<CitationSections>();
  make_viewer(index);
  // Two sections begin on page 2; the last one of page 1 runs on at its top.
  std::string page2 = body_lines(72, 740, {"carried over from before"});
  page2 += text_at(72, 700, 18, "1 Introduction");
  page2 += body_lines(72, 680, {"The data model offered here"});
  page2 += text_at(72, 600, 18, "2 Using the style");
  page2 += body_lines(72, 580, {"Cite it with care", "as the style guide asks"});
  const auto path = write_pdf("bath.pdf", {{body_lines(72, 720, {"Front matter"})}, {page2}},
                              {{"Front", 0}, {"Introduction", 1}, {"2 Using the style", 1}});
  open_and_wait(0, request_for(path, 2, 5));
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).toc_available; }));

  const auto quote_of = [&](float top, float bottom) {
    read_area(*viewer_, loop_, window_, {0.1f, top, 0.6f, bottom}, false);
    viewer_->copy_selection(0, "quote");
    loop_.settle();
    const auto sections = index->taken();
    return sections.empty() ? std::string("(none)") : sections.back();
  };
  // y of a line: (792 - baseline) / 792, the selection around it.
  EXPECT_EQ(quote_of(0.125f, 0.145f), "Introduction");      // "The data model offered here"
  EXPECT_EQ(quote_of(0.245f, 0.27f), "2 Using the style");  // "Cite it with care"
  EXPECT_EQ(quote_of(0.05f, 0.07f), "Front");               // above both headings
  // A span from the first section into the second cites the one holding most of its words: 5
  // words of the first, 13 of the second (its heading and two lines).
  EXPECT_EQ(quote_of(0.125f, 0.295f), "2 Using the style");
  // So does the whole page, as Ctrl+A selects it: 4 words before the first heading, 7 of the
  // first section, 13 of the second.
  read_area(*viewer_, loop_, window_, {0, 0, 1, 1}, true);
  viewer_->copy_selection(0, "quote");
  loop_.settle();
  EXPECT_EQ(index->taken().back(), "2 Using the style");
}

TEST_F(PreviewTest, CopyKinds) {
  std::string content = body_lines(72, 720, {"Quoted sentence here"});
  content += text_at(72, 500, 12, "Part") + text_at(250, 500, 12, "Volts");
  content += text_at(72, 482, 12, "R1") + text_at(250, 482, 12, "5");
  content += text_at(72, 464, 12, "R<2>") + text_at(250, 464, 12, "12");
  const auto path = write_pdf("table.pdf", {{content}}, {{"Ratings & limits", 0}});
  open_and_wait(0, request_for(path, 1, 11));
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).toc_available; }));

  viewer_->copy_selection(0, "text");
  EXPECT_EQ(window_.toasts.back(), "Nothing to copy here");

  // A text run: plain text, then an unknown mode copies the text too.
  read_area(*viewer_, loop_, window_, {0.1f, 0.08f, 0.5f, 0.1f}, false);
  EXPECT_EQ(window_.pane(0).selection_label, "3 words");
  EXPECT_FALSE(window_.pane(0).is_area_selection);
  EXPECT_EQ(window_.pane(0).selection_boxes.size(), 1);
  viewer_->copy_selection(0, "text");
  EXPECT_EQ(window_.clipboard_text, "Quoted sentence here");
  EXPECT_EQ(window_.toasts.back(), "Copied text");
  viewer_->copy_selection(0, "table");  // no table read: the text route
  EXPECT_EQ(window_.toasts.back(), "Copied text");
  EXPECT_TRUE(window_.pane(0).table_started);

  // Quote: the citation is read off the GUI thread (no index here: the file stem).
  viewer_->copy_selection(0, "quote");
  loop_.settle();
  EXPECT_EQ(window_.toasts.back(), "Copied quote with citation");
  EXPECT_EQ(window_.clipboard_text, "\u201CQuoted sentence here\u201D \u2014 table, p. 1");

  // A table area: HTML with every cell escaped, TSV as the plain form.
  read_area(*viewer_, loop_, window_, {0.05f, 0.33f, 0.6f, 0.43f}, true);
  EXPECT_EQ(window_.pane(0).selection_label, "3\u00D72");
  EXPECT_TRUE(window_.pane(0).table_selection);
  EXPECT_TRUE(window_.pane(0).is_area_selection);
  viewer_->copy_selection(0, "table");
  EXPECT_EQ(window_.clipboard_html,
            "<table><tr><td>Part</td><td>Volts</td></tr><tr><td>R1</td><td>5</td></tr>"
            "<tr><td>R&lt;2&gt;</td><td>12</td></tr></table>");
  EXPECT_EQ(window_.clipboard_text, "Part\tVolts\nR1\t5\nR<2>\t12");
  EXPECT_EQ(window_.toasts.back(), "Copied table \u2014 paste into a spreadsheet or document");
  // Appending the same table again skips its repeated header row.
  viewer_->copy_selection(0, "table_append");
  EXPECT_EQ(window_.toasts.back(), "Appended to copied table (5 rows total)");
  EXPECT_EQ(window_.clipboard_text, "Part\tVolts\nR1\t5\nR<2>\t12\nR1\t5\nR<2>\t12");

  // Image: rendered off the GUI thread, cropped to the area.
  viewer_->copy_selection(0, "image");
  loop_.settle();
  EXPECT_EQ(window_.toasts.back(), "Copied image");
  ASSERT_FALSE(window_.clipboard_image.isNull());
  // 0.55 x 612 pt = 337 pt wide: 300 dpi gives about 1403 px.
  EXPECT_NEAR(window_.clipboard_image.width(), 1403, 3);

  // A clipboard that refuses: the error text in the toast.
  window_.clipboard_error =
      "The native clipboard is not accessible due to being held by another party.";
  viewer_->copy_selection(0, "text");
  EXPECT_EQ(window_.toasts.back(),
            "Clipboard unavailable: The native clipboard is not accessible due to being held by "
            "another party.");
}

TEST_F(PreviewTest, ASelectionReadForAnOlderTicketIsDropped) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 1, 11));
  viewer_->read_page_text(0, 0.1f, 0.08f, 0.5f, 0.1f, false);
  viewer_->read_page_text(0, 0.1f, 0.1f, 0.9f, 0.13f, false);
  loop_.settle();
  // The second reading wins, whichever thread finished first.
  EXPECT_EQ(window_.pane(0).selection_label, "13 words");
  viewer_->clear_pane_selection(0);
  EXPECT_EQ(window_.pane(0).selected_words, 0);
  EXPECT_TRUE(window_.pane(0).selection_boxes.isEmpty());
  viewer_->copy_selection(0, "text");
  EXPECT_EQ(window_.toasts.back(), "Nothing to copy here");
}

TEST_F(PreviewTest, FloatingRendersTheArea) {
  const auto path = manual();
  open_and_wait(0, request_for(path, 1, 11));
  std::vector<FloatedArea> floated;
  viewer_->on_floated = [&](FloatedArea area) { floated.push_back(std::move(area)); };
  viewer_->float_selection(0, 10, 20, 300, 40);
  EXPECT_EQ(window_.toasts.back(), "Nothing to float here");
  read_area(*viewer_, loop_, window_, {0.1f, 0.08f, 0.5f, 0.1f}, false);
  viewer_->float_selection(0, 10, 20, 300, 40);
  loop_.settle();
  ASSERT_EQ(floated.size(), 1u);
  EXPECT_FALSE(floated[0].image.isNull());
  EXPECT_EQ(floated[0].request.page, 1u);
  EXPECT_EQ(floated[0].width, 300);
}

}  // namespace
}  // namespace vorn::app
