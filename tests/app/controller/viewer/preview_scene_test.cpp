// A rendered frame reaches the screen: the worker's page image and the amber match boxes of a
// result page, through the pane's state object and PageImage, in a real window. The picture is
// saved beside the test binary ("preview_scene.png") for looking at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include "app/controller/qt/register_qml_types.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "tests/app/controller/viewer/viewer_fixture.h"

namespace vorn::app {
namespace {

using testing::text_at;

constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Window
import VornPdf.Controller

Window {
  width: 900; height: 1000; visible: true; color: "#101b1e"
  readonly property var pane: AppState.pane_view_main
  PageImage {
    id: page
    objectName: "page"
    x: 40; y: 40
    width: pane.page_width * 0.85; height: pane.page_height * 0.85
    image: pane.page_image
    Repeater {
      model: pane.highlight_boxes
      Rectangle {
        x: modelData.x * page.width; y: modelData.y * page.height
        width: modelData.width * page.width; height: modelData.height * page.height
        color: index === 0 ? "#c4ffbe26" : "#8cffd64a"
        border.color: "#f4c152"; border.width: index === 0 ? 2 : 0
      }
    }
  }
}
)";

class PreviewSceneTest : public testing::ViewerTest {};

TEST_F(PreviewSceneTest, AnOpenedResultPageShowsItsAmberMatches) {
  std::string content;
  float y = 720;
  for (const char* line : {"Power supply design notes", "The output voltage is 5 V at full load",
                           "Ripple stays below 20 mV", "A second output voltage rail feeds 3.3 V",
                           "Thermal limits apply above 85 C"}) {
    content += text_at(72, y, 14, line);
    y -= 24;
  }
  const auto path = write_pdf("supply.pdf", {{content}});
  terms_.terms = {"output", "voltage"};
  PreviewRequest request = request_for(path, 1, 7);
  request.find_text = "second output voltage rail";
  viewer_->open_page_preview(0, request);
  ASSERT_TRUE(loop_.pump_until([&] { return window_.pane(0).focus_serial >= 2; }));
  ASSERT_EQ(window_.pane(0).highlight_boxes.size(), 4);

  WindowBridge bridge;
  WindowState state;
  state.pane_view_main()->write(window_.pane(0));
  register_qml_types(&bridge, &state);
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent component(&engine);
  component.setData(kScene, QUrl());
  std::unique_ptr<QObject> root(component.create());
  ASSERT_TRUE(root) << component.errorString().toStdString();
  auto* scene = qobject_cast<QQuickWindow*>(root.get());
  ASSERT_TRUE(scene);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(scene));
  QImage shot;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    shot = scene->grabWindow();
    return !shot.isNull();
  }));
  shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/preview_scene.png"));

  // The first box is the found passage ("second output voltage rail" line): deep amber.
  const QRectF first = window_.pane(0).highlight_boxes.front();
  const double w = window_.pane(0).page_width * 0.85;
  const double h = window_.pane(0).page_height * 0.85;
  const qreal dpr = shot.devicePixelRatio();
  const QColor inside = shot.pixelColor(int((40 + (first.x() + 0.002) * w) * dpr),
                                        int((40 + first.center().y() * h) * dpr));
  EXPECT_GT(inside.red(), 200);
  EXPECT_GT(inside.green(), 150);
  EXPECT_LT(inside.blue(), 140);
  // Paper outside the boxes stays white.
  const QColor paper = shot.pixelColor(int((40 + 0.9 * w) * dpr), int((40 + 0.9 * h) * dpr));
  EXPECT_EQ(paper, QColor(Qt::white));
}

}  // namespace
}  // namespace vorn::app
