#include "app/controller/qt/page_image.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace vorn::app {

PageImage::PageImage(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void PageImage::set_image(const QImage& image) {
  if (image.cacheKey() == image_.cacheKey()) return;
  image_ = image;
  image_dirty_ = true;
  emit image_changed();
  update();
}

QSGNode* PageImage::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (image_.isNull() || width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    image_dirty_ = true;
  }
  if (image_dirty_) {
    node->setTexture(window()->createTextureFromImage(image_));
    image_dirty_ = false;
  }
  node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
  node->setRect(boundingRect());
  return node;
}

}  // namespace vorn::app
