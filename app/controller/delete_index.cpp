#include "app/controller/delete_index.h"

#include <mutex>
#include <string>

#include "app/controller/context.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/query_chips.h"
#include "app/controller/settings_window.h"
#include "core/db/upkeep.h"
#include "core/engine/engine.h"
#include "core/indexer/handle.h"

namespace vorn::app {

Result<void> clear_index(engine::Engine& engine) {
  indexer::IndexerHandle& handle = engine.indexer();
  {
    // The indexer's own writes wait while the index is emptied.
    std::lock_guard writer(handle.db->mutex);
    if (auto cleared = db::clear_index_db(handle.db->conn); !cleared) {
      return make_error(cleared.error().message);
    }
    std::lock_guard model(handle.embedding_model_mutex);
    handle.embedding_model = indexer::kNoEmbeddingModel;
  }
  // Every file is new to the indexer again: the index is rebuilt from the watched folders.
  engine.request_rescan();
  return {};
}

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

// Results, query, scope and both panes go; the pins stay.
void reset_search_and_viewer(Controller& c) {
  WindowBridge& b = c.bridge();
  b.clear_search();
  b.close_pane(PaneIndex::Compare);
  b.close_pane(PaneIndex::Main);
}

}  // namespace

void delete_index(Controller& c) {
  reset_search_and_viewer(c);
  engine::Engine& engine = *c.engine();
  c.run_blocking([&c, &engine] {
    auto cleared = clear_index(engine);
    c.ui_post([&c, cleared] {
      if (!cleared) {
        c.show_toast(
            QString::fromStdString(std::string(kIndexClearFailedToast) + cleared.error().message));
        return;
      }
      reset_search_and_viewer(c);
      reset_index_properties(c.state());
      c.refresh_status();  // the counts grow again as the rebuild goes
      c.show_toast(QString::fromUtf8(kIndexClearedToast.data(),
                                     static_cast<qsizetype>(kIndexClearedToast.size())));
    });
  });
}

}  // namespace vorn::app
