// The viewer's floating controls in the real program: the toolbar steps through the find matches
// of a page, jumps to typed page numbers and zooms to typed percentages (parsed by the
// controller), the contents panel filters a real outline and opens an entry, and the selection
// bar copies what the pointer selected to the clipboard. Screenshots of both themes go to
// <build>/tests/screens/.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include "tests/app/controller/viewer/viewer_fixture.h"
#include "tests/app/window/viewer_harness.h"

namespace vorn::app {
namespace {

using testing::build_test_pdf;
using testing::TestBookmark;
using testing::TestPage;
using testing::text_at;

class ViewerControls : public vorn::testing::ViewerHarness {
 protected:
  // Five pages; "ohm" twice on page 2 and once on page 3; an outline of three entries.
  void write_guide() {
    std::vector<TestPage> pages(5);
    pages[0].content = text_at(72, 700, 14, "Introduction to resistor networks");
    pages[1].content = text_at(72, 700, 14, "The ohm is the unit of resistance") +
                       text_at(72, 600, 14, "One ohm passes one ampere at one volt");
    pages[2].content = text_at(72, 700, 14, "Methods: measuring the current in ohm steps");
    pages[3].content = text_at(72, 700, 14, "Results of the measurement");
    pages[4].content = text_at(72, 700, 14, "Appendix with the raw numbers");
    const std::vector<TestBookmark> outline{{"Introduction", 0}, {"Methods", 2}, {"Results", 3}};
    vorn::testing::write_file(pdfs() / "guide.pdf", build_test_pdf(pages, outline));
  }

  void type(const QString& text) {
    keys(text);
    QTest::keyClick(&window(), Qt::Key_Return);
  }

  QString counter_text() {
    QQuickItem* counter = held(find(slot_item("toolbar_slot"), "match_counter"));
    return counter ? counter->property("text").toString() : QString();
  }

  // Waits until the pane shows `page` as a new frame (newer than `serial`). The pane takes a
  // frame in a later turn of the event loop and ends any open entry then, so the test lets that
  // turn run before it acts again.
  void await_page(int page, int serial) {
    WAIT_TRUE(view().page() == page && view().focus_serial() != serial);
    QCoreApplication::processEvents();
  }

  // The window in both themes; the overlays keep their colours, the shell around them changes.
  void screenshots(const std::string& name) {
    auto shell_colour = [&] { return window().grabWindow().pixelColor(300, 400).name(); };
    state().set_dark_theme_active(true);
    WAIT_TRUE(shell_colour() == QStringLiteral("#121c1f"));
    save_screenshot(name + "-dark");
    state().set_dark_theme_active(false);
    WAIT_TRUE(shell_colour() == QStringLiteral("#f4f7f6"));
    save_screenshot(name + "-light");
  }
};

TEST_F(ViewerControls, ToolbarStepsMatchesJumpsToPagesAndZooms) {
  write_guide();
  start();
  ASSERT_TRUE(wait_until_idle(1));
  ASSERT_NO_FATAL_FAILURE(open_hit("ohm", 2));
  WAIT_TRUE(slot_item("toolbar_slot") != nullptr);

  // Two find matches on page 2: the match group counts and wraps.
  WAIT_TRUE(view().highlight_boxes().size() == 2);
  WAIT_TRUE(counter_text() == QStringLiteral("1/2"));
  QQuickItem* toolbar = slot_item("toolbar_slot");
  ASSERT_NO_FATAL_FAILURE(click(held(find(toolbar, "next_match_button"))));
  WAIT_TRUE(counter_text() == QStringLiteral("2/2"));
  ASSERT_NO_FATAL_FAILURE(click(held(find(toolbar, "next_match_button"))));
  WAIT_TRUE(counter_text() == QStringLiteral("1/2"));
  ASSERT_NO_FATAL_FAILURE(click(held(find(toolbar, "prev_match_button"))));
  WAIT_TRUE(counter_text() == QStringLiteral("2/2"));
  ASSERT_NO_FATAL_FAILURE(screenshots("matches"));

  // The window's keys reach the same pane: F3 and Shift+F3 step, Ctrl+G opens the page field.
  QTest::keyClick(&window(), Qt::Key_F3);
  WAIT_TRUE(counter_text() == QStringLiteral("1/2"));
  QTest::keyClick(&window(), Qt::Key_F3, Qt::ShiftModifier);
  WAIT_TRUE(counter_text() == QStringLiteral("2/2"));
  int serial = view().focus_serial();
  QTest::keyClick(&window(), Qt::Key_G, Qt::ControlModifier);
  WAIT_TRUE(held(find(toolbar, "page_entry")) != nullptr);
  type(QStringLiteral("5"));
  ASSERT_NO_FATAL_FAILURE(await_page(5, serial));
  WAIT_TRUE(held(find(toolbar, "page_display")) != nullptr);
  // Escape in the field leaves it without a jump.
  QTest::keyClick(&window(), Qt::Key_G, Qt::ControlModifier);
  WAIT_TRUE(held(find(toolbar, "page_entry")) != nullptr);
  keys(QStringLiteral("2"));
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(held(find(toolbar, "page_display")) != nullptr);
  EXPECT_EQ(view().page(), 5);

  // Typed page numbers go through the controller's parser: clamped, or refused without a jump.
  struct Case {
    const char* typed;
    int page;
  };
  for (const Case& c : {Case{"4", 4}, Case{"+3", 3}, Case{"12.5", 3}, Case{" 2 ", 2}, Case{"99", 5},
                        Case{"0", 1}, Case{"-", 1}}) {
    SCOPED_TRACE(c.typed);
    serial = view().focus_serial();
    const int before = view().page();
    ASSERT_NO_FATAL_FAILURE(click(held(find(toolbar, "page_display"))));
    WAIT_TRUE(held(find(toolbar, "page_entry")) != nullptr);
    type(QString::fromLatin1(c.typed));
    WAIT_TRUE(held(find(toolbar, "page_display")) != nullptr);
    if (c.page != before) {
      ASSERT_NO_FATAL_FAILURE(await_page(c.page, serial));
    }
    EXPECT_EQ(view().page(), c.page);
  }
  serial = view().focus_serial();
  ASSERT_NO_FATAL_FAILURE(click(find(toolbar, "next_page_button")));
  ASSERT_NO_FATAL_FAILURE(await_page(2, serial));

  // Typed zoom percentages and the zoom steps.
  ASSERT_NO_FATAL_FAILURE(click(held(find(toolbar, "zoom_display"))));
  WAIT_TRUE(held(find(toolbar, "zoom_entry")) != nullptr);
  type(QStringLiteral(" 150 % "));
  WAIT_TRUE(!view().fit() && qAbs(view().scale() - 1.5) < 1e-6);
  ASSERT_NO_FATAL_FAILURE(click(held(find(toolbar, "zoom_in_button"))));
  WAIT_TRUE(qAbs(view().scale() - 1.875) < 1e-6);
  ASSERT_NO_FATAL_FAILURE(click(held(find(toolbar, "zoom_display"))));
  type(QStringLiteral("150%%"));
  WAIT_TRUE(held(find(toolbar, "zoom_display")) != nullptr);
  EXPECT_NEAR(view().scale(), 1.875, 1e-6);
  ASSERT_NO_FATAL_FAILURE(click(find(toolbar, "fit_button")));
  WAIT_TRUE(view().fit());
}

// Clicking the same button again and again, as a user pages or steps: the button stays under
// the pointer while the match group comes and goes, the page label gains a digit and the match
// counter grows from 9/10 to 10/10.
TEST_F(ViewerControls, RepeatedClicksStayOnTheirButton) {
  // Twelve pages; page 9 has ten "ohm", the pages after it none.
  std::vector<TestPage> pages(12);
  for (int i = 0; i < 12; ++i) {
    pages[i].content = text_at(72, 700, 14, "Page about resistor networks " + std::to_string(i));
  }
  for (int line = 0; line < 10; ++line) {
    pages[8].content += text_at(72, 650 - 30 * line, 14, "One ohm passes one ampere");
  }
  vorn::testing::write_file(pdfs() / "long.pdf", build_test_pdf(pages));
  start();
  ASSERT_TRUE(wait_until_idle(1));
  ASSERT_NO_FATAL_FAILURE(open_hit("ohm", 9));
  WAIT_TRUE(view().highlight_boxes().size() == 10);
  QQuickItem* toolbar = slot_item("toolbar_slot");
  ASSERT_NE(toolbar, nullptr);

  // The pointer rests on a button and clicks it where it is, as a user's hand does.
  auto centre_of = [&](QQuickItem* button) {
    window().grabWindow();
    return button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
  };
  QQuickItem* next_match = held(find(toolbar, "next_match_button"));
  ASSERT_NE(next_match, nullptr);
  const QPoint match_spot = centre_of(next_match);
  QTest::mouseMove(&window(), match_spot);
  for (int step = 2; step <= 10; ++step) {
    QTest::mouseClick(&window(), Qt::LeftButton, {}, match_spot);
    WAIT_EQ(counter_text(), QString::number(step) + QStringLiteral("/10"));
    EXPECT_EQ(centre_of(next_match), match_spot) << "at " << step << "/10";
  }

  QQuickItem* next_page = find(toolbar, "next_page_button");
  ASSERT_NE(next_page, nullptr);
  const QPoint page_spot = centre_of(next_page);
  QTest::mouseMove(&window(), page_spot);
  for (int page = 10; page <= 12; ++page) {
    const int serial = view().focus_serial();
    QTest::mouseClick(&window(), Qt::LeftButton, {}, page_spot);
    ASSERT_NO_FATAL_FAILURE(await_page(page, serial));
    WAIT_TRUE(held(find(toolbar, "match_counter")) == nullptr);
    EXPECT_EQ(centre_of(next_page), page_spot) << "on page " << page;
    EXPECT_TRUE(held(find(toolbar, "page_display")) != nullptr) << "the page field opened";
  }

  // Away from the bar it is centred in the pane again.
  QTest::mouseMove(&window(), QPoint(5, 5));
  QQuickItem* bar = find(toolbar, "bar");
  ASSERT_NE(bar, nullptr);
  WAIT_TRUE(qAbs(bar->x() + bar->width() / 2 - toolbar->width() / 2) < 1);
}

TEST_F(ViewerControls, ContentsPanelFiltersAndOpensAnEntry) {
  write_guide();
  start();
  ASSERT_TRUE(wait_until_idle(1));
  ASSERT_NO_FATAL_FAILURE(open_hit("ohm", 2));
  WAIT_TRUE(view().toc_available());

  ASSERT_NO_FATAL_FAILURE(click(find(slot_item("action_bar_slot"), "title_touch")));
  WAIT_TRUE(slot_item("contents_panel_slot") != nullptr);
  QQuickItem* panel = slot_item("contents_panel_slot");
  WAIT_TRUE(view().toc_rows()->count() == 3);
  // Page 2 lies in the introduction: its entry is marked.
  WAIT_TRUE(find(find(panel, "entry_0"), "title") != nullptr);
  QQuickItem* first_title = find(find(panel, "entry_0"), "title");
  EXPECT_EQ(first_title->property("color").value<QColor>(), QColor("#8fe3d1"));
  ASSERT_NO_FATAL_FAILURE(screenshots("contents"));

  keys(QStringLiteral("res"));
  WAIT_TRUE(view().toc_rows()->count() == 1);
  EXPECT_EQ(view().toc_filter(), QStringLiteral("res"));
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_TRUE(view().page() == 4);
  WAIT_TRUE(!view().toc_open());
  WAIT_TRUE(slot_item("contents_panel_slot") == nullptr);

  // Reopened, the panel shows the filter it had; emptied, all entries come back, and a click on
  // a row opens its page.
  ASSERT_NO_FATAL_FAILURE(click(find(slot_item("action_bar_slot"), "title_touch")));
  WAIT_TRUE(slot_item("contents_panel_slot") != nullptr);
  panel = slot_item("contents_panel_slot");
  WAIT_TRUE(find(panel, "filter")->property("text").toString() == QStringLiteral("res"));
  for (int i = 0; i < 3; ++i) QTest::keyClick(&window(), Qt::Key_Backspace);
  WAIT_TRUE(view().toc_rows()->count() == 3);
  WAIT_TRUE(find(panel, "entry_1") != nullptr);
  ASSERT_NO_FATAL_FAILURE(click(find(panel, "entry_1")));
  WAIT_TRUE(view().page() == 3);
  WAIT_TRUE(!view().toc_open());
}

TEST_F(ViewerControls, SelectionBarCopiesTheSelectedText) {
  write_guide();
  start();
  ASSERT_TRUE(wait_until_idle(1));
  ASSERT_NO_FATAL_FAILURE(open_hit("ohm", 2));
  QGuiApplication::clipboard()->clear();

  // Over the first line of page 2 (baseline 92 pt below the top of a 792 pt page).
  ASSERT_NO_FATAL_FAILURE(
      drag_over_text(QPointF(80.0 / 612, 88.0 / 792), QPointF(300.0 / 612, 88.0 / 792)));
  WAIT_TRUE(view().selected_words() > 0);
  WAIT_TRUE(slot_item("selection_bar_slot") != nullptr);
  QQuickItem* bar = slot_item("selection_bar_slot");
  WAIT_TRUE(held(find(bar, "copy_button")) != nullptr);
  ASSERT_NO_FATAL_FAILURE(screenshots("selection"));

  ASSERT_NO_FATAL_FAILURE(click(held(find(bar, "copy_button"))));
  WAIT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("ohm")));
  const QString copied = QGuiApplication::clipboard()->text();
  ASSERT_NO_FATAL_FAILURE(click(held(find(bar, "quote_button"))));
  WAIT_TRUE(QGuiApplication::clipboard()->text() != copied);
  const QString quote = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(quote.contains(QStringLiteral("ohm"))) << quote.toStdString();
  EXPECT_TRUE(quote.contains(QStringLiteral("guide"))) << quote.toStdString();

  // Clearing the selection takes the bar away.
  ASSERT_NO_FATAL_FAILURE(click(find(bar, "clear_button")));
  WAIT_TRUE(!view().has_selection());
  WAIT_TRUE(slot_item("selection_bar_slot") == nullptr);

  // An area: the image goes to the clipboard.
  ASSERT_NO_FATAL_FAILURE(click(find(slot_item("action_bar_slot"), "area_button")));
  ASSERT_NO_FATAL_FAILURE(drag_on_page(QPointF(0.1, 0.05), QPointF(0.6, 0.3)));
  WAIT_TRUE(slot_item("selection_bar_slot") != nullptr);
  bar = slot_item("selection_bar_slot");
  // Once the area's text is read the bar offers "Copy text" too and grows to the left.
  WAIT_TRUE(view().selected_words() > 0 && held(find(bar, "copy_text_button")) != nullptr);
  ASSERT_NO_FATAL_FAILURE(click(held(find(bar, "image_button"))));
  WAIT_TRUE(!QGuiApplication::clipboard()->image().isNull());
}

}  // namespace
}  // namespace vorn::app
