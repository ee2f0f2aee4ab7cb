#include "app/controller/delete_index.h"

#include <string>

#include "app/controller/context.h"
#include "app/controller/qt/list_models.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/query_chips.h"
#include "app/controller/settings_window.h"
#include "app/controller/viewer_access.h"
#include "core/engine/engine.h"

namespace vorn::app {

void reset_index_properties(WindowState& s) {
  s.set_indexed_file_count(0);
  s.set_text_file_count(0);
  s.set_scanned_file_count(0);
  s.set_scanned_page_total(0);
  s.set_ocr_done_pages(0);
  s.set_ocr_waiting_pages(0);
  s.set_embedding_incomplete(false);
  s.set_embedded_page_count(0);
  s.set_indexed_page_count(0);
  s.set_layout_pending_pages(0);
  s.set_pdf_reading_running(false);
  s.set_pdf_reading_done(0);
  s.set_pdf_reading_total(0);
  s.set_folder_scan_running(false);
  s.set_index_upgrade_running(false);
  s.set_scan_folders_searched(0);
  s.set_scan_pdfs_found(0);
  s.set_index_activity_text(QString());
  s.set_index_activity_count(0);
  s.set_unreadable_file_count(0);
  s.set_encrypted_file_count(0);
  s.set_index_problem_text(QString());
  s.skipped_files()->set_rows({});
  s.set_skipped_dialog_visible(false);
  s.set_hidden_weak_match_count(0);
  s.set_missing_words_text(QString());
  s.set_index_summary_text(QString::fromStdString(format_pdf_count(0, 0, 0)));
}

namespace {

// Results, query, scope, both panes and compare go; the pins stay.
void reset_search_and_viewer(Controller& c) {
  c.bridge().clear_search();
  if (ViewerAccess* viewer = c.viewer()) viewer->reset_viewer();
}

}  // namespace

void delete_index(Controller& c) {
  reset_search_and_viewer(c);
  engine::Engine& engine = *c.engine();
  c.run_blocking([&c, &engine] {
    auto cleared = engine.clear_index();
    c.ui_post([&c, cleared] {
      if (!cleared) {
        c.show_toast(
            QString::fromStdString(std::string(kIndexClearFailedToast) + cleared.error().message));
        return;
      }
      reset_search_and_viewer(c);
      // The pins' file ids belonged to the old index: they are looked up again, and a pin whose
      // file is not back yet is kept as stale.
      if (ViewerAccess* viewer = c.viewer()) viewer->recheck_pins();
      reset_index_properties(c.state());
      c.refresh_status();  // the counts grow again as the rebuild goes
      c.show_toast(QString::fromUtf8(kIndexClearedToast.data(),
                                     static_cast<qsizetype>(kIndexClearedToast.size())));
    });
  });
}

}  // namespace vorn::app
