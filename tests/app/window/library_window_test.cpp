// The dock, the "Index at work" panel and the History and Favourites in the real program: a real
// scan of a folder of PDFs (scanned pages included, so OCR has work) drives the panel's stages,
// and the library rows reach the real controller. Each step leaves screenshots in both themes
// under <build>/tests/screens/ for a look.
#include <gtest/gtest.h>

#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QTest>
#include <filesystem>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "core/config/app_folders.h"
#include "core/config/lists.h"
#include "tests/support/files.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class LibraryWindow : public testing::WindowHarness {
 protected:
  static QQuickItem* item_in(QObject* parent, const char* name) {
    return parent ? parent->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
  }
  // Items of that name under `root`, in the visual tree (delegates have no QObject parent).
  static QList<QQuickItem*> items_named(QQuickItem* root, const char* name) {
    QList<QQuickItem*> found;
    if (!root) return found;
    for (QQuickItem* child : root->childItems()) {
      if (child->objectName() == QLatin1String(name)) found << child;
      found << items_named(child, name);
    }
    return found;
  }
  static QString text_of(QObject* found, const char* property = "text") {
    return found ? found->property(property).toString() : QString();
  }
  QString row_count_text(const char* row) { return text_of(item(row), "count_text"); }
  QString row_detail(const char* row) { return text_of(item(row), "detail"); }

  // The dock's window-only status, where the details flags live.
  QObject* dock_status() {
    QQuickItem* dock = item("dock_row");
    if (!dock || !qmlContext(dock)) return nullptr;
    QQmlExpression expression(qmlContext(dock), dock, QStringLiteral("DockStatus"));
    return expression.evaluate().value<QObject*>();
  }

  // Both themes of what the window shows now; the dock's top line tells when the theme took.
  void save_both_themes(const std::string& name) {
    // The pointer rests off every control, so no hover or tooltip stands in the picture.
    QTest::mouseMove(&window(), QPoint(window().width() / 2, 30));
    for (const bool dark : {true, false}) {
      state().set_dark_theme_active(dark);
      QQuickItem* rule = item("dock_rule");
      const QColor line = dark ? QColor("#213235") : QColor("#d6e0de");
      WAIT_TRUE(rule && rule->property("color").value<QColor>() == line);
      // Colour fades run 140 ms; the picture waits for them, the logic never does.
      QTest::qWait(300);
      save_screenshot(name + (dark ? ".dark" : ".light"));
    }
    state().set_dark_theme_active(true);
  }

  void open_details() {
    QQuickItem* card = item("index_panel_card");
    if (card && card->property("opacity").toReal() > 0.99) return;
    click(item("details_area"));
    WAIT_TRUE((card = item("index_panel_card")) && card->property("opacity").toReal() > 0.99);
  }
};

TEST_F(LibraryWindow, ProgressPanelFollowsARealScan) {
  // Twelve PDFs make a large reading run, which opens the details by itself; OCR starts off, so
  // the scanned pages wait until the panel's button turns it on.
  std::vector<std::string> pages(20, "Ohm law relates voltage and current");
  for (int i = 0; i < 12; ++i) write_text_pdf("manual" + std::to_string(i) + ".pdf", pages);
  write_scanned_pdf("scan1.pdf");
  write_scanned_pdf("scan2.pdf");
  settings().ocr_enabled = false;
  settings().ocr_notice_dismissed = true;
  start();

  // The stages the panel showed on its way, each caught once, with the real numbers it read.
  // The details stay open from the start: opened by hand, so they never close by themselves.
  QObject* status = dock_status();
  ASSERT_NE(status, nullptr);
  status->setProperty("progress_details_auto_latch", true);
  status->setProperty("progress_details_open", true);

  // The stages the panel shows on its way, each caught once, with the real numbers it reads.
  bool shot_finding = false, shot_reading = false;
  auto card_shown = [&] {
    QQuickItem* card = item("index_panel_card");
    return card && card->property("opacity").toReal() > 0.99;
  };
  auto watch = [&] {
    if (!shot_finding && state().folder_scan_running() && card_shown()) {
      shot_finding = true;
      EXPECT_TRUE(item("stage_find")->property("indeterminate").toBool());
      EXPECT_EQ(item("stage_percentage"), nullptr);
      save_screenshot("finding");
    }
    if (!shot_reading && state().pdf_reading_running() && !state().folder_scan_running() &&
        state().pdf_reading_total() > 0 && card_shown()) {
      shot_reading = true;
      EXPECT_EQ(row_count_text("stage_read"), QStringLiteral("%1 of %2")
                                                  .arg(state().pdf_reading_done())
                                                  .arg(state().pdf_reading_total()));
      EXPECT_FALSE(item("stage_read")->property("complete").toBool());
      EXPECT_EQ(text_of(item("stage_percentage")),
                QStringLiteral("%1%").arg(100 * state().pdf_reading_done() /
                                          state().pdf_reading_total()));
      save_screenshot("reading");
    }
  };

  // OCR is off: once the text is read, the scanned pages wait and the panel says so.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        watch();
        return state().indexed_file_count() == 14 && !state().folder_scan_running() &&
               !state().pdf_reading_running() && state().ocr_waiting_pages() > 0;
      },
      120'000))
      << "indexed " << state().indexed_file_count() << " waiting " << state().ocr_waiting_pages();
  EXPECT_EQ(state().pdf_reading_total(), 14);
  open_details();
  WAIT_TRUE((row_count_text("stage_scanned")) == (QStringLiteral("Paused")));
  EXPECT_EQ(row_detail("stage_scanned"),
            QStringLiteral("%1 pages are waiting for OCR").arg(state().ocr_waiting_pages()));
  EXPECT_EQ(row_count_text("stage_read"), QStringLiteral("12 with text"));
  EXPECT_EQ(row_detail("stage_read"), QStringLiteral("2 PDFs have scanned pages"));
  EXPECT_EQ(row_count_text("stage_find"), QStringLiteral("14 found"));
  EXPECT_TRUE(item("stage_read")->property("complete").toBool());
  EXPECT_EQ(item("stage_percentage"), nullptr);
  QQuickItem* button = item("ocr_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(text_of(button), QStringLiteral("Turn on OCR"));
  // OCR switched off leaves the scanned pages unread: nothing moves, yet the ring is not done,
  // and the dock and the search card say how many pages wait and where OCR is turned on.
  QQuickItem* ring = item("index_activity_ring");
  ASSERT_NE(ring, nullptr);
  EXPECT_FALSE(ring->property("idle").toBool());
  EXPECT_TRUE(ring->property("paused").toBool());
  EXPECT_FALSE(ring->property("glint_running").toBool());
  EXPECT_EQ(item("next_tip_button"), nullptr);
  const int waiting = state().ocr_waiting_pages();
  EXPECT_EQ(text_of(item("stage_label")), QStringLiteral("OCR paused"));
  EXPECT_EQ(
      text_of(item("status_line")),
      QStringLiteral("%1 scanned pages waiting \u00b7 turn OCR on in the details").arg(waiting));
  EXPECT_EQ(text_of(item("state_body")),
            QStringLiteral("14 PDFs are searchable now; OCR is paused (%1 scanned pages waiting). "
                           "Turn on \u201cRead scanned pages\u201d in Settings to search them.")
                .arg(waiting));
  save_both_themes("ocr_paused");

  // The button turns OCR on (the consent was given before); the pages are read and counted.
  click(button);
  WAIT_TRUE(state().ocr_enabled_mirror());
  bool shot_ocr = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (!shot_ocr && state().ocr_waiting_pages() > 0 && item("stage_scanned") &&
            row_count_text("stage_scanned").endsWith(QStringLiteral(" pages"))) {
          shot_ocr = true;
          EXPECT_EQ(text_of(item("ocr_button")), QStringLiteral("Pause OCR"));
          EXPECT_EQ(text_of(item("stage_percentage")),
                    QStringLiteral("%1%").arg(100 * state().ocr_done_pages() /
                                              std::max(1, state().scanned_page_total())));
          save_screenshot("ocr_running");
        }
        return state().ocr_waiting_pages() == 0 && state().indexed_file_count() == 14;
      },
      120'000));
  ASSERT_TRUE(wait_until_idle(14));
  // Nothing left: the panel and the chevron go, the ring rests with its check mark.
  WAIT_TRUE((item("index_panel_card")) == (nullptr));
  EXPECT_EQ(item("details_chevron"), nullptr);
  EXPECT_TRUE(ring->property("idle").toBool());
  EXPECT_FALSE(ring->property("spin_running").toBool());
  EXPECT_FALSE(ring->property("glint_running").toBool());
  EXPECT_NE(item("ring_check"), nullptr);
  save_both_themes("idle");
  EXPECT_TRUE(shot_reading) << "the reading run was not caught";
}

TEST_F(LibraryWindow, HistoryAndFavouritesReachTheController) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("cap.pdf", {"Capacitor charge curve"});
  auto folders = config::get_project_dirs();
  ASSERT_TRUE(folders);
  config::Library library;
  library.history = {pdfs() / "ohm.pdf", pdfs() / "cap.pdf"};
  library.favourites = {pdfs() / "cap.pdf"};
  ASSERT_TRUE(config::save_library(*folders, library));
  start();
  ASSERT_TRUE(wait_until_idle(2));

  state().set_current_tab(1);
  WAIT_TRUE(item("library_list") != nullptr);
  // The list makes its rows as it lays them out.
  WAIT_TRUE(items_named(item("library_list"), "library_row").size() == 2);
  QList<QQuickItem*> rows = items_named(item("library_list"), "library_row");
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(text_of(item("history_count")), QStringLiteral("2 recent PDFs"));
  save_both_themes("history");

  // The star of the first row adds it to the favourites, through the controller; the rebuilt
  // list hands the row its new state.
  auto row_at = [&](int index) -> QQuickItem* {
    for (QQuickItem* row : items_named(item("library_list"), "library_row")) {
      if (row->property("index").toInt() == index) return row;
    }
    return nullptr;
  };
  ASSERT_NE(row_at(0), nullptr);
  EXPECT_EQ(row_at(0)->property("row").toMap().value("name").toString(), QStringLiteral("ohm.pdf"));
  EXPECT_FALSE(row_at(0)->property("favourite").toBool());
  click(item_in(row_at(0), "star_button"));
  WAIT_TRUE((state().favourite_rows()->count()) == (2));
  WAIT_TRUE(row_at(0) && row_at(0)->property("favourite").toBool());
  QQuickItem* first = row_at(0);

  // "Remove from history" from the row's menu leaves one row.
  click(first, Qt::RightButton);
  QQuickItem* entry = nullptr;
  WAIT_TRUE((entry = shown_text(window().contentItem(), QStringLiteral("Remove from history"))) !=
            nullptr);
  click(entry);
  WAIT_TRUE((state().history_rows()->count()) == (1));
  WAIT_TRUE((text_of(item("history_count"))) == (QStringLiteral("1 recent PDF")));

  state().set_current_tab(2);
  WAIT_TRUE(item("history_header") == nullptr);
  WAIT_TRUE((items_named(item("library_list"), "library_row").size()) == (2));
  save_both_themes("favourites");

  // Clicking a row opens its PDF in the viewer.
  QList<QQuickItem*> favourites = items_named(item("library_list"), "library_row");
  click(favourites.value(0));
  WAIT_TRUE(state().pane_view_main()->property("has_image").toBool());
  save_both_themes("opened");
}

// Keyboard only: from the search field Tab reaches "History" in the tabs, Return shows the
// History, and Tab goes on into its rows, each row and its star showing the focus. Down moves to
// the next row, Return opens it; in the Favourites Space opens a row, Tab on it reaches its star,
// and Space there takes it off the favourites. The menu key opens the row's menu.
TEST_F(LibraryWindow, HistoryAndFavouriteRowsOpenFromTheKeyboard) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("cap.pdf", {"Capacitor charge curve"});
  write_text_pdf("coil.pdf", {"Inductor coil windings"});
  auto folders = config::get_project_dirs();
  ASSERT_TRUE(folders);
  config::Library library;
  library.history = {pdfs() / "ohm.pdf", pdfs() / "cap.pdf", pdfs() / "coil.pdf"};
  library.favourites = {pdfs() / "coil.pdf"};
  ASSERT_TRUE(config::save_library(*folders, library));
  start();
  ASSERT_TRUE(wait_until_idle(3));
  QQuickItem* field = window().activeFocusItem();
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->objectName(), QStringLiteral("search_input"));

  const auto focused = [&] { return window().activeFocusItem(); };
  const auto row_of = [&](QQuickItem* at) -> QQuickItem* {
    for (; at; at = at->parentItem()) {
      if (at->objectName() == QLatin1String("library_row")) return at;
    }
    return nullptr;
  };
  // Tab from wherever the focus is until it lands on a row (or a row's star).
  const auto tab_to_a_row = [&] {
    for (int press = 0; press < 40 && !row_of(focused()); ++press) {
      QTest::keyClick(&window(), Qt::Key_Tab);
    }
    return row_of(focused());
  };
  // The file name of the PDF the viewer shows, once its page is drawn.
  const auto opened_name = [&] {
    QObject* pane = state().pane_view_main();
    if (!pane->property("has_image").toBool()) return QString();
    return QString::fromStdString(
        std::filesystem::path(pane->property("source_path").toString().toStdString())
            .filename()
            .string());
  };

  // To the History tab with Tab and Return.
  QQuickItem* strip = item("tab_strip");
  ASSERT_NE(strip, nullptr);
  for (int press = 0; press < 20; ++press) {
    QTest::keyClick(&window(), Qt::Key_Tab);
    QQuickItem* now = focused();
    if (now && now->parentItem() == strip && now->property("optionText").toString() == "History") {
      break;
    }
  }
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_EQ(state().current_tab(), 1);
  WAIT_TRUE(item("library_list") != nullptr);
  WAIT_TRUE(items_named(item("library_list"), "library_row").size() == 3);

  QQuickItem* row = tab_to_a_row();
  ASSERT_NE(row, nullptr) << "Tab never reaches a History row";
  EXPECT_EQ(focused(), row) << "Tab lands on the row before its star";
  EXPECT_EQ(row->property("index").toInt(), 0);
  EXPECT_TRUE(focus_shows(row, field));
  QTest::keyClick(&window(), Qt::Key_Tab);
  QQuickItem* star = focused();
  ASSERT_EQ(star ? star->objectName() : QString(), QStringLiteral("star_button"));
  EXPECT_EQ(row_of(star), row);
  EXPECT_TRUE(focus_shows(star, field));
  QTest::keyClick(&window(), Qt::Key_Tab);
  ASSERT_NE(row_of(focused()), nullptr);
  EXPECT_EQ(row_of(focused())->property("index").toInt(), 1) << "Tab goes on to the next row";
  QTest::keyClick(&window(), Qt::Key_Backtab);
  QTest::keyClick(&window(), Qt::Key_Backtab);
  EXPECT_EQ(focused(), row);
  save_both_themes("history-row-focused");

  // Down to "cap.pdf", Return opens it.
  QTest::keyClick(&window(), Qt::Key_Down);
  ASSERT_NE(row_of(focused()), nullptr);
  EXPECT_EQ(row_of(focused())->property("index").toInt(), 1);
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_EQ(opened_name(), QStringLiteral("cap.pdf"));

  // The menu key opens the row's menu; Escape closes it. (Opening moved the PDF to the top of
  // the History, which rebuilt the rows.)
  field->forceActiveFocus(Qt::TabFocusReason);
  row = tab_to_a_row();
  ASSERT_NE(row, nullptr);
  QTest::keyClick(&window(), Qt::Key_Menu);
  WAIT_TRUE(shown_text(window().contentItem(), QStringLiteral("Remove from history")) != nullptr);
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(shown_text(window().contentItem(), QStringLiteral("Remove from history")) == nullptr);

  // Favourites: Space opens the row; its star by Tab, and Space takes it off.
  state().set_current_tab(2);
  WAIT_TRUE(item("history_header") == nullptr);
  WAIT_TRUE(items_named(item("library_list"), "library_row").size() == 1);
  field->forceActiveFocus(Qt::TabFocusReason);
  row = tab_to_a_row();
  ASSERT_NE(row, nullptr) << "Tab never reaches a Favourites row";
  EXPECT_EQ(focused(), row);
  QTest::keyClick(&window(), Qt::Key_Space);
  WAIT_EQ(opened_name(), QStringLiteral("coil.pdf"));
  row->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(&window(), Qt::Key_Tab);
  ASSERT_EQ(focused() ? focused()->objectName() : QString(), QStringLiteral("star_button"));
  QTest::keyClick(&window(), Qt::Key_Space);
  WAIT_EQ(state().favourite_rows()->count(), 0);
}

TEST_F(LibraryWindow, CompareStageWithTwoDocumentsAndTwoPins) {
  write_text_pdf("ohm.pdf",
                 {"Ohm law relates voltage and current", "Power is voltage times current"});
  write_text_pdf("cap.pdf", {"Capacitor charge curve", "Discharge through a resistor"});
  auto folders = config::get_project_dirs();
  ASSERT_TRUE(folders);
  config::PinnedPages pins;
  pins.pins = {{pdfs() / "ohm.pdf", 1, "Ohm law"}, {pdfs() / "cap.pdf", 2, "Discharge"}};
  ASSERT_TRUE(config::save_pins(*folders, pins));
  start();
  ASSERT_TRUE(wait_until_idle(2));

  WAIT_TRUE((state().pin_rows()->count()) == (2));
  QQuickItem* strip = nullptr;
  WAIT_TRUE((strip = item("pinned_page_strip")) != nullptr);
  WAIT_TRUE(items_named(strip, "pin_chip").size() == 2);
  auto chip = [&](int index) -> QQuickItem* {
    for (QQuickItem* c : items_named(strip, "pin_chip")) {
      if (c->property("index").toInt() == index) return c;
    }
    return nullptr;
  };
  EXPECT_EQ(text_of(item_in(chip(0), "pin_label")), QStringLiteral("Ohm law"));
  EXPECT_EQ(text_of(item_in(chip(1), "pin_page")), QStringLiteral(" \u00b7 p.2"));

  // The first pin opens on the left; the second, from its menu, beside it on the right.
  click(chip(0));
  WAIT_TRUE(state().pane_view_main()->property("has_image").toBool());
  WAIT_TRUE(chip(0) && chip(0)->property("shown_in").toInt() == 0);
  click(chip(1), Qt::RightButton);
  QQuickItem* entry = nullptr;
  WAIT_TRUE((entry = shown_text(window().contentItem(), QStringLiteral("Open side by side"))) !=
            nullptr);
  click(entry);
  WAIT_TRUE(state().compare_open());
  WAIT_TRUE(state().pane_view_compare()->property("has_image").toBool());
  WAIT_TRUE(chip(1) && chip(1)->property("shown_in").toInt() == 1);
  EXPECT_EQ(chip(0)->property("border").value<QObject*>()->property("color").value<QColor>(),
            QColor("#8fe3d1"));
  EXPECT_EQ(chip(1)->property("border").value<QObject*>()->property("color").value<QColor>(),
            QColor("#f4c152"));
  EXPECT_NE(item("swap_sides_button"), nullptr);
  // Comparing maximizes the viewer: the results column folds away first.
  WAIT_TRUE(item("results_column") && item("results_column")->width() == 0);
  // The chips stand side by side, each as wide as its content.
  EXPECT_GT(chip(1)->x(), chip(0)->x() + chip(0)->width());
  EXPECT_FALSE(item_in(chip(0), "pin_label")->property("truncated").toBool());
  save_both_themes("compare");

  // Swap sides exchanges the pages; the chips follow.
  click(item("swap_sides_button"));
  WAIT_TRUE(chip(0) && chip(0)->property("shown_in").toInt() == 1);
  WAIT_TRUE(chip(1) && chip(1)->property("shown_in").toInt() == 0);
}

// A pins.json edited by hand: a pin whose PDF is gone and one whose path holds a NUL (its text
// and its bytes name "plain2.pdf" up to the NUL) take none of the 8 places, the file is written
// without them, and the pins that stay open their pages without adding a path that names no
// file to the history.
TEST_F(LibraryWindow, HandEditedPinsKeepOnlyPinsOfFilesThatAreThere) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("plain2.pdf", {"Plain text on the first page", "And on the second"});
  auto folders = config::get_project_dirs();
  ASSERT_TRUE(folders);
  const std::string dir = pdfs().string();
  testing::write_file(folders->config_dir / config::kPinsFileName,
                      R"({"pins": [{"path": ")" + dir +
                          R"(/badesc.pdf", "page": 1, "label": "badesc"},
        {"path": ")" + dir +
                          R"(/plain2.pdf\u0000junk.pdf", "path_raw": ")" + dir +
                          R"(/plain2.pdf%00junk.pdf", "page": 1, "label": "junk"},
        {"path": ")" + dir +
                          R"(/ohm.pdf", "page": 1, "label": "Ohm law"},
        {"path": ")" + dir +
                          R"(/plain2.pdf", "page": 2, "label": "Plain"}]})");
  start();
  ASSERT_TRUE(wait_until_idle(2));
  WAIT_EQ(state().pin_rows()->count(), 2);
  EXPECT_EQ(state().pin_rows()->rows().front().label, QStringLiteral("Ohm law"));
  EXPECT_EQ(state().pin_rows()->rows().back().label, QStringLiteral("Plain"));
  const auto written = [&] { return config::load_pins(*folders).pins.size(); };
  WAIT_EQ(written(), 2u);
  const config::PinnedPages saved = config::load_pins(*folders);
  EXPECT_EQ(saved.pins[0].path, pdfs() / "ohm.pdf");
  EXPECT_EQ(saved.pins[1].path, pdfs() / "plain2.pdf");

  for (int pin = 0; pin < 2; ++pin) {
    controller().bridge().open_pin(pin, panes::PaneIndex::Main);
    WAIT_TRUE(state().pane_view_main()->has_image() && state().pane_view_main()->page() == pin + 1);
  }
  WAIT_EQ(state().history_rows()->count(), 2);
  WAIT_EQ(config::load_library(*folders).history.size(), 2u);
  for (const auto& path : config::load_library(*folders).history) {
    EXPECT_TRUE(path == pdfs() / "ohm.pdf" || path == pdfs() / "plain2.pdf") << path;
  }
}

}  // namespace
}  // namespace vorn::app
