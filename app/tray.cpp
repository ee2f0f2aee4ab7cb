#include "app/tray.h"

#include "app/controller/qt/window_state_gen.h"
#include "app/controller/status.h"

namespace vorn::app {

bool Tray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

Tray::Tray(WindowState& state, const QIcon& icon, QObject* parent)
    : QObject(parent), state_(state), icon_(icon) {
  status_ = menu_.addAction(QStringLiteral("VornPdf"));
  status_->setEnabled(false);
  menu_.addSeparator();
  connect(menu_.addAction(QStringLiteral("Open VornPdf")), &QAction::triggered, this,
          &Tray::open_window);
  // The OCR entry says what it will do from the start; the status line waits for a status.
  ocr_ = menu_.addAction(QString::fromStdString(tray_ocr_item_text(state_.ocr_enabled_mirror())));
  connect(ocr_, &QAction::triggered, this, &Tray::toggle_ocr);
  menu_.addSeparator();
  connect(menu_.addAction(QStringLiteral("Quit VornPdf")), &QAction::triggered, this,
          &Tray::quit_app);
  icon_.setContextMenu(&menu_);
  icon_.setToolTip(QStringLiteral("VornPdf"));
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) emit open_window();
  });

  // Any status property the texts depend on.
  for (auto signal :
       {&WindowState::indexed_file_count_changed, &WindowState::ocr_waiting_pages_changed,
        &WindowState::folder_scan_running_changed, &WindowState::pdf_reading_running_changed,
        &WindowState::index_upgrade_running_changed, &WindowState::ocr_enabled_mirror_changed}) {
    connect(&state_, signal, this, [this] {
      published_ = true;
      refresh();
    });
  }
  icon_.show();
}

void Tray::refresh() {
  if (!published_) return;
  const TrayStatus status{state_.indexed_file_count(),    state_.ocr_waiting_pages(),
                          state_.folder_scan_running(),   state_.pdf_reading_running(),
                          state_.index_upgrade_running(), state_.ocr_enabled_mirror()};
  const QString text = QString::fromStdString(tray_tooltip(status));
  status_->setText(text);
  icon_.setToolTip(text);
  ocr_->setText(QString::fromStdString(tray_ocr_item_text(status.ocr_enabled)));
}

}  // namespace vorn::app
