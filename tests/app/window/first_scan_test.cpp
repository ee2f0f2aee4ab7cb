// The window's status properties follow a real first scan: the real engine, indexer and worker
// processes index a folder of PDFs the test wrote, from scanning through reading and OCR to idle.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class FirstScan : public testing::WindowHarness {};

TEST_F(FirstScan, StatusPropertiesFollowTheScanToIdle) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Second page"});
  write_text_pdf("cap.pdf", {"Capacitor charge curve"});
  write_scanned_pdf("scan.pdf");

  // Every phase the window showed, in order.
  bool saw_scanning = false, saw_reading = false, saw_ocr_waiting = false;
  int max_reading_total = 0;
  start([&] {
    QObject::connect(&state(), &WindowState::folder_scan_running_changed, &state(),
                     [&] { saw_scanning |= state().folder_scan_running(); });
    QObject::connect(&state(), &WindowState::pdf_reading_running_changed, &state(),
                     [&] { saw_reading |= state().pdf_reading_running(); });
    QObject::connect(&state(), &WindowState::pdf_reading_total_changed, &state(), [&] {
      max_reading_total = std::max(max_reading_total, state().pdf_reading_total());
    });
    QObject::connect(&state(), &WindowState::ocr_waiting_pages_changed, &state(),
                     [&] { saw_ocr_waiting |= state().ocr_waiting_pages() > 0; });
  });

  ASSERT_TRUE(wait_until_idle(3, 20000))
      << "indexed " << state().indexed_file_count() << ", waiting " << state().ocr_waiting_pages()
      << " reading " << state().pdf_reading_running() << " " << state().pdf_reading_done() << "/"
      << state().pdf_reading_total() << " scanning " << state().folder_scan_running()
      << " unreadable " << state().unreadable_file_count() << " pages "
      << state().indexed_page_count();
  EXPECT_TRUE(saw_scanning);
  EXPECT_TRUE(saw_reading);
  EXPECT_EQ(max_reading_total, 3);
  EXPECT_EQ(state().pdf_reading_done(), 3);
  // "With text" and "scanned" count files.
  EXPECT_EQ(state().text_file_count(), 2);
  EXPECT_EQ(state().scanned_file_count(), 1);
  EXPECT_EQ(state().indexed_page_count(), 4);
  EXPECT_GE(state().ocr_done_pages(), 1);
  EXPECT_EQ(state().scanned_page_total(), state().ocr_done_pages());
  EXPECT_EQ(state().index_problem_text(), "");
  (void)saw_ocr_waiting;  // OCR of one page may finish between two publishes
  save_screenshot("idle");
}

TEST_F(FirstScan, ASearchOnDisplayFillsInAsFilesFinishIndexing) {
  write_text_pdf("ohm.pdf", {"Zirconium resistor notes"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  const QString query = QStringLiteral("zirconium");
  state().set_query_text(query);
  controller().bridge().edit_query(query);
  controller().bridge().trigger_search();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return state().result_rows()->count() == 1 && !state().search_running(); }, 60'000));

  // A file that lands after the search was made joins its results without a new search.
  write_text_pdf("cap.pdf", {"Zirconium capacitor notes"});
  controller().bridge().rescan_now();
  EXPECT_TRUE(QTest::qWaitFor([&] { return state().result_rows()->count() == 2; }, 60'000));
  EXPECT_EQ(state().query_text(), query);
}

TEST_F(FirstScan, RealWindowStartsWithTheStartUpState) {
  start();
  QObject* root = &window();
  EXPECT_EQ(root->property("width").toInt(), 1240);
  EXPECT_EQ(root->property("height").toInt(), 800);
  EXPECT_TRUE(state().window_shown());
  EXPECT_FALSE(state().onboarding_visible());
  EXPECT_EQ(state().indexed_folders(), QStringList{QString::fromStdString(pdfs().string())});
  EXPECT_EQ(state().app_version_text(), VORN_APP_VERSION);
  EXPECT_TRUE(state().lookup_command_text().endsWith("\" --query-clipboard"));
  ASSERT_TRUE(wait_until_idle(0));
}

}  // namespace
}  // namespace vorn::app
