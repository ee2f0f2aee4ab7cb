// With the theme set to follow the system, the window turns dark or light as the desktop's
// palette changes (no desktop portal answers in the test); a chosen theme ignores the palette.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPalette>

#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class SystemThemeWindow : public testing::WindowHarness {
 protected:
  void TearDown() override {
    QGuiApplication::setPalette(QPalette());
    WindowHarness::TearDown();
  }
  static QPalette palette(bool dark) {
    QPalette p;
    p.setColor(QPalette::Window, dark ? QColor(20, 20, 20) : QColor(245, 245, 245));
    p.setColor(QPalette::WindowText, dark ? QColor(235, 235, 235) : QColor(10, 10, 10));
    return p;
  }
};

TEST_F(SystemThemeWindow, FollowsThePaletteOnlyWhileTheThemeIsSystem) {
  // A desktop portal's answer would take precedence over the palette.
  if (QDBusConnection::sessionBus().isConnected() &&
      QDBusConnection::sessionBus().interface()->isServiceRegistered(
          QStringLiteral("org.freedesktop.portal.Desktop"))) {
    GTEST_SKIP() << "a desktop portal answers on this machine";
  }
  QGuiApplication::setPalette(palette(false));
  settings().theme = config::ThemeMode::System;
  start();
  EXPECT_FALSE(state().dark_theme_active());

  QGuiApplication::setPalette(palette(true));
  EXPECT_TRUE(QTest::qWaitFor([&] { return state().dark_theme_active(); }, 10'000));
  QGuiApplication::setPalette(palette(false));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state().dark_theme_active(); }, 10'000));

  controller().bridge().set_theme(1);  // Light
  QGuiApplication::setPalette(palette(true));
  QCoreApplication::processEvents();
  EXPECT_FALSE(state().dark_theme_active());
  controller().bridge().set_theme(0);  // back to System: the palette's dark now
  EXPECT_TRUE(state().dark_theme_active());
}

}  // namespace
}  // namespace vorn::app
