// Every program started outside the window (the PDF viewer, the file manager, the browser) is
// checked the same way: a launcher that ends with an error is a failure the user is told of.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <string>

#include "app/controller/context.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "support/temp_home.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

// A PATH of one folder holding an xdg-open that runs `body`; nothing else (no file manager
// service, no viewer, no browser) is found there.
fs::path fake_launcher(testing::TempHome& home, const std::string& body) {
  const fs::path bin = home.path() / "bin";
  fs::create_directories(bin);
  testing::write_file(bin / "xdg-open", "#!/bin/sh\n" + body + "\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  home.env().set("PATH", bin.string());
  home.env().set("BROWSER", std::nullopt);
  return bin;
}

bool toast_becomes(Controller& c, const QString& text) {
  return QTest::qWaitFor([&] { return c.state().toast_text() == text; }, 20'000);
}

TEST(OutsideLaunches, ALauncherThatEndsWithAnErrorShowsTheToastOfEachLaunch) {
  testing::TempHome home;
  fake_launcher(home,
                "echo \"xdg-open: no method available for opening '$1'\" >&2\n"
                "echo 'x-www-browser: not found' >&2\nexit 3");
  Controller c;
  install_callbacks(c);
  WindowBridge& bridge = c.bridge();

  bridge.open_file_externally(QStringLiteral("/docs/manual.pdf"));
  EXPECT_TRUE(
      toast_becomes(c, QStringLiteral("Could not open PDF: no program is set up to open it")))
      << c.state().toast_text().toStdString();
  EXPECT_EQ(c.state().history_rows()->count(), 0);  // not opened: not recent

  bridge.show_file_in_folder(QStringLiteral("/docs/manual.pdf"));
  EXPECT_TRUE(
      toast_becomes(c, QStringLiteral("Could not reveal file: no program is set up to open it")))
      << c.state().toast_text().toStdString();

  bridge.open_changelog();
  EXPECT_TRUE(toast_becomes(
      c, QStringLiteral("Could not open the browser: no program is set up to open it")))
      << c.state().toast_text().toStdString();
}

TEST(OutsideLaunches, ALauncherThatSucceedsOpensWithoutAToast) {
  testing::TempHome home;
  const fs::path opened = home.path() / "opened.txt";
  fake_launcher(home, "printf '%s' \"$1\" > '" + opened.string() + ".part' && /bin/mv '" +
                          opened.string() + ".part' '" + opened.string() + "'");
  Controller c;
  install_callbacks(c);
  const int serial = c.state().toast_serial();

  c.bridge().open_file_externally(QStringLiteral("/docs/manual.pdf"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return c.state().history_rows()->count() == 1; }, 20'000));
  EXPECT_EQ(testing::read_file(opened), "/docs/manual.pdf");
  EXPECT_EQ(c.state().toast_serial(), serial);
}

}  // namespace
}  // namespace vorn::app
