// Changes on disk while the real window runs, as the folder watcher reports them: the progress
// details and the result rows follow what is in the folders now.
#include <gtest/gtest.h>

#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controller/qt/list_models.h"
#include "app/controller/search.h"
#include "core/db/connection.h"
#include "core/engine/engine.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

class WatchedChanges : public testing::WindowHarness {
 protected:
  QString count_text(const char* row) {
    QQuickItem* found = item(row);
    return found ? found->property("count_text").toString() : QString();
  }

  // Opens the index details (kept open by hand, so they never close by themselves).
  void open_details() {
    QQuickItem* dock = item("dock_row");
    ASSERT_TRUE(dock && qmlContext(dock));
    QQmlExpression expression(qmlContext(dock), dock, QStringLiteral("DockStatus"));
    QObject* status = expression.evaluate().value<QObject*>();
    ASSERT_NE(status, nullptr);
    status->setProperty("progress_details_auto_latch", true);
    status->setProperty("progress_details_open", true);
    WAIT_TRUE(item("stage_find") != nullptr);
  }

  QStringList result_locations() {
    QStringList out;
    ResultRowModel* rows = state().result_rows();
    for (int i = 0; i < rows->count(); ++i) out << rows->get(i).value("location").toString();
    return out;
  }
};

// PDFs the watcher brings or sees go change the count of PDFs found, not only a full walk: the
// details never say "5 found" beside more PDFs read. (A scanned page waits with OCR off, so the
// details stay on offer while the index is otherwise done.)
TEST_F(WatchedChanges, TheFoundCountFollowsTheWatcher) {
  for (int i = 0; i < 3; ++i) write_text_pdf("top" + std::to_string(i) + ".pdf", {"Ohm law"});
  write_scanned_pdf("scan.pdf");
  settings().ocr_enabled = false;
  settings().ocr_notice_dismissed = true;
  start();
  const auto settled = [&](int files) {
    return QTest::qWaitFor(
        [&] {
          return state().indexed_file_count() == files && !state().folder_scan_running() &&
                 !state().pdf_reading_running();
        },
        120'000);
  };
  ASSERT_TRUE(settled(4));
  open_details();
  WAIT_EQ(count_text("stage_find").toStdString(), "4 found");

  // A new folder of five, and two more beside the first ones.
  for (int i = 0; i < 5; ++i) write_text_pdf("added/a" + std::to_string(i) + ".pdf", {"Coil"});
  for (int i = 0; i < 2; ++i) write_text_pdf("more" + std::to_string(i) + ".pdf", {"Ampere"});
  ASSERT_TRUE(settled(11));
  WAIT_EQ(count_text("stage_find").toStdString(), "11 found");
  save_screenshot("added");

  fs::remove_all(pdfs() / "added");
  fs::remove(pdfs() / "top0.pdf");
  ASSERT_TRUE(settled(5));
  WAIT_EQ(count_text("stage_find").toStdString(), "5 found");
  // A moved PDF is the same PDF: its row takes the new place and keeps its id.
  auto index = db::open_read_only_index_db(controller().engine()->index_path());
  ASSERT_TRUE(index);
  const auto row_at = [&](const fs::path& path) {
    return index->query_int64("SELECT id FROM files WHERE display_path = ?1", path.string())
        .value_or(-1);
  };
  const std::int64_t row = row_at(pdfs() / "more0.pdf");
  ASSERT_GT(row, 0);
  fs::create_directories(pdfs() / "sub");
  fs::rename(pdfs() / "more0.pdf", pdfs() / "sub" / "more0.pdf");
  WAIT_EQ(row_at(pdfs() / "sub" / "more0.pdf"), row);
  ASSERT_TRUE(settled(5));
  EXPECT_EQ(count_text("stage_find").toStdString(), "5 found");
}

// A folder removed and another moved: the result rows stop naming them as soon as the watcher
// has applied the change.
TEST_F(WatchedChanges, ResultRowsFollowARemovedAndAMovedFolder) {
  // Each PDF of its own size, so the moved ones are known as moved (size and time).
  for (int i = 0; i < 40; ++i) {
    write_text_pdf("gone/g" + std::to_string(i) + ".pdf",
                   {"Ohm law " + std::string(i, 'g'), "Second page"});
    write_text_pdf("old/o" + std::to_string(i) + ".pdf", {"Ohm law " + std::string(i, 'o')});
  }
  write_text_pdf("kept.pdf", {"Ohm law kept"});
  settings().max_results = 200;
  start();
  ASSERT_TRUE(wait_until_idle(81));
  emit controller().bridge().set_search_field_text(QStringLiteral("ohm"), 3, 3, true);
  WAIT_EQ(state().result_rows()->count(), 81);

  const auto names = [&](const QString& folder) {
    for (const QString& location : result_locations()) {
      if (location.endsWith(folder)) return true;
    }
    return false;
  };
  ASSERT_TRUE(names(QStringLiteral("gone")));
  const auto changed = std::chrono::steady_clock::now();
  fs::remove_all(pdfs() / "gone");
  fs::rename(pdfs() / "old", pdfs() / "renamed");
  // The moved folder's rows move in one write: the first refresh that names the new folder
  // names all of it (a refresh in the middle of the move would leave out the rows not yet
  // moved, as missing on disk).
  WAIT_TRUE(!names(QStringLiteral("gone")) && !names(QStringLiteral("old")) &&
            names(QStringLiteral("renamed")));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - changed);
  std::cerr << "rows followed after " << took.count() << " ms\n";
  EXPECT_EQ(state().result_rows()->count(), 41);
}

// A listed PDF removed from disk leaves the rows with the next refresh, as it leaves the viewer,
// whether or not the index has forgotten it yet. Here the index never does: indexing is stopped.
TEST_F(WatchedChanges, APdfRemovedFromDiskLeavesTheRowsAtOnce) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("kept.pdf", {"Ohm law kept"});
  start();
  ASSERT_TRUE(wait_until_idle(2));
  emit controller().bridge().set_search_field_text(QStringLiteral("ohm"), 3, 3, true);
  WAIT_EQ(state().result_rows()->count(), 2);
  controller().engine()->stop_indexing();
  fs::remove(pdfs() / "ohm.pdf");
  SearchController* search = find_search_controller(controller());
  ASSERT_NE(search, nullptr);
  search->refresh_quietly();
  WAIT_EQ(state().result_rows()->count(), 1);
  EXPECT_EQ(state().result_rows()->get(0).value("name").toString(), QStringLiteral("kept.pdf"));
}

// A PDF deleted from a folder that it leaves empty keeps its row (an empty folder may be an
// unplugged drive's), yet the window follows the disk: the pane showing it closes with word of
// it, and the results no longer list it.
TEST_F(WatchedChanges, APdfDeletedFromTheFolderItLeavesEmptyLeavesThePaneAndTheResults) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  emit controller().bridge().set_search_field_text(QStringLiteral("ohm"), 3, 3, true);
  WAIT_EQ(state().result_rows()->count(), 1);
  const fs::path pdf = pdfs() / "ohm.pdf";
  controller().bridge().open_library_entry(QString::fromStdString(pdf.string()));
  WAIT_TRUE_WITHIN(state().pane_view_main()->has_image(), 30000);
  std::vector<std::string> toasts;
  QObject::connect(&state(), &WindowState::toast_serial_changed, &window(),
                   [&] { toasts.push_back(state().toast_text().toStdString()); });

  fs::remove(pdf);
  WAIT_TRUE(!state().pane_view_main()->has_image());
  WAIT_EQ(state().result_rows()->count(), 0);
  EXPECT_EQ(toasts, std::vector<std::string>{"This PDF was moved or deleted: ohm.pdf"});
  EXPECT_EQ(state().indexed_file_count(), 1);  // the row stays
}

}  // namespace
}  // namespace vorn::app
