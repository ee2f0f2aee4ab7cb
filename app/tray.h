#pragma once
// The tray icon and its menu: the status line (disabled), "Open VornPdf", the OCR entry and
// "Quit VornPdf". Its texts follow the window state's status properties.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace vorn::app {

class WindowState;

class Tray : public QObject {
  Q_OBJECT

 public:
  // Nothing is created when the desktop has no tray.
  static bool available();
  Tray(WindowState& state, const QIcon& icon, QObject* parent = nullptr);

  QString status_text() const { return status_->text(); }
  QString ocr_item_text() const { return ocr_->text(); }

 signals:
  void open_window();
  void toggle_ocr();
  void quit_app();

 private:
  void refresh();

  WindowState& state_;
  QMenu menu_;
  QAction* status_;
  QAction* ocr_;
  QSystemTrayIcon icon_;
  bool published_ = false;  // "VornPdf" until the first status arrives
};

}  // namespace vorn::app
