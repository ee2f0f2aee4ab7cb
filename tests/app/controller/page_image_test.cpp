// PageImage draws its image over the item on the software renderer, and uploads again only for
// a new image.
#include "app/controller/qt/page_image.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>

namespace vorn::app {
namespace {

TEST(PageImage, DrawsTheImageStretchedOverTheItemOnTheSoftwareRenderer) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQuickWindow window;
  window.resize(100, 80);
  window.setColor(Qt::white);
  PageImage item(window.contentItem());
  item.setPosition({10, 10});
  item.setSize({40, 20});
  QImage red(4, 2, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QSignalSpy changes(&item, &PageImage::image_changed);
  item.set_image(red);
  item.set_image(red);  // the same image: nothing new to upload
  EXPECT_EQ(changes.count(), 1);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage shot = window.grabWindow();
  ASSERT_FALSE(shot.isNull());
  const qreal dpr = shot.devicePixelRatio();
  const auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
  EXPECT_EQ(at(30, 20), QColor(Qt::red));
  EXPECT_EQ(at(48, 28), QColor(Qt::red));
  EXPECT_EQ(at(5, 5), QColor(Qt::white));
  EXPECT_EQ(at(60, 20), QColor(Qt::white));

  item.set_image(QImage());  // no image: nothing drawn
  const QImage empty = window.grabWindow();
  EXPECT_EQ(empty.pixelColor(int(30 * dpr), int(20 * dpr)), QColor(Qt::white));
}

}  // namespace
}  // namespace vorn::app
