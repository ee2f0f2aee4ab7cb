// The main window's frame in the real program: the dock names the stages of a real first scan,
// the shell follows the theme, and the mascot rests while the window lives only in the tray.
// Each step leaves a screenshot under <build>/tests/screens/ for a look.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/controller/qt/pane_view_gen.h"
#include "core/engine/engine.h"
#include "core/worker_pool/pool.h"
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

// The names of this process's threads.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.push_back(name);
  }
  return names;
}

// The mascot's sprite sheet decodes on a thread of its own while the window is made; the window
// is shown only once it is in, so that the first frame has the mole. The toolkit's image reader
// thread, which decodes images loaded asynchronously (the sheet is the start's only one), is
// there: a sheet decoded on the GUI thread never starts it.
TEST_F(ShellWindow, IsShownWithTheMascotsSheetDecodedOffTheGuiThread) {
  start([&] {
    QQuickItem* sheet = item("mascot_sheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(sheet->property("status").toInt(), 1);  // Image.Ready
    EXPECT_EQ(sheet->width(), 2 * 2448);
    const std::vector<std::string> names = thread_names();
    // Linux keeps the first 15 bytes of a thread's name.
    EXPECT_NE(std::find(names.begin(), names.end(), "QQuickPixmapRea"), names.end())
        << ::testing::PrintToString(names);
  });
}

// A start with nothing open draws its first frame without the viewer's page view; the window
// loads the viewer's parts after that frame and makes the page view from them before any page is
// opened, hidden until one is.
TEST_F(ShellWindow, MakesThePageViewAfterTheFirstFrameWithNothingOpen) {
  start([&] {
    ASSERT_NE(item("main_pane"), nullptr);
    EXPECT_EQ(item("page_view"), nullptr);
  });
  WAIT_TRUE(item("page_view") != nullptr);
  EXPECT_FALSE(item("page_view")->isVisible());
  EXPECT_FALSE(state().pane_view_main()->has_image());
}

// The workers' processes start after the first frame, not while the window is made; the first
// page opened is drawn as ever.
TEST_F(ShellWindow, StartsItsWorkersAfterTheFirstFrame) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  const auto running = [this](worker::WorkerRole role) {
    return controller().engine()->workers().worker_pid(role).has_value();
  };
  start([&] {
    EXPECT_FALSE(running(worker::WorkerRole::Interactive));
    EXPECT_FALSE(running(worker::WorkerRole::Background));
  });
  WAIT_TRUE(running(worker::WorkerRole::Interactive) && running(worker::WorkerRole::Background));
  ASSERT_TRUE(wait_until_idle(1));
  emit controller().bridge().set_search_field_text(QStringLiteral("ohm"), 3, 3, true);
  WAIT_TRUE(state().pane_view_main()->has_image());
}

// The first frame's views are made without the toolkit's styled controls (their style plugins
// cost the start a third of its QML loading); they load with the first view that uses one.
TEST_F(ShellWindow, DrawsTheFirstFrameWithoutTheToolkitsStyledControls) {
  const auto styled_controls_loaded = [] {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      if (line.find("/QtQuick/Controls/") != std::string::npos) return true;
    }
    return false;
  };
  // Checked once the window is made: every type the first frame draws has loaded by then.
  start([&] { EXPECT_FALSE(styled_controls_loaded()); });
}

// The font files register off the GUI thread while the window's types load: every text is
// still drawn in the family it names, and a text that names none in the body family.
TEST_F(ShellWindow, TextsAreDrawnInTheFamiliesTheyName) {
  start();
  EXPECT_EQ(QFontInfo(QGuiApplication::font()).family().toStdString(), "Vorn Sans");
  for (const auto& [name, family] :
       {std::pair{"title", "Vorn Sans Expanded"}, std::pair{"status_line", "Vorn Sans"}}) {
    QQuickItem* text = item(name);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(QFontInfo(text->property("font").value<QFont>()).family().toStdString(), family)
        << name;
  }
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

// Every line icon and path shape (the dock's ring) below `item` that is shown, with its
// rectangle in window coordinates.
void collect_shapes(QQuickItem* item, std::vector<QRect>& found) {
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) continue;
    const bool icon = child->property("drawnKind").isValid();
    if (icon || child->inherits("QQuickShape")) {
      found.push_back(
          child->mapRectToScene(QRectF(0, 0, child->width(), child->height())).toAlignedRect());
    }
    if (!icon) collect_shapes(child, found);
  }
}

// The results column collapses beside the maximized viewer (and while comparing). On Qt Quick's
// software scene graph its path-drawn icons once stayed in view: wholly outside the column's clip
// they painted themselves unclipped over the viewer, where nothing repainted them. Where a shape
// of the hidden column lies, the screen must show what the viewer stage alone shows, in both
// themes.
TEST_F(ShellWindow, CollapsedColumnLeavesNoIconsOverTheViewer) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  start();
  ASSERT_TRUE(wait_until_idle(1));
  QQuickItem* column = item("results_column");
  ASSERT_NE(column, nullptr);
  // The query in the field (its clear button shows), its results listed, the first page open.
  emit controller().bridge().set_search_field_text(QStringLiteral("ohm"), 3, 3, true);
  WAIT_TRUE(state().has_results());
  // A page drawn between the two pictures below would count as stray pixels.
  WAIT_TRUE(state().pane_view_main()->has_image());

  // What is on screen: the offscreen platform's backing store, which keeps what earlier frames
  // painted wherever the renderer repainted nothing since.
  auto on_screen = [&] {
    QSignalSpy swapped(&window(), &QQuickWindow::frameSwapped);
    window().update();
    EXPECT_TRUE(swapped.wait(5000));
    return window()
        .screen()
        ->grabWindow(window().winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  // The viewer stage drawn on its own, afresh.
  QQuickItem* stage = item("viewer_stage_slot");
  ASSERT_NE(stage, nullptr);
  auto stage_alone = [&] {
    const QSharedPointer<QQuickItemGrabResult> grab = stage->grabToImage();
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    EXPECT_TRUE(ready.wait(5000));
    return grab->image().convertToFormat(QImage::Format_RGB32);
  };
  auto far_apart = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) > 24 || std::abs(qGreen(a) - qGreen(b)) > 24 ||
           std::abs(qBlue(a) - qBlue(b)) > 24;
  };
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    state().set_dark_theme_active(dark);
    state().set_results_collapsed(false);
    WAIT_TRUE(column->width() > 300);
    state().set_results_collapsed(true);
    WAIT_EQ(column->width(), 0.0);
    WAIT_EQ(stage->x(), 0.0);
    std::vector<QRect> shapes;
    collect_shapes(column, shapes);
    const QRect stage_rect = stage->mapRectToScene(QRectF(0, 0, stage->width(), stage->height()))
                                 .toAlignedRect()
                                 .intersected(QRect(QPoint(0, 0), window().size()));
    std::erase_if(shapes, [&](const QRect& r) { return !stage_rect.intersects(r); });
    ASSERT_FALSE(shapes.empty()) << "no shape of the hidden column lies over the viewer";

    // The page may be drawn again at the wider stage's scale while the pictures are taken: the
    // screen counts only when the stage looked the same just before and just after it.
    QImage screen, viewer;
    for (int attempt = 0; attempt < 20; ++attempt) {
      const QImage before = stage_alone();
      screen = on_screen();
      viewer = stage_alone();
      if (viewer == before) break;
    }
    const QPoint origin = stage_rect.topLeft();
    int stray = 0;
    QPoint first;
    for (const QRect& shape : shapes) {
      const QRect r = shape.intersected(stage_rect);
      for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
          if (far_apart(screen.pixel(x, y), viewer.pixel(x - origin.x(), y - origin.y())) &&
              stray++ == 0) {
            first = QPoint(x, y);
          }
        }
      }
    }
    if (stray > 0) {
      const auto shot = save_screenshot(dark ? "dark" : "light");
      screen.save(QString::fromStdString(shot.string()));
    }
    EXPECT_EQ(stray, 0) << "pixels of the hidden column's icons over the viewer, first at "
                        << first.x() << ", " << first.y();
  }
}

}  // namespace
}  // namespace vorn::app
