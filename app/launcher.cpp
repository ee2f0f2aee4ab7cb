#include "app/launcher.h"

#include <QApplication>
#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "app/controller/context.h"
#include "app/controller/qt/register_qml_types.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_events.h"
#include "app/controller/qt/window_state_gen.h"
#include "core/config/app_folders.h"
#include "core/error.h"
#include "core/log/log.h"
#include "core/log/panic.h"
#include "core/startup/process_mode.h"

namespace vorn::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFontFolder = ":/VornPdf/ui/assets/fonts";
constexpr const char* kMainWindowUrl = "qrc:/VornPdf/ui/shell/AppWindow.qml";

// Whether a message box can be seen: a real platform plugin with a display to show it on.
bool display_available() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
  }
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
  return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

int report_startup_failure(const std::string& error,
                           const std::optional<config::AppFolders>& folders, int argc,
                           char** argv) {
  std::fprintf(stderr, "startup failed: %s\n", error.c_str());
  log::get("vornpdf::controller")->error("startup failed: {}", error);
  if (display_available()) {
    std::unique_ptr<QApplication> own;
    if (!QCoreApplication::instance()) own = std::make_unique<QApplication>(argc, argv);
    const std::optional<fs::path> log_path =
        folders ? std::optional(config::get_main_log_path(*folders)) : std::nullopt;
    QMessageBox::critical(nullptr, QStringLiteral("VornPdf could not start"),
                          QString::fromStdString(startup::startup_failure_text(error, log_path)));
  }
  return 1;
}

// Every font the module carries, registered before any QML loads: a font the font database
// refuses would silently fall back to another family, so it stops the start instead.
Result<void> register_fonts() {
  QDirIterator it(QString::fromLatin1(kFontFolder), {QStringLiteral("*.ttf")}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFontDatabase::addApplicationFont(path) < 0) {
      return make_error("the font " + QFileInfo(path).fileName().toStdString() +
                        " could not be loaded");
    }
  }
  return {};
}

}  // namespace

int run_gui_app(int argc, char** argv) {
  const std::optional<config::AppFolders> folders = config::get_project_dirs();
  if (!folders) return report_startup_failure("no platform config directory", folders, argc, argv);
  std::error_code ec;
  fs::create_directories(folders->local_data_dir, ec);
  if (ec) {
    return report_startup_failure(
        "could not create " + folders->local_data_dir.string() + ": " + ec.message(), folders, argc,
        argv);
  }
  log::setup_gui_logging(log::find_logs_dir());
  log::install_panic_hook();

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VornPdf"));
  QApplication::setOrganizationName(QStringLiteral("VornPdf"));
  // The window's close button hides or quits by choice, never by Qt's own rule.
  QApplication::setQuitOnLastWindowClosed(false);

  if (auto fonts = register_fonts(); !fonts) {
    return report_startup_failure(fonts.error().message, folders, argc, argv);
  }

  Controller controller;
  install_callbacks(controller);
  register_qml_types(&controller.bridge(), &controller.state());

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/"));
  engine.load(QUrl(QString::fromLatin1(kMainWindowUrl)));
  auto* window = engine.rootObjects().isEmpty()
                     ? nullptr
                     : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (!window) {
    return report_startup_failure("the main window could not be created", folders, argc, argv);
  }
  auto* events = new WindowEvents(window);
  window->installEventFilter(events);
  // No tray yet: closing the window quits.
  QObject::connect(events, &WindowEvents::close_requested, &app, &QCoreApplication::quit);
  QObject::connect(events, &WindowEvents::drag_over_changed, &controller.state(),
                   &WindowState::set_drop_overlay_visible);

  const int code = QApplication::exec();
  controller.begin_shutdown();
  return code;
}

}  // namespace vorn::app
