#pragma once
// The native window events the controller handles itself, caught by an event filter on the main
// window: the close button (never closes by Qt's rule: the controller hides or quits) and file
// drags. Drags are accepted only when every URL they carry is a local file; anything else (web
// links, text) is refused before the window reacts to it.
#include <QList>
#include <QObject>
#include <QUrl>

class QMimeData;

namespace vorn::app {

class WindowEvents : public QObject {
  Q_OBJECT

 public:
  explicit WindowEvents(QObject* parent = nullptr);

  // True when `mime` carries at least one URL and only file:// URLs.
  static bool carries_only_files(const QMimeData* mime);

 signals:
  void close_requested();
  // True while an acceptable drag is over the window.
  void drag_over_changed(bool over);
  void files_dropped(const QList<QUrl>& urls);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace vorn::app
