// The main window's frame in the real program: the dock names the stages of a real first scan,
// the shell follows the theme, and the mascot rests while the window lives only in the tray.
// Each step leaves a screenshot under <build>/tests/screens/ for a look.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>

#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

class ShellWindow : public testing::WindowHarness {
 protected:
  QString text_of(const char* name) {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString() : QString();
  }
};

TEST_F(ShellWindow, DockNamesTheStagesOfARealScan) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Second page"});
  write_text_pdf("cap.pdf", {"Capacitor charge curve"});
  write_scanned_pdf("scan.pdf");
  start();

  // Every stage label the dock showed while the index worked.
  QStringList stages;
  QQuickItem* label = item("stage_label");
  ASSERT_NE(label, nullptr);
  auto note = [&] {
    const QString text = label->property("text").toString();
    if (stages.isEmpty() || stages.last() != text) stages << text;
    if (state().pdf_reading_running() && !stages.contains(QStringLiteral("shot"))) {
      stages << QStringLiteral("shot");
      save_screenshot("reading");
    }
  };
  note();
  QObject::connect(&state(), &WindowState::folder_scan_running_changed, label, note);
  QObject::connect(&state(), &WindowState::pdf_reading_running_changed, label, note);
  QObject::connect(&state(), &WindowState::pdf_reading_done_changed, label, note);
  QObject::connect(&state(), &WindowState::ocr_waiting_pages_changed, label, note);

  ASSERT_TRUE(wait_until_idle(3, 60000));
  WAIT_EQ(text_of("stage_label"), QStringLiteral("3 PDFs indexed"));
  // With tips on and PDFs indexed the first tip stands where the summary was.
  WAIT_EQ(text_of("status_line"),
          QStringLiteral("Type 3.3..5V or < 50mA to find values in a range"));
  save_screenshot("idle");
  state().set_show_tips_mirror(false);
  WAIT_EQ(text_of("status_line"), QStringLiteral("2 with text, 1 scanned"));
  EXPECT_TRUE(stages.contains(QStringLiteral("Reading text")) ||
              stages.contains(QStringLiteral("Digging for PDFs")))
      << stages.join(", ").toStdString();
}

TEST_F(ShellWindow, FollowsTheThemeAndRestsWhileHidden) {
  settings().theme = config::ThemeMode::Dark;  // the offscreen platform's own palette is light
  start();
  ASSERT_TRUE(wait_until_idle(0));
  save_screenshot("dark");

  // The content panel behind the column takes the card colour of each theme.
  auto panel_colour = [&] { return window().grabWindow().pixelColor(300, 400).name(); };
  WAIT_EQ(panel_colour(), QStringLiteral("#121c1f"));
  state().set_dark_theme_active(false);
  WAIT_EQ(panel_colour(), QStringLiteral("#f4f7f6"));
  save_screenshot("light");

  // The idle row moves on while shown and stands still while the window is only in the tray.
  QQuickItem* sheet = item("mascot_sheet");
  ASSERT_NE(sheet, nullptr);
  const qreal start_x = sheet->x();
  WAIT_TRUE(sheet->x() != start_x);
  state().set_window_shown(false);
  QTest::qWait(50);
  const qreal frozen = sheet->x();
  QTest::qWait(400);
  EXPECT_EQ(sheet->x(), frozen);
  state().set_window_shown(true);
  WAIT_TRUE(sheet->x() != frozen);
}

}  // namespace
}  // namespace vorn::app
