#include "app/controller/qt/window_events.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>

namespace vorn::app {

WindowEvents::WindowEvents(QObject* parent) : QObject(parent) {}

bool WindowEvents::carries_only_files(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return false;
  const QList<QUrl> urls = mime->urls();
  if (urls.isEmpty()) return false;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) return false;
  }
  return true;
}

bool WindowEvents::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Close:
      // Refused here: the controller decides between hiding and quitting.
      event->ignore();
      emit close_requested();
      return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!carries_only_files(drag->mimeData())) {
        drag->ignore();
        return true;
      }
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      if (event->type() == QEvent::DragEnter) emit drag_over_changed(true);
      return true;
    }
    case QEvent::DragLeave:
      emit drag_over_changed(false);
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      emit drag_over_changed(false);
      if (!carries_only_files(drop->mimeData())) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      emit files_dropped(drop->mimeData()->urls());
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace vorn::app
