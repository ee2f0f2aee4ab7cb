// The results column in the real program over a real index: a query with many hits fills the
// list (only the rows near the view are built), folds a group through the controller and opens a
// hit in the viewer; a query with no hit shows the no-match card, one with some words missing
// the weaker-match card. Every state leaves a screenshot in both themes under
// <build>/tests/screens/ for a look.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <string>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/search.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class ResultsWindow : public testing::WindowHarness {
 protected:
  // What the window does when the user types a query and presses Return.
  void search(const QString& text) {
    state().set_query_text(text);
    controller().bridge().edit_query(text);
    controller().bridge().trigger_search();
  }

  // The item named `name` once the window shows it (a card dropped within the same handler that
  // made it lingers unseen until it is deleted).
  QQuickItem* wait_for_item(const char* name) {
    QQuickItem* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
          found = item(name);
          return found && found->isVisible();
        },
        60'000);
    return found;
  }

  void screenshots(const std::string& name) {
    state().set_dark_theme_active(true);
    QTest::qWait(200);  // the 140 ms colour fades
    save_screenshot(name + ".dark");
    state().set_dark_theme_active(false);
    QTest::qWait(200);
    save_screenshot(name + ".light");
    state().set_dark_theme_active(true);
    QTest::qWait(200);
  }

  // The file rows the list has built, in any order.
  QList<QQuickItem*> built_rows(QQuickItem* list) {
    QList<QQuickItem*> rows;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* child : content->childItems()) {
      if (child->property("page_hit_count").isValid()) rows << child;
    }
    return rows;
  }
};

TEST_F(ResultsWindow, ManyHitsFillTheListAndOpenAPage) {
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) {
    write_text_pdf("motor " + std::to_string(i) + ".pdf",
                   {"Motor torque curve at rated speed " + std::to_string(i),
                    "Torque ripple and cogging", "Unrelated cooling notes"});
  }
  start();
  ASSERT_TRUE(wait_until_idle(kFiles));
  save_screenshot("idle");

  search(QStringLiteral("torque"));
  auto* rows = state().result_rows();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return rows->rowCount() == kFiles && !state().search_running(); }, 60'000));
  ASSERT_TRUE(state().has_results());
  QQuickItem* list = wait_for_item("results_list_view");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->property("count").toInt(), kFiles);

  // Only the rows in and near the view exist.
  WAIT_TRUE(!built_rows(list).isEmpty());
  const auto built = built_rows(list);
  EXPECT_LT(built.size(), 20);

  // The first row as the list built it: the folder line relative to the home folder, two pages.
  QQuickItem* first = nullptr;
  for (QQuickItem* row : built) {
    if (row->property("index").toInt() == 0) first = row;
  }
  ASSERT_NE(first, nullptr);
  const ResultRowData record = rows->rows().first();
  EXPECT_EQ(first->property("name").toString(), record.name);
  EXPECT_EQ(first->property("location").toString(), QStringLiteral("pdfs"));
  EXPECT_EQ(first->property("count_text").toString(), QStringLiteral("2 pages"));
  EXPECT_EQ(first->property("file_id").toLongLong(), record.file_id);
  screenshots("results");

  // A click on the first page hit opens it in the viewer, and the card marks itself current.
  auto* block = first->property("hits_block").value<QQuickItem*>();
  ASSERT_NE(block, nullptr);
  QVariant found;
  QMetaObject::invokeMethod(block, "card_at", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, 0));
  auto* card = found.value<QQuickItem*>();
  ASSERT_NE(card, nullptr);
  click_at(card, QPointF(200, 10));
  PaneView* pane = state().pane_view_main();
  WAIT_EQ_WITHIN(pane->file_id(), record.file_id, 30'000);
  EXPECT_EQ(pane->page(), card->property("page").toInt());
  WAIT_TRUE(card->property("current").toBool());
  save_screenshot("opened");

  // A right click opens the file menu at the pointer; Escape closes it.
  QQuickItem* header = first->findChild<QQuickItem*>(QStringLiteral("row_header"));
  ASSERT_NE(header, nullptr);
  click_at(header, QPointF(120, 30), Qt::RightButton);
  WAIT_TRUE(first->property("open_menu").value<QObject*>() != nullptr);
  QTest::qWait(300);  // the menu's entrance
  save_screenshot("row_menu");
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(first->property("open_menu").value<QObject*>() == nullptr);

  // Folding goes through the controller, which republishes just that row.
  click_at(header, QPointF(40, 20));
  WAIT_TRUE(rows->rows().first().collapsed);
  WAIT_EQ(first->height(), 54.0);

  // Scrolling to the end builds the last rows and drops the first.
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  WAIT_TRUE([&] {
    for (QQuickItem* row : built_rows(list)) {
      if (row->property("index").toInt() == kFiles - 1) return true;
    }
    return false;
  }());
  EXPECT_LT(built_rows(list).size(), 20);
}

// "Copy file path" from a result's menu copies the file's path; for a file whose name is not
// valid text the row can only show U+FFFD in its place, and that path names no file: the user is
// told, and the clipboard keeps what it held.
TEST_F(ResultsWindow, CopyFilePathOfANameThatIsNotTextTellsInsteadOfCopying) {
  write_text_pdf("plain notes.pdf", {"Zymurgy of lagers and ales"});
  write_text_pdf("caf\xe9 notes.pdf", {"Zymurgy of ciders and perries"});
  start();
  ASSERT_TRUE(wait_until_idle(2));
  search(QStringLiteral("zymurgy"));
  auto* rows = state().result_rows();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return rows->rowCount() == 2 && !state().search_running(); }, 60'000));
  QQuickItem* list = wait_for_item("results_list_view");
  ASSERT_NE(list, nullptr);
  WAIT_TRUE(built_rows(list).size() == 2);

  const auto copy_path_of = [&](QQuickItem* row) {
    QQuickItem* header = row->findChild<QQuickItem*>(QStringLiteral("row_header"));
    ASSERT_NE(header, nullptr);
    click_at(header, QPointF(120, 30), Qt::RightButton);
    WAIT_TRUE(row->property("open_menu").value<QObject*>() != nullptr);
    QTest::qWait(300);  // the menu's entrance
    QQuickItem* entry = nullptr;
    WAIT_TRUE((entry = shown_text(window().contentItem(), QStringLiteral("Copy file path"))) !=
              nullptr);
    click(entry);
    WAIT_TRUE(row->property("open_menu").value<QObject*>() == nullptr);
  };
  for (QQuickItem* row : built_rows(list)) {
    const QString name = row->property("name").toString();
    SCOPED_TRACE(name.toStdString());
    QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
    const int toasts = state().toast_serial();
    copy_path_of(row);
    if (name.contains(QChar(0xFFFD))) {
      WAIT_TRUE(state().toast_serial() != toasts);
      EXPECT_EQ(state().toast_text(), QStringLiteral("Could not copy the path: the file's name "
                                                     "holds characters that are not valid text"));
      EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("held before"));
    } else {
      WAIT_TRUE(QGuiApplication::clipboard()->text() != QStringLiteral("held before"));
      EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                (pdfs() / "plain notes.pdf").string());
    }
  }
}

// Switching search by meaning on or off searches again for the same query: the page the user
// opened stays when it is still a hit, rather than the top hit taking its place.
TEST_F(ResultsWindow, SwitchingMeaningKeepsTheOpenedHit) {
  write_text_pdf("alpha.pdf", {"Torque torque torque at rated speed", "Cooling notes"});
  write_text_pdf("beta.pdf", {"Cooling notes", "Torque ripple"});
  start();
  ASSERT_TRUE(wait_until_idle(2));
  SearchController* search_controller = find_search_controller(controller());
  ASSERT_NE(search_controller, nullptr);
  int applied = 0;
  search_controller->set_after_apply([&](std::uint64_t, bool done) { applied += done ? 1 : 0; });

  search(QStringLiteral("torque"));
  auto* rows = state().result_rows();
  WAIT_TRUE_WITHIN(rows->rowCount() == 2 && !state().search_running(), 60'000);
  PaneView* pane = state().pane_view_main();
  WAIT_TRUE_WITHIN(pane->file_id() != 0, 30'000);
  // The user opens the other file's hit.
  const ResultRowData other = rows->rows().at(1);
  ASSERT_NE(other.file_id, pane->file_id());
  ASSERT_FALSE(other.pages.isEmpty());
  controller().bridge().open_page_hit(other.file_id, other.pages.first().page);
  WAIT_EQ_WITHIN(pane->file_id(), other.file_id, 30'000);
  const int other_page = pane->page();

  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "meaning on" : "meaning off");
    const int before = applied;
    controller().bridge().set_semantic_enabled(on);
    WAIT_TRUE_WITHIN(applied > before && !state().search_running(), 60'000);
    EXPECT_EQ(pane->file_id(), other.file_id);
    EXPECT_EQ(pane->page(), other_page);
  }
  search_controller->set_after_apply({});
}

// The no-match card names the file filter only when the filter alone matches no PDF, and the
// refine panel's filters when they are what left every matching page out.
TEST_F(ResultsWindow, NoMatchHintNamesOnlyTheCauseThatHolds) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  const QString filter_hint = QStringLiteral(
      "No matching PDFs found for that file or author filter. Check the spelling or remove the "
      "filter pill.");
  struct Case {
    const char* query;
    int pages_choice;  // the refine panel's Pages: 0 Any, 3 "100+"
    QString hint;
  };
  const Case cases[] = {
      {"file:ohm zqxvwk", 0,
       QStringLiteral("Try fewer or different words, or include file names.")},
      {"file:nosuch ohm", 0, filter_hint},
      {"file:nosuch ohm", 3, filter_hint},
      {"FILE:ohm voltage", 3,
       QStringLiteral("The refine panel's Pages filter leaves out every matching page. Widen it "
                      "or press Clear filters.")},
      {"voltage", 3,
       QStringLiteral("The refine panel's Pages filter leaves out every matching page. Widen it "
                      "or press Clear filters.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " pages " + std::to_string(c.pages_choice));
    state().set_refine_pages_choice(c.pages_choice);
    controller().bridge().apply_refine_filters();
    search(QString::fromUtf8(c.query));
    QQuickItem* card = wait_for_item("no_match_card");
    ASSERT_NE(card, nullptr);
    auto* body = card->findChild<QQuickItem*>(QStringLiteral("state_body"));
    ASSERT_NE(body, nullptr);
    WAIT_EQ(body->property("text").toString(), c.hint);
    if (c.pages_choice != 0) screenshots("no_match_refine");
  }
  state().set_refine_pages_choice(0);
  controller().bridge().apply_refine_filters();
}

TEST_F(ResultsWindow, QueryWithoutHitsShowsTheNoMatchCard) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  WAIT_TRUE(item("search_tools_card") != nullptr);
  screenshots("search_tools");

  search(QStringLiteral("zzyzx"));
  QQuickItem* card = wait_for_item("no_match_card");
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(state().has_results());
  auto* title = card->findChild<QQuickItem*>(QStringLiteral("state_title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->property("text").toString(), QString::fromUtf8("No pages match “zzyzx”"));
  auto* body = card->findChild<QQuickItem*>(QStringLiteral("state_body"));
  EXPECT_EQ(body->property("text").toString(), state().no_results_hint());
  // File names are not searched by default: the card offers to include them.
  auto* include = card->findChild<QQuickItem*>(QStringLiteral("include_file_names_button"));
  ASSERT_NE(include, nullptr);
  EXPECT_TRUE(include->isVisible());
  screenshots("no_match");

  // Pages that hold only some of the words: the weaker-match card.
  search(QStringLiteral("ohm zzyzx"));
  QQuickItem* weaker = wait_for_item("weaker_match_card");
  ASSERT_NE(weaker, nullptr);
  EXPECT_FALSE(state().has_results());
  EXPECT_EQ(state().hidden_weak_match_count(), 1);
  auto* weaker_body = weaker->findChild<QQuickItem*>(QStringLiteral("state_body"));
  EXPECT_EQ(weaker_body->property("text").toString(), QStringLiteral("Not found anywhere: zzyzx."));
  screenshots("weaker_card");

  // "Show 1 weaker match" runs the search again with them: the list replaces the pane.
  auto* show = weaker->findChild<QQuickItem*>(QStringLiteral("show_weaker_button"));
  ASSERT_NE(show, nullptr);
  click_at(show, QPointF(10, 10));
  WAIT_TRUE_WITHIN(state().has_results(), 30'000);
  WAIT_TRUE(item("results_list_view") != nullptr);
  screenshots("weaker_shown");

  // Cleared, the pane lists the remembered search to run again.
  controller().bridge().remember_recent_search();
  state().set_query_text(QString());
  controller().bridge().clear_search();
  QQuickItem* tools = wait_for_item("search_tools_card");
  ASSERT_NE(tools, nullptr);
  WAIT_TRUE(tools->findChild<QQuickItem*>(QStringLiteral("recent_searches")) != nullptr);
  screenshots("recent");
}

TEST_F(ResultsWindow, FirstRunCardWithoutFolders) {
  settings().roots.clear();
  start();
  WAIT_TRUE(item("first_run_card") != nullptr);
  screenshots("first_run");
}

}  // namespace
}  // namespace vorn::app
