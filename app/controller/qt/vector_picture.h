#pragma once
// Draws a picture given as SVG text stretched over the item: the icon set's line drawings on the
// software scene graph. It is painted while the frame it first shows in is made, so a window's
// first frame carries every such picture (a QML Canvas paints only in a frame after it appears).
#include <QQuickPaintedItem>
#include <QString>
#include <QSvgRenderer>

namespace vorn::app {

class VectorPicture : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString svg READ svg WRITE set_svg NOTIFY svg_changed)

 public:
  explicit VectorPicture(QQuickItem* parent = nullptr);

  QString svg() const { return svg_; }
  void set_svg(const QString& svg);

  void paint(QPainter* painter) override;

 signals:
  void svg_changed();

 private:
  QString svg_;
  QSvgRenderer renderer_;
};

}  // namespace vorn::app
