// The viewer's window callbacks reach the viewer through the bridge (no engine attached here:
// the page calls fail, everything that needs no page works).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "app/controller/context.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/viewer/viewer.h"

namespace vorn::app {
namespace {

TEST(ViewCallbacks, ParsersHitTestAndEmptyPanes) {
  Controller c;
  install_callbacks(c);
  WindowBridge& bridge = c.bridge();
  EXPECT_FLOAT_EQ(bridge.parse_zoom_percent(QStringLiteral(" 150 % ")), 1.5f);
  EXPECT_FLOAT_EQ(bridge.parse_zoom_percent(QStringLiteral("inf")), -1.0f);
  EXPECT_EQ(bridge.parse_page_number(QStringLiteral("25"), 10), 10);
  EXPECT_EQ(bridge.parse_page_number(QStringLiteral("+"), 10), -1);
  EXPECT_FALSE(bridge.is_point_over_text(panes::Main, 0.5f, 0.5f));

  // Nothing open: the pane handlers do nothing, compare stays closed.
  bridge.pin_pane_page(panes::Main);
  bridge.step_pane_page(panes::Compare, 1);
  bridge.show_compare_pane(true);
  EXPECT_FALSE(c.state().compare_open());
  EXPECT_EQ(c.state().pin_rows()->rows().size(), 0);
  bridge.copy_selection(panes::Main, QStringLiteral("text"));
  EXPECT_EQ(c.state().toast_text(), QStringLiteral("Nothing to copy here"));
  bridge.float_selection(panes::Main, 1, 2, 3, 4);
  EXPECT_EQ(c.state().toast_text(), QStringLiteral("Nothing to float here"));
}

TEST(ViewCallbacks, FavouritesHistoryAndClipboard) {
  Controller c;
  install_callbacks(c);
  WindowBridge& bridge = c.bridge();
  const int serial = c.state().toast_serial();
  bridge.clear_history();  // empty: no toast
  EXPECT_EQ(c.state().toast_serial(), serial);
  bridge.toggle_favourite(QStringLiteral("/docs/a.pdf"));
  ASSERT_EQ(c.state().favourite_rows()->rows().size(), 1);
  EXPECT_EQ(c.state().favourite_rows()->rows()[0].name, QStringLiteral("a.pdf"));
  EXPECT_TRUE(c.state().favourite_rows()->rows()[0].favourite);
  bridge.toggle_favourite(QStringLiteral("/docs/a.pdf"));
  EXPECT_EQ(c.state().favourite_rows()->rows().size(), 0);

  bridge.copy_text(QStringLiteral("/docs/a b.pdf"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/docs/a b.pdf"));

  // A library entry that no index knows: the toast, nothing opened.
  bridge.open_library_entry(QStringLiteral("/docs/gone.pdf"));
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return c.state().toast_text() == QStringLiteral("That PDF is no longer in the index");
  }));
  EXPECT_FALSE(controller_viewer(c).pane_request(0));
}

}  // namespace
}  // namespace vorn::app
