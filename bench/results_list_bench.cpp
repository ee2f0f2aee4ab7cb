// The results list as the window shows it: publishing 2,000 result rows (three page hits each,
// styled snippets, open groups) into the list and painting the first screen, timed on the GUI
// thread; then scrolling the whole list from top to bottom, one frame per 120 px step (one wheel
// notch of three lines), each frame rendered by the software renderer, reported as frames per
// second with the slowest frames. QML from the program's own module, offscreen.
//
//   results_list_bench [rows=2000] [repeats=15] [png-prefix]
//
// With a png prefix the first screen is also saved as <prefix>.dark.png and <prefix>.light.png.
#include <QtQml/qqmlextensionplugin.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/recording_bridge_gen.h"
#include "app/controller/qt/register_qml_types.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/gui_session.h"

Q_IMPORT_QML_PLUGIN(VornPdfPlugin)

namespace {

using namespace vorn::app;

QList<ResultRowData> make_rows(int count, int variant) {
  QList<ResultRowData> rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) {
    ResultRowData row;
    row.name = QStringLiteral("Datasheet %1 of the motor drive family, revision %2.pdf")
                   .arg(i)
                   .arg(variant);
    row.location =
        QStringLiteral("Documents \u203a Datasheets \u203a Drives \u203a Set %1").arg(i % 17);
    row.file_id = 5'000'000'000LL + i;
    for (int p = 0; p < 3; ++p) {
      PageHitData hit;
      hit.file_name = row.name;
      hit.file_id = row.file_id;
      hit.page = 3 + p * 11 + i % 5;
      hit.path = QStringLiteral("/home/u/Documents/Datasheets/d%1.pdf").arg(i);
      hit.section_title = p == 1 ? QStringLiteral("3.2 Timing characteristics") : QString();
      hit.parent_section = p == 1 ? QStringLiteral("3 Electrical") : QString();
      hit.region_label = p == 1 ? QStringLiteral("Table") : QString();
      hit.missing_text = p == 2 ? QStringLiteral("Missing: ripple") : QString();
      hit.snippet_text = QStringLiteral(
          "The rated torque of the drive stays within 5 % of the set point over the full speed "
          "range");
      hit.snippet_dark = QStringLiteral(
          "The rated <b><font color=\"#ffd27a\">torque</font></b> of the drive stays within 5 % of "
          "the set point over the full <b><font color=\"#ffd27a\">speed</font></b> range");
      hit.snippet_light =
          QString(hit.snippet_dark).replace(QStringLiteral("#ffd27a"), QStringLiteral("#8a5a00"));
      hit.from_ocr = i % 9 == 0 && p == 0;
      row.pages.append(hit);
    }
    row.page_hit_count = 3 + (i % 4);
    row.hidden_page_count = i % 4;
    rows.append(row);
  }
  return rows;
}

double percentile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(q * (v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 15;
  QApplication app(argc, argv);
  if (auto fonts = register_fonts(); !fonts) {
    std::fprintf(stderr, "%s\n", fonts.error().message.c_str());
    return 1;
  }
  WindowState state;
  RecordingBridge bridge;
  register_qml_types_with(
      [&](QQmlEngine*, QJSEngine*) -> QObject* {
        QJSEngine::setObjectOwnership(&bridge, QJSEngine::CppOwnership);
        return &bridge;
      },
      [&](QQmlEngine*, QJSEngine*) -> QObject* {
        QJSEngine::setObjectOwnership(&state, QJSEngine::CppOwnership);
        return &state;
      });

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQuick
    import VornPdf
    import VornPdf.Controller
    Window {
      width: 700; height: 900; visible: true
      color: Theme.card
      property bool dark: true
      onDarkChanged: Theme.dark = dark
      property alias list: results
      ResultsList { id: results; anchors.fill: parent; model: AppState.result_rows }
    })",
                    QUrl());
  std::unique_ptr<QObject> root(component.create());
  if (!root) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  auto* list = root->property("list").value<QQuickItem*>()->property("view").value<QQuickItem*>();
  window->grabWindow();  // the empty list, once, so the first timing does not pay for the scene

  const QList<ResultRowData> rows_a = make_rows(count, 1), rows_b = make_rows(count, 2);
  std::vector<double> publish;
  QElapsedTimer timer;
  for (int r = 0; r < repeats; ++r) {
    // Each publication differs from the shown one, so the model resets every time.
    const auto& rows = r % 2 == 0 ? rows_a : rows_b;
    timer.start();
    state.result_rows()->set_rows(rows);
    const QImage frame = window->grabWindow();
    publish.push_back(timer.nsecsElapsed() / 1e6);
    if (frame.isNull()) return 1;
  }
  if (argc > 3) {
    QCoreApplication::processEvents();
    window->grabWindow().save(QString::fromLocal8Bit(argv[3]) + QStringLiteral(".dark.png"));
    root->setProperty("dark", false);
    QElapsedTimer fade;
    fade.start();
    while (fade.elapsed() < 300) QCoreApplication::processEvents();  // the colour fades
    window->grabWindow().save(QString::fromLocal8Bit(argv[3]) + QStringLiteral(".light.png"));
    root->setProperty("dark", true);
  }
  std::printf(
      "publish %d rows + first screen (ms, %d runs): p50 %.1f  p95 %.1f  max %.1f  first %.1f\n",
      count, repeats, percentile(publish, 0.5), percentile(publish, 0.95),
      *std::max_element(publish.begin(), publish.end()), publish.front());

  // Scroll from the top to the end of the list, one rendered frame per step.
  list->setProperty("contentY", list->property("originY").toReal() - 8);
  window->grabWindow();
  std::vector<double> frames;
  QElapsedTimer total;
  total.start();
  for (;;) {
    const qreal y = list->property("contentY").toReal();
    const qreal end = list->property("originY").toReal() +
                      list->property("contentHeight").toReal() + 16 - list->height();
    if (y >= end) break;
    timer.start();
    list->setProperty("contentY", std::min(y + 120, end));
    window->grabWindow();
    frames.push_back(timer.nsecsElapsed() / 1e6);
    // What the event loop does between frames: rows of the cache buffer are built here.
    QCoreApplication::processEvents();
  }
  const double seconds = total.nsecsElapsed() / 1e9;
  const auto slowest = std::max_element(frames.begin(), frames.end());
  int over_16 = 0;
  for (double f : frames) over_16 += f > 16.7 ? 1 : 0;
  std::printf(
      "scroll %d rows, %zu frames of 120 px: %.1f frames/s  frame p50 %.1f ms  p95 %.1f ms  max "
      "%.1f ms\n",
      count, frames.size(), frames.size() / seconds, percentile(frames, 0.5),
      percentile(frames, 0.95), *slowest);
  std::printf("slowest frame: number %td; frames over 16.7 ms: %d\n", slowest - frames.begin(),
              over_16);
  return 0;
}
