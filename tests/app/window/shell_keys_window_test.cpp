// The shell as the keyboard and the window's size meet it in the real program: the first-run
// setup keeps Tab and Space to itself, the search field takes the keys when the window opens, and
// the left column stays whole at every size the window allows, refine panel open and a filter set.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

bool inside(const QQuickItem* item, const QQuickItem* ancestor) {
  for (; item; item = item->parentItem()) {
    if (item == ancestor) return true;
  }
  return false;
}

QRectF scene_rect(const QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

class ShellKeys : public testing::WindowHarness {
 protected:
  QQuickItem* item(const QString& name) { return find(window().contentItem(), qPrintable(name)); }
  QQuickItem* focused() { return window().activeFocusItem(); }
  QString focused_name() { return focused() ? focused()->objectName() : QStringLiteral("(none)"); }

  // Closes the window to the tray and shows it again, once the show's deferred focus step ran.
  void show_again_from_the_tray() {
    state().set_window_shown(false);
    WAIT_TRUE(!window().isVisible());
    state().set_window_shown(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QTest::qWait(100);
  }

  QQuickItem* panel() {
    QQuickItem* slot = item(QStringLiteral("onboarding_slot"));
    return slot ? slot->property("item").value<QQuickItem*>() : nullptr;
  }
};

// On a fresh home the setup panel is the only thing Tab reaches: top to bottom through its
// steps, then "Add another folder", then the primary button, and round again. Space acts only on
// the control Tab reached, and Escape leaves the panel where it is.
TEST_F(ShellKeys, SetupHoldsTheKeyboard) {
  fs::create_directories(home() / "Documents");
  settings().first_run_completed = false;
  settings().roots.clear();
  start();
  WAIT_TRUE(state().onboarding_visible());
  WAIT_TRUE(panel() != nullptr);
  QQuickItem* layer = find(panel(), "card_layer");
  ASSERT_NE(layer, nullptr);
  WAIT_TRUE(layer->opacity() == 1.0 && layer->property("rise").toDouble() == 0.0);
  QQuickItem* add_folder = find(panel(), "add_folder_button");
  QQuickItem* primary = find(panel(), "primary_button");
  ASSERT_NE(add_folder, nullptr);
  ASSERT_NE(primary, nullptr);

  // One round of Tab: every stop inside the panel, none twice before the round closes.
  std::vector<QQuickItem*> round;
  for (int press = 0; press < 40; ++press) {
    QTest::keyClick(&window(), Qt::Key_Tab);
    QQuickItem* now = focused();
    ASSERT_NE(now, nullptr) << "press " << press;
    ASSERT_TRUE(inside(now, panel())) << "Tab reached " << now->objectName().toStdString()
                                      << " behind the setup, press " << press;
    if (!round.empty() && now == round.front()) break;
    round.push_back(now);
  }
  ASSERT_GE(round.size(), 4u);
  ASSERT_NE(round.size(), 40u) << "Tab never came round to the first stop";
  EXPECT_EQ(round[round.size() - 2], add_folder);
  EXPECT_EQ(round.back(), primary);
  // Reading order: each stop stands below the one before, or beside it to the right.
  for (std::size_t i = 1; i < round.size(); ++i) {
    const QRectF a = scene_rect(round[i - 1]);
    const QRectF b = scene_rect(round[i]);
    const bool same_line = b.top() < a.bottom() && a.top() < b.bottom();
    EXPECT_TRUE(same_line ? b.left() > a.left() : b.top() >= a.bottom() - 0.5)
        << "stop " << i << " (" << round[i]->objectName().toStdString() << " at " << b.x() << ","
        << b.y() << ") comes before stop " << i - 1 << " ("
        << round[i - 1]->objectName().toStdString() << " at " << a.x() << "," << a.y() << ")";
  }

  // Backtab walks the same round backwards and stays inside too.
  QTest::keyClick(&window(), Qt::Key_Backtab);
  EXPECT_EQ(focused(), round.back());

  // Space on every stop but the last two acts inside the panel only: the window behind keeps
  // its theme, its search options and its closed refine panel.
  const auto theme = controller().settings_jobs()->snapshot()->theme;
  for (std::size_t i = 0; i + 2 < round.size(); ++i) {
    QTest::keyClick(&window(), Qt::Key_Tab);
    QTest::keyClick(&window(), Qt::Key_Space);
    ASSERT_TRUE(inside(focused(), panel()));
  }
  QTest::keyClick(&window(), Qt::Key_Escape);
  EXPECT_TRUE(state().onboarding_visible());
  EXPECT_FALSE(state().exact_words_mirror());
  EXPECT_FALSE(state().case_sensitive_mirror());
  EXPECT_FALSE(state().match_filename_mirror());
  EXPECT_EQ(controller().settings_jobs()->snapshot()->theme, theme);
  EXPECT_EQ(item(QStringLiteral("refine_panel")), nullptr);
  EXPECT_FALSE(state().settings_open());

  // Space on the primary button finishes; the search field then has the keys.
  for (std::size_t press = 0; focused() != primary && press <= round.size(); ++press) {
    QTest::keyClick(&window(), Qt::Key_Tab);
  }
  ASSERT_EQ(focused(), primary) << "Tab went a whole round without reaching the primary button";
  QTest::keyClick(&window(), Qt::Key_Space);
  WAIT_TRUE(!state().onboarding_visible());
  WAIT_EQ(focused_name().toStdString(), std::string("search_input"));
}

// A start with the setup done: typing at once, without a click, goes into the search field.
TEST_F(ShellKeys, StartGivesTheSearchFieldTheKeys) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  WAIT_EQ(focused_name().toStdString(), std::string("search_input"));
  for (const char key : {'o', 'h', 'm'}) QTest::keyClick(&window(), key);
  WAIT_EQ(state().query_text(), QStringLiteral("ohm"));

  // Shown again from the tray, the window gives the keys back where they were.
  QTest::keyClick(&window(), Qt::Key_Tab);
  QTest::keyClick(&window(), Qt::Key_Tab);
  QQuickItem* tabbed_to = focused();
  ASSERT_NE(focused_name(), QStringLiteral("search_input"));
  ASSERT_NO_FATAL_FAILURE(show_again_from_the_tray());
  EXPECT_EQ(focused(), tabbed_to) << focused_name().toStdString();
}

// Beside the maximised viewer the results column is folded away: a re-show from the tray (or
// after a minimise) gives the keys back to the page, never to the hidden search field.
TEST_F(ShellKeys, ReShowGivesTheKeysBackToThePage) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Second page", "Third page"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  ASSERT_NO_FATAL_FAILURE(open_first_hit_page(QStringLiteral("ohm")));
  PaneView* view = state().pane_view_main();
  ASSERT_NE(view, nullptr);
  WAIT_TRUE(view->has_image() && view->page() == 1);
  state().set_results_collapsed(true);
  WAIT_EQ(focused_name().toStdString(), std::string("key_element"));
  QQuickItem* page_keys = focused();

  for (const bool minimise : {false, true}) {
    SCOPED_TRACE(minimise ? "minimised" : "closed to the tray");
    if (minimise) {
      window().showMinimized();
      WAIT_TRUE(window().visibility() == QWindow::Minimized);
      window().showNormal();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
      QTest::qWait(100);  // the show's deferred focus step has run
    } else {
      ASSERT_NO_FATAL_FAILURE(show_again_from_the_tray());
    }
    EXPECT_EQ(focused(), page_keys) << focused_name().toStdString();
    const int page = view->page();
    QTest::keyClick(&window(), Qt::Key_Right);
    WAIT_EQ(view->page(), page + 1);
    QTest::keyClick(&window(), Qt::Key_Left);
    WAIT_EQ(view->page(), page);
    for (const char key : {'v', 'o', 'l', 't'}) QTest::keyClick(&window(), key);
    QTest::qWait(300);
    EXPECT_EQ(state().query_text(), QStringLiteral("ohm")) << "typed into the hidden field";
  }
}

// The shortcut list says where each key works, and the keys work there: F3 steps the page's
// matches from the search field too, while N (like F and P) is a letter the field types and steps
// only once the viewer has the focus, as its row says. After a hit opened by keyboard the field
// keeps the focus, so N N goes into the query there.
TEST_F(ShellKeys, MatchStepKeysWorkWhereTheShortcutListSays) {
  write_text_pdf("geometry.pdf", {"geometry sets geometry with geometry and more geometry",
                                  "the second page names geometry and geometry"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  WAIT_EQ(focused_name().toStdString(), std::string("search_input"));
  for (const char key : std::string("geometry")) QTest::keyClick(&window(), key);
  WAIT_TRUE(state().has_results() && !state().search_running());
  QQuickItem* pane = item(QStringLiteral("main_pane"));
  ASSERT_NE(pane, nullptr);
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}) {
    QTest::keyClick(&window(), key);
    QTest::qWait(200);
  }
  // The hit the keys stepped to is drawn and its marks are in: the page and its matches hold.
  const auto shown = [&] {
    PaneView* view = state().pane_view_main();
    return std::tuple(view->has_image(), view->page(), pane->property("match_count").toInt());
  };
  auto last = shown();
  for (int still = 0, waits = 0; still < 3 && waits < 100; ++waits) {
    QTest::qWait(200);
    const auto now = shown();
    still = now == last && std::get<0>(now) && std::get<2>(now) >= 3 ? still + 1 : 0;
    last = now;
  }
  ASSERT_TRUE(std::get<0>(last) && std::get<2>(last) >= 3);
  ASSERT_EQ(focused_name().toStdString(), std::string("search_input"));
  const int count = pane->property("match_count").toInt();
  const auto current = [&] { return pane->property("current_match").toInt(); };
  const int first = current();

  // F3 from the field.
  QTest::keyClick(&window(), Qt::Key_F3);
  WAIT_EQ(current(), (first + 1) % count);
  EXPECT_EQ(state().query_text(), QStringLiteral("geometry"));

  // N in the field is a letter of the query; the list says N steps in the viewer.
  QTest::keyClick(&window(), Qt::Key_N);
  WAIT_EQ(state().query_text(), QStringLiteral("geometryn"));
  QTest::keyClick(&window(), Qt::Key_Backspace);
  WAIT_TRUE(state().query_text() == QStringLiteral("geometry") && state().has_results() &&
            !state().search_running());

  // In the viewer, reached by Tab as a keyboard user reaches it, N N steps twice.
  for (int press = 0; press < 60 && focused_name() != QStringLiteral("key_element"); ++press) {
    QTest::keyClick(&window(), Qt::Key_Tab);
  }
  ASSERT_EQ(focused_name().toStdString(), std::string("key_element"));
  WAIT_TRUE(pane->property("match_count").toInt() == count);
  const int before = current();
  QTest::keyClick(&window(), Qt::Key_N);
  QTest::keyClick(&window(), Qt::Key_N);
  WAIT_EQ(current(), (before + 2) % count);
  EXPECT_EQ(state().query_text(), QStringLiteral("geometry"));

  // The list tells where the letters work.
  QQmlComponent component(qmlEngine(window().contentItem()),
                          QUrl(QStringLiteral("qrc:/VornPdf/ui/settings/IndexPage.qml")));
  std::unique_ptr<QObject> page(component.create());
  ASSERT_NE(page, nullptr) << component.errorString().toStdString();
  std::map<QString, QString> rows;
  for (const QVariant& row : page->property("shortcuts").toList()) {
    const QVariantList cells = row.toList();
    rows[cells.value(0).toString()] = cells.value(1).toString();
  }
  EXPECT_EQ(rows[QStringLiteral("F3 / N")],
            QStringLiteral("Step between matches on the page (N when the viewer has the focus)"));
  EXPECT_EQ(rows[QStringLiteral("F")],
            QStringLiteral("Maximize the viewer when it has the focus, Esc to leave"));
  EXPECT_EQ(rows[QStringLiteral("P")],
            QStringLiteral("Pin the page when the viewer has the focus"));
}

// A tooltip closes with its trigger in the real window: resting on the Settings button and then
// opening the settings panel, or on the dock's Next tip button and then opening a dialog over it,
// leaves no bubble over the modal.
TEST_F(ShellKeys, TooltipsCloseWhenAModalCoversTheirButton) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  QQuickItem* tip_slot = item(QStringLiteral("next_tip_slot"));
  ASSERT_NE(tip_slot, nullptr);
  WAIT_TRUE(held(tip_slot) != nullptr);

  struct Case {
    QQuickItem* button;
    std::function<void()> cover;
    std::function<void()> uncover;
  };
  const std::vector<Case> cases{
      {item(QStringLiteral("settings_button")),
       [&] { QTest::keyClick(&window(), Qt::Key_Comma, Qt::ControlModifier); },
       [&] { state().set_settings_open(false); }},
      {held(tip_slot), [&] { state().set_delete_index_dialog_visible(true); },
       [&] { state().set_delete_index_dialog_visible(false); }},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.button, nullptr);
    SCOPED_TRACE(c.button->objectName().toStdString());
    QQuickItem* tooltip = find(c.button, "tooltip");
    ASSERT_NE(tooltip, nullptr);
    const QPoint centre =
        c.button->mapToScene(QPointF(c.button->width() / 2, c.button->height() / 2)).toPoint();
    QTest::mouseMove(&window(), QPoint(2, window().height() - 2));
    QTest::mouseMove(&window(), centre - QPoint(2, 0));
    QTest::mouseMove(&window(), centre);
    WAIT_TRUE(tooltip->property("shown").toBool());
    c.cover();
    WAIT_TRUE(!tooltip->property("shown").toBool());
    c.uncover();
    QTest::mouseMove(&window(), QPoint(2, window().height() - 2));
    WAIT_TRUE(!tooltip->property("shown").toBool());
  }
}

// Return on a favourite's star removes it: the keys go to the row now in its place, and to the
// Favourites tab once none is left, never nowhere.
TEST_F(ShellKeys, RemovingAFavouriteByKeyKeepsTheKeys) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("cap.pdf", {"Capacitor charge curve"});
  start();
  ASSERT_TRUE(wait_until_idle(2));
  for (const char* name : {"ohm.pdf", "cap.pdf"}) {
    controller().bridge().toggle_favourite(QString::fromStdString((pdfs() / name).string()));
  }
  state().set_current_tab(2);
  auto star_of_a_row = [&]() -> QQuickItem* {
    QQuickItem* row = item(QStringLiteral("library_row"));
    return row ? find(row, "star_button") : nullptr;
  };
  WAIT_TRUE(star_of_a_row() != nullptr);
  star_of_a_row()->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_EQ(state().favourite_rows()->rowCount(), 1);
  WAIT_TRUE(focused() && focused()->objectName() == QStringLiteral("star_button"));
  EXPECT_TRUE(inside(focused(), item(QStringLiteral("library_row"))));
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_EQ(state().favourite_rows()->rowCount(), 0);
  WAIT_TRUE(focused() && inside(focused(), item(QStringLiteral("tab_strip"))));
  EXPECT_EQ(focused()->property("optionText").toString(), QStringLiteral("Favourites"));
  // The keys act where they landed: Shift+Tab to History and Return choose it.
  QTest::keyClick(&window(), Qt::Key_Tab, Qt::ShiftModifier);
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_EQ(state().current_tab(), 1);
}

// A second launch hands its query over while the delete-index dialog is open: the query goes in
// behind the dialog, which keeps the keys, so Escape closes it at once.
TEST_F(ShellKeys, HandOverLeavesAnOpenDialogItsKeys) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  state().set_delete_index_dialog_visible(true);
  QQuickItem* dialog = nullptr;
  WAIT_TRUE((dialog = held(item(QStringLiteral("delete_index_dialog_slot")))) != nullptr &&
            inside(focused(), dialog));
  emit controller().bridge().apply_search_scope(QStringLiteral("ohm"));
  WAIT_EQ(state().query_text(), QStringLiteral("ohm"));
  QTest::qWait(100);
  EXPECT_TRUE(inside(focused(), dialog)) << focused_name().toStdString();
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(!state().delete_index_dialog_visible());
  WAIT_EQ(focused_name().toStdString(), std::string("search_input"));
}

struct WindowSize {
  int width;
  int height;
};

void PrintTo(const WindowSize& s, std::ostream* out) { *out << s.width << "x" << s.height; }

class LeftColumn : public ShellKeys, public ::testing::WithParamInterface<WindowSize> {
 protected:
  // What is wrong with the column's rows, top to bottom: a fixed row not at its height, a row
  // that starts above the end of the one before, the dock past the window's bottom, results
  // squeezed below 50.
  QString column_faults() {
    struct Row {
      const char* name;
      qreal height;  // 0: not fixed
    };
    const std::vector<Row> rows{{"top_bar", 58},
                                {"search_field", 52},
                                {"options_row", 48},
                                {"query_chip_row_slot", 30},
                                {"refine_panel_slot", 0},
                                {"main_tabs", 40},
                                {"results_header_slot", 34},
                                {"results_list_slot", 0},
                                {"results_pane_slot", 0},
                                {"dock_row", 70}};
    QStringList faults;
    std::optional<QRectF> before;
    QString before_name;
    for (const Row& row : rows) {
      QQuickItem* found = item(QString::fromLatin1(row.name));
      if (!found || !found->isVisible()) continue;
      const QRectF r = scene_rect(found);
      const QString name = QString::fromLatin1(row.name);
      if (row.height > 0 && std::abs(r.height() - row.height) > 0.5)
        faults << QStringLiteral("%1 is %2 high").arg(name).arg(r.height());
      if (before && r.top() < before->bottom() - 0.5)
        faults << QStringLiteral("%1 overlaps %2 by %3")
                      .arg(name, before_name)
                      .arg(before->bottom() - r.top());
      if ((name == "results_list_slot" || name == "results_pane_slot") && r.height() < 50)
        faults << QStringLiteral("%1 is only %2 high").arg(name).arg(r.height());
      before = r;
      before_name = name;
    }
    if (before_name != "dock_row") faults << QStringLiteral("no dock");
    if (before && before->bottom() > window().height() + 0.5)
      faults << QStringLiteral("the dock ends at %1 of %2")
                    .arg(before->bottom())
                    .arg(window().height());
    // The options row's last control stays inside the column however narrow the column is.
    if (QQuickItem* refine = item(QStringLiteral("refine_button"))) {
      const qreal column_end = scene_rect(item(QStringLiteral("results_column"))).right();
      if (scene_rect(refine).right() > column_end + 0.5)
        faults << QStringLiteral("the refine button ends at %1, past the column's end at %2")
                      .arg(scene_rect(refine).right())
                      .arg(column_end);
    }
    // The panel shows no more than its slot holds.
    if (QQuickItem* scroll = item(QStringLiteral("refine_scroll"))) {
      QQuickItem* slot = item(QStringLiteral("refine_panel_slot"));
      if (scene_rect(scroll).bottom() > scene_rect(slot).bottom() + 0.5)
        faults << QStringLiteral("the refine panel runs past its slot");
    }
    return faults.join(QStringLiteral("; "));
  }
};

TEST_P(LeftColumn, StaysWholeWithTheRefinePanelOpen) {
  const WindowSize size = GetParam();
  for (int i = 0; i < 14; ++i) {
    std::vector<std::string> pages(1 + i % 4, "Font embedding and glyph widths");
    write_text_pdf("font-" + std::to_string(i) + ".pdf", pages);
  }
  start();
  ASSERT_TRUE(wait_until_idle(14));
  window().resize(size.width, size.height);
  WAIT_EQ(window().height(), size.height);

  // No filter: just the panel open over the results of a search.
  emit controller().bridge().set_search_field_text(QStringLiteral("font"), 4, 4, true);
  WAIT_TRUE(state().has_results());
  QQuickItem* refine = item(QStringLiteral("refine_button"));
  ASSERT_NE(refine, nullptr);
  // The first result's page opens beside the list and the column slides to make room for it:
  // the click waits for the window a user would see and goes through the harness, which aims
  // only once the column has settled and its rows are laid out.
  WAIT_TRUE(state().pane_view_main()->has_image());
  click(refine);
  WAIT_TRUE(item(QStringLiteral("refine_panel")) != nullptr);
  WAIT_EQ(column_faults().toStdString(), std::string());

  // Pages 1–10: the filter's chip, the results' header and "Clear filters" all take room.
  state().set_refine_pages_choice(1);
  controller().bridge().apply_refine_filters();
  WAIT_TRUE(item(QStringLiteral("clear_filters_button")) != nullptr);
  WAIT_TRUE(state().has_results());
  WAIT_EQ(column_faults().toStdString(), std::string());

  // Shrinking and growing the window keeps it whole as well, once the column has followed.
  resize_window(size.width, 600);
  WAIT_EQ(column_faults().toStdString(), std::string());
  resize_window(size.width, 1000);
  WAIT_EQ(column_faults().toStdString(), std::string());
}

INSTANTIATE_TEST_SUITE_P(Sizes, LeftColumn,
                         ::testing::Values(WindowSize{900, 600}, WindowSize{1240, 800},
                                           WindowSize{1600, 1000}));

}  // namespace
}  // namespace vorn::app
