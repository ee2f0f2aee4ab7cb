#pragma once
// The running GUI after the process made sure it is the only instance: the engine, the
// controller with every handler, the main window from QML, the tray, the status loop, the
// second-launch watcher and the idle-worker check. The program keeps one for its event loop;
// window tests start one in their own process.
#include <QIcon>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/app_folders.h"
#include "core/config/settings.h"
#include "core/error.h"

class QQmlApplicationEngine;
class QQmlComponent;
class QQuickWindow;

namespace vorn::app {

class Controller;
class ShowRequestWatcher;
class StatusLoop;
class SystemTheme;
class Tray;

struct GuiStart {
  config::AppFolders folders;
  bool minimized = false;            // stay in the tray (when there is one)
  std::optional<std::string> query;  // run at once
  std::filesystem::path worker_exe;  // empty: this executable
};

// Registers the embedded fonts (the Qt resource folder of the QML module) with the font database,
// the symbol fallback and the default family; an error names a font the database refused.
// Needs a QGuiApplication.
Result<void> register_fonts();

class GuiSession : public QObject {
  Q_OBJECT

 public:
  // Needs the application object. Loads the settings, opens the engine, loads the window and
  // starts indexing; the error's message is what the start-up failure shows.
  static Result<std::unique_ptr<GuiSession>> start(const GuiStart& start);
  // Stops the status loop and the engine; nothing is posted to the window afterwards.
  ~GuiSession() override;

  Controller& controller() { return *controller_; }
  QQuickWindow& window() { return *window_; }
  // Shows the window in front of the others.
  void bring_to_front();

 signals:
  // The user asked to quit (tray, or closing the window without a tray).
  void quit_requested();

 private:
  GuiSession();
  // The tray, once, where the desktop has one: its icon, its menu and its signals.
  void make_tray();
  // The status loop, which reads the index's first status at once.
  void start_status();
  void wire();
  // The work the first frame does not need, in the order the user meets it.
  void after_first_frame();
  // Loads the types of what the first frame left out of the viewer, then tells the window.
  void load_viewer_parts();
  void report_first_frame(const std::string& path);
  void write_start_report(const std::string& path, std::chrono::steady_clock::duration at);

  std::unique_ptr<Controller> controller_;
  config::AppSettings settings_at_start_;  // as loaded, before the start's own changes
  QIcon icon_;
  std::unique_ptr<SystemTheme> system_theme_;
  std::unique_ptr<QQmlApplicationEngine> qml_;
  std::unique_ptr<QObject> window_root_;  // made from the engine's component, gone before it
  std::vector<std::unique_ptr<QQmlComponent>> viewer_parts_;  // hold their types in the engine
  QQuickWindow* window_ = nullptr;
  bool tray_possible_ = false;  // the desktop has a system tray
  bool after_first_frame_ran_ = false;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<ShowRequestWatcher> requests_;
  std::unique_ptr<StatusLoop> status_;
  QTimer idle_check_;
};

}  // namespace vorn::app
