// GUI-thread cost of a viewer frame while the user zooms and scrolls a rendered page: the real
// viewer pane (QML) shows a 150-dpi bitmap of a Letter page with 30 match marks, and the
// benchmark sends it Control+wheel and wheel events. With the basic render loop the scene graph
// polishes, synchronises and renders on the GUI thread too, so a frame's whole cost is counted:
// from the wheel event to the frame swapped. Re-rendering the page belongs to the worker and is
// not part of it; the bitmap that a finished render hands over is measured as its own case.
//
//   viewer_frame_bench [events=120]
//
// Runs offscreen with the software scene graph unless QT_QPA_PLATFORM / QT_QUICK_BACKEND say
// otherwise.
#include <QtQml/qqmlextensionplugin.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/qt/register_qml_types.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/gui_session.h"

Q_IMPORT_QML_PLUGIN(VornPdfPlugin)

namespace {

using namespace vorn::app;

// A Letter page at 150 dpi with 30 lines of text, as the worker would render it.
QImage page_bitmap(int serial) {
  QImage image(1275, 1650, QImage::Format_RGBA8888_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  QFont font(QStringLiteral("Vorn Sans"));
  font.setPixelSize(23);
  painter.setFont(font);
  painter.setPen(Qt::black);
  for (int line = 0; line < 30; ++line) {
    painter.drawText(150, 150 + line * 44,
                     QStringLiteral("Line %1 of render %2: output voltage regulator thermal limit")
                         .arg(line + 1)
                         .arg(serial));
  }
  return image;
}

PaneViewState page_state(int serial) {
  PaneViewState state;
  state.file_id = 1;
  state.source_path = QStringLiteral("/bench/page.pdf");
  state.title = QStringLiteral("page.pdf");
  state.page = 1;
  state.total_pages = 4;
  state.page_width = 816;  // 612 pt at 96/72
  state.page_height = 1056;
  state.page_image = page_bitmap(serial);
  state.has_image = true;
  state.focus_serial = serial;
  for (int line = 0; line < 30; ++line) {
    state.highlight_boxes.append(QRectF(0.42, (150.0 + line * 44 - 20) / 1650, 0.12, 26.0 / 1650));
  }
  return state;
}

struct Frames {
  QQuickWindow* window = nullptr;
  qint64 update_started = -1;
  QElapsedTimer clock;
};

class UpdateWatch : public QObject {
 public:
  explicit UpdateWatch(Frames& frames) : frames_(frames) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest)
      frames_.update_started = frames_.clock.nsecsElapsed();
    return false;
  }

 private:
  Frames& frames_;
};

// Runs `act` and waits for the frame it causes; the GUI thread's time for both, in ms: the
// action itself plus the frame from its update request to the swap (the wait for the update
// request, an idle timer, is not counted).
double timed_frame(Frames& frames, const std::function<void()>& act) {
  QEventLoop loop;
  bool swapped = false;
  auto connection = QObject::connect(frames.window, &QQuickWindow::frameSwapped, &loop, [&] {
    swapped = true;
    loop.quit();
  });
  const qint64 a0 = frames.clock.nsecsElapsed();
  act();
  const qint64 a1 = frames.clock.nsecsElapsed();
  frames.update_started = -1;
  frames.window->update();
  if (!swapped) loop.exec();
  const qint64 end = frames.clock.nsecsElapsed();
  QObject::disconnect(connection);
  const qint64 frame = frames.update_started >= 0 ? end - frames.update_started : end - a1;
  return static_cast<double>((a1 - a0) + frame) / 1e6;
}

void report(const char* name, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))];
  };
  const auto over = std::count_if(ms.begin(), ms.end(), [](double v) { return v >= 16.0; });
  std::printf("%-22s frames %4zu  median %6.2f ms  p95 %6.2f ms  max %6.2f ms  >=16 ms: %ld\n",
              name, ms.size(), at(0.5), at(0.95), ms.back(), static_cast<long>(over));
}

void wheel(QQuickWindow* window, QPointF at, int delta, Qt::KeyboardModifiers modifiers) {
  QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QGuiApplication::sendEvent(window, &event);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  qputenv("QSG_RENDER_LOOP", "basic");
  QGuiApplication app(argc, argv);
  const int events = argc > 1 ? std::max(10, std::atoi(argv[1])) : 120;
  if (auto fonts = register_fonts(); !fonts) {
    std::fprintf(stderr, "fonts: %s\n", fonts.error().message.c_str());
    return 1;
  }
  auto* bridge = new WindowBridge;
  auto* state = new WindowState;
  register_qml_types_with([bridge](QQmlEngine*, QJSEngine*) -> QObject* { return bridge; },
                          [state](QQmlEngine*, QJSEngine*) -> QObject* { return state; });
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
import VornPdf
import VornPdf.Controller
Window {
    width: 900
    height: 1000
    visible: true
    ViewerPane {
        objectName: "pane"
        anchors.fill: parent
        view: AppState.pane_view_main
    }
})",
                    QUrl(QStringLiteral("qrc:/bench/viewer_frame_bench.qml")));
  QObject* made = component.create();
  auto* window = qobject_cast<QQuickWindow*>(made);
  if (!window) {
    std::fprintf(stderr, "window: %s\n", qPrintable(component.errorString()));
    return 1;
  }
  QQuickItem* pane = window->findChild<QQuickItem*>(QStringLiteral("pane"));
  Frames frames;
  frames.window = window;
  frames.clock.start();
  UpdateWatch watch(frames);
  window->installEventFilter(&watch);

  int serial = 1;
  state->pane_view_main()->write(page_state(serial));
  for (int i = 0; i < 10; ++i) timed_frame(frames, [] {});  // settle: first upload, fonts

  const QPointF anchor(420, 380);
  std::printf(
      "viewer pane 900 x 1000, page bitmap 1275 x 1650 (150 dpi), 30 match marks, %s / %s\n",
      qPrintable(QGuiApplication::platformName()),
      qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND")));

  std::vector<double> zoom;
  for (int i = 0; i < events; ++i) {
    // In to about 400 % and back out again, one notch a frame.
    const int delta = (i / 20) % 2 == 0 ? 120 : -120;
    zoom.push_back(timed_frame(frames, [&] { wheel(window, anchor, delta, Qt::ControlModifier); }));
  }
  report("zoom (Ctrl+wheel)", zoom);

  QMetaObject::invokeMethod(pane, "zoom_page_view_centred", Q_ARG(QVariant, 2.0));
  timed_frame(frames, [] {});
  std::vector<double> scroll;
  for (int i = 0; i < events; ++i) {
    const int delta = (i / 30) % 2 == 0 ? -120 : 120;
    scroll.push_back(timed_frame(frames, [&] { wheel(window, anchor, delta, Qt::NoModifier); }));
  }
  report("scroll (wheel)", scroll);

  std::vector<double> arrival;
  for (int i = 0; i < std::max(10, events / 6); ++i) {
    PaneViewState next = page_state(++serial);
    next.fit = false;
    next.scale = 2.0;
    arrival.push_back(
        timed_frame(frames, [&] { state->pane_view_main()->write(std::move(next)); }));
  }
  report("new page bitmap", arrival);
  delete made;
  return 0;
}
