// The main of the GoogleTest programs of tests/app/: a QApplication (offscreen with the software
// Quick renderer unless the caller chose otherwise) lives for the whole run, so tests can create
// windows, run queued closures and wait on signals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  // The offscreen platform's own screen is 800 x 600, smaller than the window's preferred size,
  // which the window would shrink to fit: the tests get a desktop-sized screen instead.
  std::filesystem::path screens;
  if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
    screens = std::filesystem::temp_directory_path() /
              ("vorn-test-screens-" + std::to_string(::getpid()) + ".json");
    std::ofstream(screens) << R"({"screens": [{"name": "desktop", "x": 0, "y": 0,
        "width": 2560, "height": 1600, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + screens.c_str());
  }
  int rc = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  if (!screens.empty()) {
    std::error_code ec;
    std::filesystem::remove(screens, ec);
  }
  return rc;
}
