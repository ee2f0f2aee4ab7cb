// The main of the GoogleTest programs of tests/app/: a QApplication (offscreen unless the caller
// chose a platform) lives for the whole run, so tests can create windows, run queued closures
// and wait on signals.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
