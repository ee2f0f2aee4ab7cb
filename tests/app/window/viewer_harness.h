#pragma once
// The window harness with the main viewer pane at hand: its view state, its item, and a page of a
// search result opened in it.
#include <QQuickItem>
#include <QString>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_view_gen.h"
#include "tests/support/window_harness.h"

namespace vorn::testing {

class ViewerHarness : public WindowHarness {
 protected:
  app::PaneView& view() { return *state().pane_view_main(); }
  app::WindowBridge& bridge() { return controller().bridge(); }
  QQuickItem* pane(const char* name = "main_pane") {
    return window().findChild<QQuickItem*>(QString::fromLatin1(name));
  }

  // Opens page `page` of the first result of the search for `query` in the main pane.
  void open_hit(const char* query, int page) {
    bridge().edit_query(QString::fromUtf8(query));
    bridge().trigger_search();
    WAIT_TRUE(state().has_results() && state().result_rows()->count() > 0);
    const qint64 file_id = state().result_rows()->rows().front().file_id;
    bridge().open_page_hit(file_id, page);
    WAIT_TRUE(view().has_image() && view().page() == page);
    // The pane takes a new frame in a later turn of the event loop (the current match starts
    // over then); the sparkle over the first match starts with it and ends after it.
    WAIT_TRUE(!pane()->property("sparkle_running").toBool());
  }
};

}  // namespace vorn::testing
