// The search callbacks through the window bridge, as QML calls them: the handlers reach the real
// index and fill the window state's models and properties on the GUI thread.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/controller/context.h"
#include "app/controller/qt/list_models.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/search.h"
#include "tests/app/controller/search_fixture.h"

namespace vorn::app {
namespace {

class SearchCallbacksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { index_ = new testing::SearchIndex(); }
  static void TearDownTestSuite() {
    delete index_;
    index_ = nullptr;
  }
  void SetUp() override {
    controller_ = std::make_unique<Controller>();
    install_callbacks(*controller_);
    config_dir_ = index_->dir() / ("config-callbacks-" + std::to_string(++serial_));
    attach_search_engine(*controller_, index_->engine(), config_dir_);
  }
  void TearDown() override { controller_.reset(); }

  WindowState& state() { return controller_->state(); }
  WindowBridge& bridge() { return controller_->bridge(); }

  // What the search field does: the text lands in query_text, then the delayed run.
  void type_and_run(const QString& text) {
    state().set_query_text(text);
    bridge().edit_query(text);
    bridge().trigger_search();
  }
  bool wait_for_results(int files) {
    return QTest::qWaitFor(
        [&] { return state().result_rows()->count() == files && !state().search_running(); },
        60'000);
  }

  static testing::SearchIndex* index_;
  static int serial_;
  std::unique_ptr<Controller> controller_;
  std::filesystem::path config_dir_;
};

testing::SearchIndex* SearchCallbacksTest::index_ = nullptr;
int SearchCallbacksTest::serial_ = 0;

TEST_F(SearchCallbacksTest, ARealSearchFillsTheResultsModelAndItsTexts) {
  type_and_run(QStringLiteral("photonic"));
  ASSERT_TRUE(wait_for_results(3));
  EXPECT_TRUE(state().has_results());
  EXPECT_EQ(state().results_header_text(), QStringLiteral("5 matches in 3 PDFs"));
  EXPECT_TRUE(state().results_header_note().endsWith(QStringLiteral(" ms")));
  const auto& rows = state().result_rows()->rows();
  const auto photonics = std::find_if(rows.begin(), rows.end(), [](const ResultRowData& r) {
    return r.name == QStringLiteral("photonics.pdf");
  });
  ASSERT_NE(photonics, rows.end());
  EXPECT_EQ(photonics->pages.size(), 3);
  EXPECT_GT(photonics->file_id, 0);
  EXPECT_TRUE(photonics->pages.front().snippet_dark.contains(QStringLiteral("<b><font")));
  // The child model of a row reaches QML through the `pages` role.
  const QVariantMap row = state().result_rows()->get(0);
  EXPECT_TRUE(row.value(QStringLiteral("pages")).value<QObject*>() != nullptr);
  EXPECT_FALSE(state().query_blank());
}

TEST_F(SearchCallbacksTest, ScopeCallbacksWriteTheScopePropertiesWithWholeFileIds) {
  const int serial = state().toast_serial();
  bridge().search_in_open_pdf();  // no PDF open yet
  EXPECT_EQ(state().toast_text(), QStringLiteral("Open a PDF first, then search inside it"));
  EXPECT_EQ(state().toast_serial(), serial + 1);

  type_and_run(QStringLiteral("valve"));
  ASSERT_TRUE(wait_for_results(1));
  const qint64 id = state().result_rows()->rows().front().file_id;
  // The new query opened its top hit in the active pane.
  EXPECT_EQ(state().pane_view_main()->read().file_id, id);
  EXPECT_EQ(state().pane_view_main()->read().page,
            state().result_rows()->rows().front().pages.front().page);

  bridge().search_in_result_folder(id);
  EXPECT_EQ(state().scope_kind(), 2);
  EXPECT_EQ(state().scope_id(), -1);
  EXPECT_EQ(state().scope_name(), QStringLiteral("sub"));
  bridge().search_in_result_pdf(id);
  EXPECT_EQ(state().scope_kind(), 1);
  EXPECT_EQ(state().scope_id(), id);
  EXPECT_EQ(state().scope_name(), QStringLiteral("valves.pdf"));
  EXPECT_TRUE(state().scope_path().endsWith(QStringLiteral("/sub/valves.pdf")));
  bridge().search_everywhere();
  EXPECT_EQ(state().scope_kind(), 0);
  EXPECT_EQ(state().scope_path(), QString());
  bridge().search_in_open_pdf();
  EXPECT_EQ(state().scope_kind(), 1);
  EXPECT_EQ(state().scope_name(), QStringLiteral("valves.pdf"));
}

TEST_F(SearchCallbacksTest, HistoryHoldsOnlyThePdfsTheUserOpened) {
  type_and_run(QStringLiteral("valve"));
  ASSERT_TRUE(wait_for_results(1));
  // Two PDFs hold "resistor": the rows of this query, not the one row left of the last.
  type_and_run(QStringLiteral("resistor"));
  ASSERT_TRUE(wait_for_results(2));
  // Both outcomes showed their top hit in the preview; neither PDF was chosen by the user.
  EXPECT_GT(state().pane_view_main()->read().file_id, 0);
  EXPECT_EQ(state().history_rows()->count(), 0);

  const ResultRowData row = state().result_rows()->rows().front();
  bridge().open_page_hit(row.file_id, row.pages.front().page);
  ASSERT_EQ(state().history_rows()->count(), 1);
  EXPECT_EQ(state().history_rows()->rows().front().name, row.name);
}

TEST_F(SearchCallbacksTest, QueryEditsReachTheFieldInUtf16Units) {
  QSignalSpy edits(&bridge(), &WindowBridge::set_search_field_text);
  state().set_query_text(QStringLiteral("µF -kΩ 😀"));
  bridge().edit_query(state().query_text());
  EXPECT_EQ(state().query_chips()->count(), 1);
  EXPECT_EQ(state().query_chips()->rows().front().label, QStringLiteral("Without"));
  bridge().remove_query_chip(0);
  ASSERT_EQ(edits.count(), 1);
  const auto args = edits.takeFirst();
  EXPECT_EQ(args.at(0).toString(), QStringLiteral("µF 😀"));
  EXPECT_EQ(args.at(1).toInt(), QStringLiteral("µF 😀").size());
  EXPECT_TRUE(args.at(3).toBool());

  state().set_query_text(QStringLiteral("kΩ"));
  bridge().insert_query_example(QStringLiteral("range"));
  ASSERT_EQ(edits.count(), 1);
  const auto range = edits.takeFirst();
  EXPECT_EQ(range.at(0).toString(), QStringLiteral("kΩ 3.3..5V"));
  EXPECT_EQ(range.at(1).toInt(), 3);
  EXPECT_EQ(range.at(2).toInt(), 10);

  bridge().apply_value_filter(QStringLiteral("3"), QString(), QStringLiteral("parsec"));
  EXPECT_TRUE(state().value_filter_message().startsWith(QStringLiteral("Unknown unit")));
}

TEST_F(SearchCallbacksTest, OptionsAreMirroredAndHistoryIsShown) {
  bridge().set_case_sensitive(true);
  bridge().set_max_results(0);
  bridge().set_search_profile(1);
  EXPECT_TRUE(state().case_sensitive_mirror());
  EXPECT_EQ(state().max_results_mirror(), 1);
  EXPECT_EQ(state().search_profile_choice(), 1);
  state().set_query_text(QStringLiteral("  resistor "));
  bridge().submit_query(1);
  EXPECT_EQ(state().recent_searches(), QStringList{QStringLiteral("resistor")});
  EXPECT_EQ(state().current_tab(), 0);
}

}  // namespace
}  // namespace vorn::app
