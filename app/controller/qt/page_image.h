#pragma once
// Draws an in-memory QImage (a rendered page, a clip) stretched over the item. The texture is
// uploaded again only when the image's cacheKey changes, and the scene-graph image node works
// on the software renderer as well as on the GPU ones.
#include <QImage>
#include <QQuickItem>

namespace vorn::app {

class PageImage : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QImage image READ image WRITE set_image NOTIFY image_changed)

 public:
  explicit PageImage(QQuickItem* parent = nullptr);

  QImage image() const { return image_; }
  void set_image(const QImage& image);

 signals:
  void image_changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  QImage image_;
  bool image_dirty_ = false;
};

}  // namespace vorn::app
