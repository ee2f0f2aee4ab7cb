// The first-run setup, the dialogs and the clips window in the real program: which folders the
// setup hands over, indexing started by finishing it, every dialog on screen in both themes, and
// a selection floated into the clips window. Screenshots go to <build>/tests/screens/.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/pickers.h"
#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "core/indexer/handle.h"
#include "tests/support/scripted_pickers.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

// Searches the visual tree: delegates made by repeaters have no QObject parent to find them by.
QQuickItem* find_item(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = find_item(child, name)) return found;
  }
  return nullptr;
}

class FlowsWindow : public testing::WindowHarness {
 protected:
  QQuickItem* item(const QString& name) { return find_item(window().contentItem(), name); }

  // The clips window once it is shown (nullptr until then).
  static QQuickWindow* shown_clips_window() {
    for (QWindow* top : QGuiApplication::topLevelWindows()) {
      if (top->objectName() == QStringLiteral("vorn_clips") && top->isVisible())
        return qobject_cast<QQuickWindow*>(top);
    }
    return nullptr;
  }

  // The overlay's card has faded in and risen to its place: clicks land where they aim.
  void wait_settled(QQuickItem* overlay) {
    QQuickItem* layer = find_item(overlay, QStringLiteral("card_layer"));
    ASSERT_NE(layer, nullptr);
    WAIT_TRUE(layer->opacity() == 1.0 && layer->property("rise").toDouble() == 0.0);
  }

  // The first-run panel while it shows (names inside it may recur elsewhere in the window).
  QQuickItem* panel() {
    QQuickItem* slot = item(QStringLiteral("onboarding_slot"));
    return slot ? slot->property("item").value<QQuickItem*>() : nullptr;
  }
  QQuickItem* in_panel(const QString& name) { return find_item(panel(), name); }

  QQuickItem* row_switch(int row) {
    QQuickItem* found = in_panel(QStringLiteral("folder_row_%1").arg(row));
    return find_item(found, QStringLiteral("card_switch"));
  }

  // Runs a line of QML in the main view's context (for window-only state such as RootState).
  void run_qml(const QString& line) {
    QQuickItem* view = item(QStringLiteral("notice_dialog_slot"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(qmlContext(view), nullptr);
    QQmlExpression expression(qmlContext(view), view, line);
    expression.evaluate();
    ASSERT_FALSE(expression.hasError()) << expression.error().toString().toStdString();
  }

  std::vector<fs::path> stored_roots() { return controller().settings_jobs()->snapshot()->roots; }

  std::vector<std::string> row_labels() {
    std::vector<std::string> out;
    for (const CandidateFolder& row : state().checked_folders()->rows())
      out.push_back(row.label.toStdString() + (row.checked ? "+" : "-"));
    return out;
  }

  void make_candidates() {
    fs::create_directories(home() / "Documents");
    fs::create_directories(home() / "Downloads");
  }
};

// What finishing the setup stores as the folders to index, for the choices made in it.
struct RootsCase {
  const char* name;
  bool earlier_root;  // pdfs() was indexed before the setup was finished
  bool add_folder;    // "papers" added while the setup shows
  std::vector<int> untick;
  std::vector<std::string> rows;   // the list before unticking: label, + ticked / - not
  std::vector<std::string> roots;  // relative to the home folder
  const char* primary;
};

void PrintTo(const RootsCase& c, std::ostream* out) { *out << c.name; }

class OnboardingRoots : public FlowsWindow, public ::testing::WithParamInterface<RootsCase> {};

TEST_P(OnboardingRoots, FinishingStoresTheTickedFolders) {
  const RootsCase& c = GetParam();
  make_candidates();
  settings().first_run_completed = false;
  settings().roots.clear();
  if (c.earlier_root) settings().roots = {pdfs()};
  start();
  WAIT_TRUE(state().onboarding_visible());
  WAIT_TRUE(in_panel(QStringLiteral("primary_button")) != nullptr);
  wait_settled(panel());
  // Outlives the pickers that read it.
  std::deque<std::optional<fs::path>> answers{home() / "papers"};
  if (c.add_folder) {
    fs::create_directories(home() / "papers");
    auto pickers = std::make_unique<testing::ScriptedPickers>(&answers);
    testing::ScriptedPickers* asked = pickers.get();
    set_pickers(controller(), std::move(pickers));
    click(in_panel(QStringLiteral("add_folder_button")));
    WAIT_TRUE(asked->titles.size() == 1u);
    EXPECT_EQ(asked->titles[0], QStringLiteral("Add folder to index"));
  }
  WAIT_TRUE((state().checked_folders()->count()) == (static_cast<int>(c.rows.size())));
  EXPECT_EQ(row_labels(), c.rows);
  // The rows stand in their places once the list has been laid out.
  const QString last_row = QStringLiteral("folder_row_%1").arg(c.rows.size() - 1);
  for (int row : c.untick) {
    if (c.rows.size() > 1) WAIT_TRUE(in_panel(last_row) && in_panel(last_row)->y() > 0);
    WAIT_TRUE(row_switch(row) != nullptr);
    click(row_switch(row));
    WAIT_TRUE(!state().checked_folders()->rows()[row].checked);
  }
  QQuickItem* primary = in_panel(QStringLiteral("primary_button"));
  WAIT_TRUE((primary->property("text").toString()) == (QString::fromLatin1(c.primary)));
  click(primary);
  WAIT_TRUE(!state().onboarding_visible());
  std::vector<fs::path> want;
  for (const auto& root : c.roots) want.push_back(home() / root);
  EXPECT_TRUE(indexer::same_folder_list(stored_roots(), want));
  std::string got;
  for (const auto& root : stored_roots()) got += root.string() + " ";
  EXPECT_EQ(stored_roots().size(), want.size()) << got;
  EXPECT_TRUE(controller().settings_jobs()->snapshot()->first_run_completed);
}

INSTANTIATE_TEST_SUITE_P(Cases, OnboardingRoots,
                         ::testing::Values(RootsCase{"CandidatesAsOffered",
                                                     false,
                                                     false,
                                                     {},
                                                     {"Documents+", "Downloads+"},
                                                     {"Documents", "Downloads"},
                                                     "Start indexing"},
                                           RootsCase{"ACandidateUnticked",
                                                     false,
                                                     false,
                                                     {1},
                                                     {"Documents+", "Downloads+"},
                                                     {"Documents"},
                                                     "Start indexing"},
                                           RootsCase{"AnEarlierRootListedTicked",
                                                     true,
                                                     false,
                                                     {},
                                                     {"Documents+", "Downloads+", "pdfs+"},
                                                     {"Documents", "Downloads", "pdfs"},
                                                     "Start indexing"},
                                           RootsCase{"AnEarlierRootUnticked",
                                                     true,
                                                     false,
                                                     {2},
                                                     {"Documents+", "Downloads+", "pdfs+"},
                                                     {"Documents", "Downloads"},
                                                     "Start indexing"},
                                           RootsCase{"AnAddedFolder",
                                                     false,
                                                     true,
                                                     {0},
                                                     {"Documents+", "Downloads+", "papers+"},
                                                     {"Downloads", "papers"},
                                                     "Start indexing"},
                                           RootsCase{"NothingTickedSkips",
                                                     false,
                                                     false,
                                                     {0, 1},
                                                     {"Documents+", "Downloads+"},
                                                     {},
                                                     "Skip for now"}),
                         [](const ::testing::TestParamInfo<RootsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(FlowsWindow, AFreshStartOnboardsAndFinishingIndexes) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  fs::create_directories(home() / "Documents");
  fs::copy_file(pdfs() / "ohm.pdf", home() / "Documents" / "ohm.pdf");
  settings().first_run_completed = false;
  settings().roots.clear();
  start();
  WAIT_TRUE(state().onboarding_visible());
  WAIT_TRUE(in_panel(QStringLiteral("primary_button")) != nullptr);
  state().set_dark_theme_active(true);
  wait_settled(panel());
  save_screenshot("onboarding-dark");
  state().set_dark_theme_active(false);
  QTest::qWait(300);  // the switch tracks fade to the new theme, for the picture only
  save_screenshot("onboarding-light");
  state().set_dark_theme_active(true);

  click(in_panel(QStringLiteral("primary_button")));
  WAIT_TRUE(!state().onboarding_visible());
  ASSERT_TRUE(wait_until_idle(1));
  EXPECT_EQ(state().indexed_file_count(), 1);
}

// Each dialog as the window shows it, in both themes, and closed by Escape.
TEST_F(FlowsWindow, EveryDialogOnScreen) {
  write_text_pdf("ohm.pdf", {"Ohm law"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  state().set_index_problem_text(QStringLiteral("1 encrypted, 1 unreadable"));
  state().skipped_files()->set_rows(
      {{QStringLiteral("locked.pdf"), QString::fromStdString((pdfs() / "locked.pdf").string()),
        QString(), true},
       {QStringLiteral("broken.pdf"), QString::fromStdString((pdfs() / "broken.pdf").string()),
        QStringLiteral("The cross-reference table is damaged"), false}});
  QList<LibraryRowData> copies;
  for (int i = 0; i < 3; ++i) {
    copies.push_back(
        {QStringLiteral("ohm.pdf"), QStringLiteral("pdfs \u203a copy %1").arg(i),
         QString::fromStdString((pdfs() / ("copy " + std::to_string(i)) / "ohm.pdf").string()),
         false});
  }
  state().copy_choices()->set_rows(copies);
  state().set_notice_kind(QStringLiteral("updated"));
  state().set_notice_title(QStringLiteral("Updated to VornPdf 0.6.1"));
  state().set_notice_body(QStringLiteral("See what changed in this version."));
  state().set_notice_button_text(QStringLiteral("Close"));
  state().set_notice_secondary_label(QStringLiteral("What\u2019s new"));
  state().set_ocr_waiting_pages(12);

  struct Dialog {
    const char* name;
    const char* slot;
    std::function<void(bool)> show;
  };
  const std::vector<Dialog> dialogs{
      {"notice", "notice_dialog_slot", [&](bool on) { state().set_notice_visible(on); }},
      {"ocr", "ocr_dialog_slot",
       [&](bool on) {
         run_qml(QStringLiteral("RootState.ocr_prompt_visible = %1").arg(on ? "true" : "false"));
       }},
      {"delete", "delete_index_dialog_slot",
       [&](bool on) { state().set_delete_index_dialog_visible(on); }},
      {"skipped", "skipped_dialog_slot", [&](bool on) { state().set_skipped_dialog_visible(on); }},
      {"copies", "copy_chooser_slot", [&](bool on) { state().set_copy_chooser_visible(on); }},
  };
  for (const Dialog& d : dialogs) {
    for (bool dark : {true, false}) {
      state().set_dark_theme_active(dark);
      d.show(true);
      QQuickItem* slot = item(QString::fromLatin1(d.slot));
      ASSERT_NE(slot, nullptr) << d.name;
      WAIT_TRUE(slot->property("item").value<QQuickItem*>() != nullptr);
      wait_settled(slot->property("item").value<QQuickItem*>());
      save_screenshot(std::string(d.name) + (dark ? "-dark" : "-light"));
      // Escape from the card closes every dialog (the notice is dismissed).
      QTest::keyClick(&window(), Qt::Key_Escape);
      WAIT_TRUE(slot->property("item").value<QQuickItem*>() == nullptr);
    }
  }
  state().set_dark_theme_active(true);
}

// A PDF the index could not read is listed with its full path, which is what the row reveals.
TEST_F(FlowsWindow, SkippedPdfsListTheRealPath) {
  write_text_pdf("ohm.pdf", {"Ohm law"});
  fs::create_directories(pdfs() / "sub");
  testing::write_file(pdfs() / "sub" / "broken.pdf", "%PDF-1.4\nthis is not a PDF body\n");
  start();
  WAIT_TRUE_WITHIN(state().unreadable_file_count() == 1 && !state().folder_scan_running() &&
                       !state().pdf_reading_running(),
                   120000);
  controller().bridge().view_skipped_files();
  WAIT_TRUE(state().skipped_dialog_visible());
  ASSERT_EQ(state().skipped_files()->count(), 1);
  const SkippedFileItem row = state().skipped_files()->rows()[0];
  EXPECT_EQ(row.file_name, QStringLiteral("broken.pdf"));
  EXPECT_EQ(row.display_path, QString::fromStdString((pdfs() / "sub" / "broken.pdf").string()));
  EXPECT_FALSE(row.encrypted);
  WAIT_TRUE(item(QStringLiteral("reveal_area")) != nullptr);
  QQuickItem* dialog =
      item(QStringLiteral("skipped_dialog_slot"))->property("item").value<QQuickItem*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(find_item(dialog, QStringLiteral("hint"))->property("text").toString(),
            QStringLiteral("1 unreadable \u2014 click a row to reveal in folder."));
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(!state().skipped_dialog_visible());
}

TEST_F(FlowsWindow, AFloatedSelectionLandsInTheClipsWindow) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  const QString path = QString::fromStdString((pdfs() / "ohm.pdf").string());
  controller().bridge().open_library_entry(path);
  PaneView* pane = state().pane_view_main();
  WAIT_TRUE_WITHIN(pane->has_image(), 30000);
  controller().bridge().read_page_text(panes::Main, 0.1f, 0.05f, 0.7f, 0.3f, true);
  controller().bridge().float_selection(panes::Main, 40, 120, 300, 200);

  WAIT_TRUE_WITHIN(shown_clips_window() != nullptr, 30000);
  QQuickWindow* clips = shown_clips_window();
  EXPECT_TRUE(clips->flags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(clips->title(), QStringLiteral("VornPdf clips"));
  QQuickItem* cards = find_item(clips->contentItem(), QStringLiteral("clip_cards"));
  ASSERT_NE(cards, nullptr);
  WAIT_TRUE((cards->property("count").toInt()) == (1));
  WAIT_TRUE((clips->width()) == (300));
  WAIT_TRUE((clips->height()) == (200));

  // A second float goes below the first; the cards then move and resize through the bridge.
  controller().bridge().float_selection(panes::Main, 40, 120, 20, 10);
  WAIT_TRUE((cards->property("count").toInt()) == (2));
  WAIT_TRUE((clips->height()) == (200 + 66));
  // Never lower than 56: a 50 x 10 ask grows to 280 x 56.
  controller().bridge().resize_clip(1, 50, 10);
  WAIT_TRUE((clips->height()) == (200 + 56));

  // Dragging the second card's handle near the first card's edges: it snaps to them.
  QQuickItem* second = nullptr;
  QMetaObject::invokeMethod(cards, "itemAt", Q_RETURN_ARG(QQuickItem*, second), Q_ARG(int, 1));
  ASSERT_NE(second, nullptr);
  QQuickItem* handle = find_item(second, QStringLiteral("move_handle_area"));
  ASSERT_NE(handle, nullptr);
  const QPoint from = handle->mapToScene(QPointF(14, 14)).toPoint();
  QTest::mouseMove(clips, from);
  QTest::mousePress(clips, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 10; ++step)
    QTest::mouseMove(clips, from + QPoint(-15 * step, 2 * step));
  QTest::mouseRelease(clips, Qt::LeftButton, {}, from + QPoint(-150, 20));
  WAIT_TRUE(second->x() == 20 && second->y() == 200);
  WAIT_TRUE(clips->width() == 300 && clips->height() == 256);

  QTest::mouseMove(clips, QPoint(150, 100));
  QTest::qWait(300);
  clips->grabWindow().save(QString::fromStdString(
      (fs::path(VORN_BUILD_DIR) / "tests" / "screens" / "FlowsWindow.clips.png").string()));

  controller().bridge().remove_clip(1);
  controller().bridge().remove_clip(0);
  WAIT_TRUE(!clips->isVisible());
}

// Thirty floated clips stack far below the screen's edge: the window stays inside the screen's
// free area and its cards scroll.
TEST_F(FlowsWindow, ManyClipsStayOnTheScreenAndScroll) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  controller().bridge().open_library_entry(QString::fromStdString((pdfs() / "ohm.pdf").string()));
  WAIT_TRUE_WITHIN(state().pane_view_main()->has_image(), 30000);
  controller().bridge().read_page_text(panes::Main, 0.1f, 0.05f, 0.7f, 0.3f, true);
  controller().bridge().float_selection(panes::Main, 40, 120, 300, 200);
  WAIT_TRUE_WITHIN(shown_clips_window() != nullptr, 30000);
  QQuickWindow* clips = shown_clips_window();
  QQuickItem* cards = find_item(clips->contentItem(), QStringLiteral("clip_cards"));
  ASSERT_NE(cards, nullptr);
  // One float after the other, as a user floats them.
  for (int count = 1; count < 30; ++count) {
    WAIT_TRUE(cards->property("count").toInt() == count);
    controller().bridge().float_selection(panes::Main, 40, 120, 300, 200);
  }
  WAIT_TRUE(cards->property("count").toInt() == 30);
  WAIT_TRUE(clips->property("board_height").toInt() == 30 * 200);

  const QRect free = clips->screen()->availableGeometry();
  ASSERT_LT(free.height(), 30 * 200);
  WAIT_TRUE(free.contains(clips->geometry()));
  EXPECT_EQ(clips->height(), free.height());
  // The cards' width and the scroll bar's room beside them: the bar covers no card's edge, and
  // no bar runs across the foot.
  const int room = clips->property("scroll_bar_room").toInt();
  EXPECT_GT(room, 0);
  EXPECT_EQ(clips->width(), 300 + room);

  QQuickItem* scroller = find_item(clips->contentItem(), QStringLiteral("clip_scroller"));
  QQuickItem* bar = find_item(clips->contentItem(), QStringLiteral("clip_scroll_bar"));
  QQuickItem* across = find_item(clips->contentItem(), QStringLiteral("clip_scroll_bar_across"));
  ASSERT_NE(scroller, nullptr);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(across, nullptr);
  EXPECT_EQ(scroller->property("contentHeight").toInt(), 30 * 200);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(across->isVisible());
  EXPECT_EQ(scroller->width(), 300);
  EXPECT_GE(bar->mapToScene(QPointF(0, 0)).x(), 300);
  // Dragging the bar's handle down brings the lower cards into the window.
  clips->grabWindow();
  const QPoint grip = bar->mapToScene(QPointF(bar->width() / 2, 8)).toPoint();
  QTest::mouseMove(clips, grip);
  QTest::mousePress(clips, Qt::LeftButton, {}, grip);
  for (int step = 1; step <= 10; ++step) QTest::mouseMove(clips, grip + QPoint(0, 20 * step));
  QTest::mouseRelease(clips, Qt::LeftButton, {}, grip + QPoint(0, 200));
  // 200 px of the bar's track are 200 / height of the board.
  WAIT_TRUE(scroller->property("contentY").toDouble() > 0.9 * 200.0 * 30 * 200 / clips->height());

  for (int i = 29; i >= 0; --i) controller().bridge().remove_clip(i);
  WAIT_TRUE(!clips->isVisible());
}

// "Open this page" on a clip brings the main window back wherever it went: hidden to the tray
// or minimised.
TEST_F(FlowsWindow, OpeningAClipPageBringsTheMainWindowBack) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Second page"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  controller().bridge().open_library_entry(QString::fromStdString((pdfs() / "ohm.pdf").string()));
  PaneView* pane = state().pane_view_main();
  WAIT_TRUE_WITHIN(pane->has_image(), 30000);
  controller().bridge().read_page_text(panes::Main, 0.1f, 0.05f, 0.7f, 0.3f, true);
  controller().bridge().float_selection(panes::Main, 40, 120, 300, 200);
  WAIT_TRUE_WITHIN(shown_clips_window() != nullptr, 30000);
  const int clip_page = pane->page();

  for (const bool to_tray : {true, false}) {
    SCOPED_TRACE(to_tray ? "hidden to the tray" : "minimised");
    controller().bridge().step_pane_page(panes::Main, 1);
    WAIT_TRUE(pane->page() != clip_page);
    if (to_tray) {
      state().set_window_shown(false);
      window().hide();
      WAIT_TRUE(!window().isVisible());
    } else {
      window().showMinimized();
      WAIT_TRUE(window().windowStates() & Qt::WindowMinimized);
    }
    controller().bridge().open_clip_page(0);
    WAIT_TRUE(window().isVisible());
    EXPECT_TRUE(state().window_shown());
    EXPECT_FALSE(window().windowStates() & Qt::WindowMinimized);
    WAIT_EQ(pane->page(), clip_page);
  }
  controller().bridge().remove_clip(0);
}

}  // namespace
}  // namespace vorn::app
