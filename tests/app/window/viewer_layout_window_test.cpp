// The viewer's layout in the real program: the contents filter draws the entries the controller
// kept, the page menu opens at the pointer on a zoomed and scrolled page, the action bars keep
// the document's name and their tools inside the pane and the page bars keep every cell inside
// the bar at every window size (one pane and the compare view) beside a long section label, and
// the pins strip keeps clear of the compare group.
// Screenshots of both themes go to <build>/tests/screens/.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QQuickItem>
#include <QStringList>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_index.h"
#include "app/controller/qt/pane_view_gen.h"
#include "core/config/app_folders.h"
#include "core/config/lists.h"
#include "tests/app/controller/viewer/viewer_fixture.h"
#include "tests/app/window/viewer_harness.h"

namespace vorn::app {
namespace {

using testing::build_test_pdf;
using testing::TestBookmark;
using testing::TestPage;
using testing::text_at;

// Warnings of the QML engine while a test runs (a binding that assigns undefined, say).
QMutex g_warnings_mutex;
QStringList g_warnings;
QtMessageHandler g_previous_handler = nullptr;

void record_warning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg) {
    QMutexLocker lock(&g_warnings_mutex);
    g_warnings.push_back(message);
  }
  if (g_previous_handler) g_previous_handler(type, context, message);
}

// Ten pages; the outline's entries start on every page, and three of them hold "legal".
const std::vector<TestBookmark> kOutline{
    {"Introduction", 0},
    {"Version 1", 0},
    {"Version 2", 1},
    {"Scope", 1},
    {"Version 3", 2},
    {"Legal notes", 3},
    {"Terms", 3},
    {"Definitions", 4},
    {"Paralegal duties", 5},
    {"Methods", 6},
    {"Results", 6},
    {"Discussion", 7},
    {"Appendix: legal text", 8},
    {"Index", 9},
    {"Examples and the long list of books and book chapters", 9}};

class ViewerLayout : public vorn::testing::ViewerHarness {
 protected:
  void SetUp() override {
    WindowHarness::SetUp();
    {
      QMutexLocker lock(&g_warnings_mutex);
      g_warnings.clear();
    }
    g_previous_handler = qInstallMessageHandler(record_warning);
  }

  void TearDown() override {
    qInstallMessageHandler(g_previous_handler);
    g_previous_handler = nullptr;
    WindowHarness::TearDown();
  }

  static QStringList warnings_with(const QString& part) {
    QMutexLocker lock(&g_warnings_mutex);
    return g_warnings.filter(part);
  }

  // "ohm" on every page; the last page lies under the outline's long last entry.
  void write_manual() {
    std::vector<TestPage> pages(10);
    for (int i = 0; i < 10; ++i) {
      pages[i].content = text_at(72, 700, 14, "Page " + std::to_string(i + 1) + " about the ohm");
      for (int line = 1; line < 40; ++line) {
        pages[i].content +=
            text_at(72, 700 - 16 * line, 12, "A line of body text on the ohm and its uses");
      }
    }
    vorn::testing::write_file(pdfs() / "biblatex-manual.pdf", build_test_pdf(pages, kOutline));
  }

  PaneView& compare_view() { return *state().pane_view_compare(); }

  static QRectF scene_rect(QQuickItem* item) {
    return QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
  }

  void resize(int width, int height) {
    // As the program does on a screen lower than the window's minimum.
    if (height < window().minimumHeight()) window().setMinimumHeight(height);
    window().resize(width, height);
    WAIT_TRUE(window().contentItem()->width() == width &&
              window().contentItem()->height() == height);
    // A grab lays the scene out at the new size.
    window().grabWindow();
    QCoreApplication::processEvents();
    window().grabWindow();
  }

  // The titles the contents panel draws, top to bottom.
  QStringList drawn_titles(QQuickItem* panel, int rows) {
    QStringList titles;
    for (int i = 0; i < rows; ++i) {
      const QByteArray name = "entry_" + QByteArray::number(i);
      QQuickItem* title = find(find(panel, name.constData()), "title");
      titles.push_back(title ? title->property("text").toString() : QStringLiteral("<none>"));
    }
    return titles;
  }

  // Every shown tool button of the pane's action bar lies inside the pane and the window, the
  // contents pill ends before the tools and shows the start of the document's name (its first
  // 80 px), and only tools the page's menu also holds have left the bar.
  void expect_action_bar_fits(const char* pane_name) {
    SCOPED_TRACE(pane_name);
    QQuickItem* p = pane(pane_name);
    ASSERT_NE(p, nullptr);
    QQuickItem* bar = slot_item("action_bar_slot", pane_name);
    ASSERT_NE(bar, nullptr);
    const QRectF pane_rect = scene_rect(p);
    int shown = 0;
    for (const char* name :
         {"search_button", "pin_button", "favourite_button", "area_button", "compare_button",
          "maximize_button", "open_viewer_button", "show_folder_button", "close_side_button"}) {
      QQuickItem* button = find(bar, name);
      ASSERT_NE(button, nullptr) << name;
      if (!button->isVisible()) continue;
      ++shown;
      const QRectF r = scene_rect(button);
      EXPECT_LE(r.right(), pane_rect.right() + 0.5) << name;
      EXPECT_LE(r.right(), window().width() + 0.5) << name;
      EXPECT_GE(r.left(), pane_rect.left()) << name;
    }
    const bool compare = bar->property("compare").toBool();
    const std::vector<const char*> kept =
        compare ? std::vector<const char*>{"close_side_button"}
                : std::vector<const char*>{"compare_button", "maximize_button"};
    for (const char* name : kept) EXPECT_TRUE(find(bar, name)->isVisible()) << name;
    EXPECT_GE(shown, static_cast<int>(kept.size()));
    const QRectF pill = scene_rect(find(bar, "title_pill"));
    const QRectF tools = scene_rect(find(bar, "button_pill"));
    EXPECT_LE(pill.right(), tools.left() + 0.5);
    EXPECT_GE(pill.left(), pane_rect.left());
    QQuickItem* title = find(bar, "title_text");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible()) << "the bar does not name the document";
    EXPECT_GE(title->width(), std::min(title->implicitWidth(), 80.0) - 0.5)
        << "the bar does not show the start of the document's name";
    EXPECT_LE(scene_rect(title).right(), pill.right() + 0.5);
  }

  // Every cell of the pane's page bar lies inside the bar, the match group's too.
  void expect_page_bar_fits(const char* pane_name) {
    SCOPED_TRACE(pane_name);
    QQuickItem* bar = find(slot_item("toolbar_slot", pane_name), "bar");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(find(bar, "next_match_button")->isVisible());
    const QRectF bar_rect = scene_rect(bar);
    for (QQuickItem* cell : find(bar, "row")->childItems()) {
      if (!cell->isVisible()) continue;
      const QRectF r = scene_rect(cell);
      EXPECT_LE(r.right(), bar_rect.right() + 0.5) << cell->objectName().toStdString();
      EXPECT_GE(r.left(), bar_rect.left() - 0.5) << cell->objectName().toStdString();
    }
  }

  // A toast raised now stands clear of the page bar of each of `panes`.
  void expect_toast_off_the_page_bars(const std::vector<const char*>& panes) {
    state().set_toast_text(QStringLiteral("Drop a folder or PDF file"));
    state().set_toast_serial(state().toast_serial() + 1);
    QQuickItem* bubble = nullptr;
    WAIT_TRUE((bubble = find(window().contentItem(), "toast_bubble")) && bubble->opacity() == 1.0);
    QTest::qWait(400);  // its 300 ms rise
    window().grabWindow();
    const QRectF toast = scene_rect(bubble);
    for (const char* name : panes) {
      QQuickItem* bar = find(slot_item("toolbar_slot", name), "bar");
      ASSERT_NE(bar, nullptr) << name;
      EXPECT_FALSE(toast.intersects(scene_rect(bar)))
          << "the toast lies on the page bar of " << name;
    }
  }

  void screenshots(const std::string& name) {
    state().set_dark_theme_active(true);
    QCoreApplication::processEvents();
    save_screenshot(name + "-dark");
    state().set_dark_theme_active(false);
    QCoreApplication::processEvents();
    save_screenshot(name + "-light");
  }
};

TEST_F(ViewerLayout, ContentsFilterDrawsTheEntriesItKeeps) {
  write_manual();
  start();
  ASSERT_TRUE(wait_until_idle(1));
  ASSERT_NO_FATAL_FAILURE(open_hit("ohm", 2));
  WAIT_TRUE(view().toc_available());
  ASSERT_NO_FATAL_FAILURE(click(find(slot_item("action_bar_slot"), "title_touch")));
  WAIT_TRUE(slot_item("contents_panel_slot") != nullptr);
  QQuickItem* panel = slot_item("contents_panel_slot");
  WAIT_EQ(view().toc_rows()->count(), static_cast<int>(kOutline.size()));

  struct Case {
    const char* typed;  // added to what the field holds
    QStringList titles;
  };
  const std::vector<Case> cases{
      {"legal", {"Legal notes", "Paralegal duties", "Appendix: legal text"}},
      {"", {}},  // emptied below
      {"Version", {"Version 1", "Version 2", "Version 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QQuickItem* field = find(panel, "filter");
    ASSERT_NE(field, nullptr);
    // Empty the field key by key, as a user would.
    while (!view().toc_filter().isEmpty()) {
      QTest::keyClick(&window(), Qt::Key_Backspace);
      QCoreApplication::processEvents();
    }
    WAIT_EQ(view().toc_rows()->count(), static_cast<int>(kOutline.size()));
    if (c.titles.isEmpty()) {
      QStringList all;
      for (const auto& entry : kOutline) all.push_back(QString::fromStdString(entry.title));
      WAIT_EQ(drawn_titles(panel, all.size()).join(", ").toStdString(),
              all.join(", ").toStdString());
      continue;
    }
    keys(QString::fromLatin1(c.typed));
    WAIT_EQ(view().toc_rows()->count(), static_cast<int>(c.titles.size()));
    WAIT_EQ(drawn_titles(panel, c.titles.size()).join(", ").toStdString(),
            c.titles.join(", ").toStdString());
    EXPECT_EQ(find(panel, QByteArray("entry_" + QByteArray::number(c.titles.size())).constData()),
              nullptr);
  }
  ASSERT_NO_FATAL_FAILURE(screenshots("filtered"));

  // One letter keeps every title that holds it, in outline order.
  while (!view().toc_filter().isEmpty()) QTest::keyClick(&window(), Qt::Key_Backspace);
  keys(QStringLiteral("l"));
  QStringList with_l;
  for (const auto& entry : kOutline) {
    const QString title = QString::fromStdString(entry.title);
    if (title.contains(QLatin1Char('l'), Qt::CaseInsensitive)) with_l.push_back(title);
  }
  WAIT_EQ(view().toc_rows()->count(), static_cast<int>(with_l.size()));
  WAIT_EQ(drawn_titles(panel, with_l.size()).join(", ").toStdString(),
          with_l.join(", ").toStdString());
  EXPECT_TRUE(warnings_with(QStringLiteral("ContentsPanel.qml")).isEmpty())
      << warnings_with(QStringLiteral("ContentsPanel.qml")).join('\n').toStdString();

  // A drawn row opens its own entry's page: "Results" lies on page 7.
  keys(QStringLiteral("t"));
  WAIT_TRUE(view().toc_rows()->count() >= 1);
  const QStringList kept = drawn_titles(panel, view().toc_rows()->count());
  const int results_row = static_cast<int>(kept.indexOf(QStringLiteral("Results")));
  ASSERT_GE(results_row, 0) << kept.join(", ").toStdString();
  ASSERT_NO_FATAL_FAILURE(
      click(find(panel, QByteArray("entry_" + QByteArray::number(results_row)).constData())));
  WAIT_TRUE(view().page() == 7);
}

TEST_F(ViewerLayout, PageMenuOpensAtThePointerOnAZoomedScrolledPage) {
  write_manual();
  start();
  ASSERT_TRUE(wait_until_idle(1));
  ASSERT_NO_FATAL_FAILURE(open_hit("ohm", 2));
  WAIT_TRUE(slot_item("toolbar_slot") != nullptr);
  QQuickItem* toolbar = slot_item("toolbar_slot");
  ASSERT_NO_FATAL_FAILURE(click(held(find(toolbar, "zoom_display"))));
  WAIT_TRUE(held(find(toolbar, "zoom_entry")) != nullptr);
  keys(QStringLiteral("142"));
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_TRUE(!view().fit() && qAbs(view().scale() - 1.42) < 1e-6);

  QQuickItem* page_view = find(pane(), "page_view");
  ASSERT_NE(page_view, nullptr);
  const QRectF area = scene_rect(page_view);
  const QPointF pointer = area.center() + QPointF(-40, 60);
  // Six notches of the wheel down the page.
  const double scroll_before = page_view->property("scroll_y").toDouble();
  for (int notch = 0; notch < 6; ++notch) {
    QWheelEvent wheel(pointer, window().mapToGlobal(pointer), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&window(), &wheel);
  }
  WAIT_TRUE(page_view->property("scroll_y").toDouble() < scroll_before - 300);

  auto* menu = page_view->property("context_menu").value<QObject*>();
  ASSERT_NE(menu, nullptr);
  // Where the menu lies in the window.
  auto menu_rect = [&] {
    auto* parent = menu->property("parent").value<QQuickItem*>();
    if (!parent) return QRectF();
    return QRectF(
        parent->mapToScene(QPointF(menu->property("x").toDouble(), menu->property("y").toDouble())),
        QSizeF(menu->property("width").toDouble(), menu->property("height").toDouble()));
  };
  const QRectF window_rect(0, 0, window().width(), window().height());

  // Near the top of the page area the menu opens right at the pointer.
  const QPointF high = area.topLeft() + QPointF(60, 40);
  QTest::mouseMove(&window(), high.toPoint());
  QTest::mouseClick(&window(), Qt::RightButton, {}, high.toPoint());
  WAIT_TRUE(menu->property("opened").toBool());
  save_screenshot("menu-high");
  EXPECT_NEAR(menu_rect().left(), high.x(), 2.0);
  EXPECT_NEAR(menu_rect().top(), high.y(), 2.0);
  EXPECT_TRUE(window_rect.contains(menu_rect()));
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(!menu->property("opened").toBool());

  // Near the bottom it still starts at the pointer's x and moves up just enough to stay whole.
  QTest::mouseMove(&window(), pointer.toPoint());
  QTest::mouseClick(&window(), Qt::RightButton, {}, pointer.toPoint());
  WAIT_TRUE(menu->property("opened").toBool());
  save_screenshot("menu-low");
  const QRectF low = menu_rect();
  EXPECT_NEAR(low.left(), pointer.x(), 2.0);
  EXPECT_LE(low.top(), pointer.y() + 2.0);
  EXPECT_TRUE(window_rect.contains(low));
  if (pointer.y() + low.height() <= window_rect.bottom()) {
    EXPECT_NEAR(low.top(), pointer.y(), 2.0);
  }
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(!menu->property("opened").toBool());
}

// 1024 x 600 less a panel is the shortest screen the window meets: the viewer is then about a
// page wide.
TEST_F(ViewerLayout, ActionAndPageBarsFitAtEveryWindowSize) {
  write_manual();
  start();
  ASSERT_TRUE(wait_until_idle(1));
  // Page 10 lies under the long last entry.
  ASSERT_NO_FATAL_FAILURE(open_hit("ohm", 10));
  WAIT_TRUE(view().section_label().contains(QStringLiteral("book chapters")));
  WAIT_TRUE(slot_item("action_bar_slot") != nullptr);

  for (const QSize size :
       {QSize(900, 600), QSize(1024, 576), QSize(1240, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    ASSERT_NO_FATAL_FAILURE(resize(size.width(), size.height()));
    ASSERT_NO_FATAL_FAILURE(expect_action_bar_fits("main_pane"));
    ASSERT_NO_FATAL_FAILURE(expect_page_bar_fits("main_pane"));
    ASSERT_NO_FATAL_FAILURE(screenshots("single-" + std::to_string(size.width())));
  }

  // Side by side, both panes show the document; their bars stay inside their own halves.
  bridge().show_compare_pane(true);
  WAIT_TRUE(state().compare_open());
  WAIT_TRUE(pane("compare_pane") != nullptr);
  WAIT_TRUE(compare_view().has_image());
  WAIT_TRUE(slot_item("action_bar_slot", "compare_pane") != nullptr);
  WAIT_TRUE(!compare_view().section_label().isEmpty());
  for (const QSize size : {QSize(900, 600), QSize(1240, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    ASSERT_NO_FATAL_FAILURE(resize(size.width(), size.height()));
    ASSERT_NO_FATAL_FAILURE(expect_action_bar_fits("main_pane"));
    ASSERT_NO_FATAL_FAILURE(expect_action_bar_fits("compare_pane"));
    ASSERT_NO_FATAL_FAILURE(expect_page_bar_fits("main_pane"));
    ASSERT_NO_FATAL_FAILURE(expect_page_bar_fits("compare_pane"));
    const QRectF left_tools = scene_rect(find(slot_item("action_bar_slot"), "button_pill"));
    const QRectF right_pill =
        scene_rect(find(slot_item("action_bar_slot", "compare_pane"), "title_pill"));
    EXPECT_LT(left_tools.right(), right_pill.left());
    ASSERT_NO_FATAL_FAILURE(screenshots("compare-" + std::to_string(size.width())));
  }

  // Out of the maximized view (Esc), the two sides share what the results leave: about a quarter
  // of the window each at 1240 px, and each still names its document.
  ASSERT_NO_FATAL_FAILURE(resize(1240, 800));
  ASSERT_TRUE(state().results_collapsed());
  QQuickItem* keys = find(pane("compare_pane"), "key_element");
  ASSERT_NE(keys, nullptr);
  keys->forceActiveFocus();
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(!state().results_collapsed());
  wait_until_column_settled();
  EXPECT_LT(pane("compare_pane")->width(), 320);
  for (const char* side : {"main_pane", "compare_pane"}) {
    ASSERT_NO_FATAL_FAILURE(expect_action_bar_fits(side));
    ASSERT_NO_FATAL_FAILURE(expect_page_bar_fits(side));
  }
  ASSERT_NO_FATAL_FAILURE(screenshots("compare-1240-beside-the-results"));
}

// A toast keeps off the page bars at the foot of the viewer ("‹ 1/10 ›", the zoom), with one pane,
// with the viewer maximised (its bar then lies under the window's middle) and side by side, at
// every window size.
TEST_F(ViewerLayout, ToastsKeepOffThePageBars) {
  write_manual();
  start();
  ASSERT_TRUE(wait_until_idle(1));
  ASSERT_NO_FATAL_FAILURE(open_hit("ohm", 1));
  for (const QSize size : {QSize(900, 600), QSize(1240, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    ASSERT_NO_FATAL_FAILURE(resize(size.width(), size.height()));
    ASSERT_NO_FATAL_FAILURE(expect_toast_off_the_page_bars({"main_pane"}));
  }
  save_screenshot("toast-single");
  state().set_results_collapsed(true);
  for (const QSize size : {QSize(900, 600), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    ASSERT_NO_FATAL_FAILURE(resize(size.width(), size.height()));
    ASSERT_NO_FATAL_FAILURE(expect_toast_off_the_page_bars({"main_pane"}));
  }
  screenshots("toast-maximised");
  state().set_results_collapsed(false);
  bridge().show_compare_pane(true);
  WAIT_TRUE(state().compare_open() && compare_view().has_image());
  WAIT_TRUE(slot_item("toolbar_slot", "compare_pane") != nullptr);
  for (const QSize size : {QSize(900, 600), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    ASSERT_NO_FATAL_FAILURE(resize(size.width(), size.height()));
    ASSERT_NO_FATAL_FAILURE(expect_toast_off_the_page_bars({"main_pane", "compare_pane"}));
  }
  screenshots("toast-compare");
}

TEST_F(ViewerLayout, PinsStripKeepsClearOfTheCompareGroup) {
  write_manual();
  // Thirteen stored pins with short labels; the controller keeps eight of them.
  auto folders = config::get_project_dirs();
  ASSERT_TRUE(folders);
  config::PinnedPages stored;
  for (int i = 0; i < 13; ++i) {
    stored.pins.push_back({pdfs() / "biblatex-manual.pdf", static_cast<std::uint32_t>(i % 10 + 1),
                           "pin " + std::to_string(i)});
  }
  ASSERT_TRUE(config::save_pins(*folders, stored));
  start();
  ASSERT_TRUE(wait_until_idle(1));
  // The controller keeps the first eight.
  WAIT_EQ(state().pin_rows()->count(), 8);
  WAIT_TRUE(window().findChild<QQuickItem*>(QStringLiteral("pinned_page_strip")) != nullptr);

  for (const QSize size : {QSize(900, 600), QSize(1240, 800), QSize(1600, 1000)}) {
    SCOPED_TRACE(size.width());
    ASSERT_NO_FATAL_FAILURE(resize(size.width(), size.height()));
    QQuickItem* strip = window().findChild<QQuickItem*>(QStringLiteral("pinned_page_strip"));
    QQuickItem* group = window().findChild<QQuickItem*>(QStringLiteral("compare_group"));
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(group, nullptr);
    const QRectF group_rect = scene_rect(group);
    int whole = 0;
    for (QQuickItem* chip : strip->childItems()) {
      if (chip->objectName() != QLatin1String("pin_chip") || !chip->isVisible()) continue;
      const QRectF r = scene_rect(chip);
      QQuickItem* label = find(chip, "pin_label");
      ASSERT_NE(label, nullptr);
      // A chip drawn beside the group is whole and keeps its short label; nothing is drawn
      // under the group.
      EXPECT_LE(r.right(), group_rect.left() - 8 + 0.5)
          << label->property("text").toString().toStdString();
      EXPECT_FALSE(label->property("truncated").toBool())
          << label->property("text").toString().toStdString();
      ++whole;
    }
    // The viewer column of the narrowest window holds one chip; wider ones hold more. The pins
    // without room are reached through the "+N" chip beside them, clear of the group too.
    EXPECT_GE(whole, size.width() >= 1240 ? 2 : 1);
    QQuickItem* more = find(strip, "more_pins_chip");
    ASSERT_NE(more, nullptr);
    const int hidden = 8 - whole;
    EXPECT_EQ(more->isVisible(), hidden > 0);
    if (hidden > 0) {
      EXPECT_EQ(find(more, "more_pins_text")->property("text").toString(),
                QStringLiteral("+%1").arg(hidden));
      EXPECT_LE(scene_rect(more).right(), group_rect.left() - 8 + 0.5);
    }
    save_screenshot("pins-" + std::to_string(size.width()));
  }
}

}  // namespace
}  // namespace vorn::app
