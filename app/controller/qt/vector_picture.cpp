#include "app/controller/qt/vector_picture.h"

#include <QPainter>

namespace vorn::app {

VectorPicture::VectorPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void VectorPicture::set_svg(const QString& svg) {
  if (svg == svg_) return;
  svg_ = svg;
  renderer_.load(svg_.toUtf8());
  update();
  emit svg_changed();
}

void VectorPicture::paint(QPainter* painter) {
  if (!renderer_.isValid()) return;
  renderer_.render(painter, QRectF(0, 0, width(), height()));
}

}  // namespace vorn::app
