#include "app/launcher.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/clipboard.h"
#include "app/controller/context.h"
#include "app/controller/qt/register_qml_types.h"
#include "app/controller/qt/window_events.h"
#include "app/controller/settings_window.h"
#include "app/controller/status.h"
#include "app/controller/ui_startup.h"
#include "app/single_instance.h"
#include "app/system_theme.h"
#include "app/tray.h"
#include "core/config/app_folders.h"
#include "core/config/settings.h"
#include "core/engine/engine.h"
#include "core/error.h"
#include "core/log/log.h"
#include "core/log/panic.h"
#include "core/platform/instance_lock.h"
#include "core/startup/process_mode.h"

namespace vorn::app {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kFontFolder = ":/VornPdf/ui/assets/fonts";
constexpr const char* kIconFolder = ":/VornPdf/ui/assets/icons";
constexpr const char* kMainWindowUrl = "qrc:/VornPdf/ui/shell/AppWindow.qml";
constexpr auto kIdleCheckInterval = 30s;
constexpr auto kIdleWorkerLimit = 300s;

std::shared_ptr<spdlog::logger> logger() { return log::get("vornpdf::controller"); }

// Whether a message box can be seen: a real platform plugin with a display to show it on.
bool display_available() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int report_startup_failure(const std::string& error,
                           const std::optional<config::AppFolders>& folders) {
  std::fprintf(stderr, "startup failed: %s\n", error.c_str());
  logger()->error("startup failed: {}", error);
  if (display_available()) {
    const std::optional<fs::path> log_path =
        folders ? std::optional(config::get_main_log_path(*folders)) : std::nullopt;
    QMessageBox::critical(nullptr, QStringLiteral("VornPdf could not start"),
                          QString::fromStdString(startup::startup_failure_text(error, log_path)));
  }
  return 1;
}

}  // namespace

// Every font the module carries, registered before any QML loads: a font the font database
// refuses would silently fall back to another family, so it stops the start instead. Characters
// the UI families lack (arrows, maths signs, Greek) come from the symbol cut, and texts that name
// no family use the body family.
Result<void> register_fonts() {
  QDirIterator it(QString::fromLatin1(kFontFolder), {QStringLiteral("*.ttf")}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFontDatabase::addApplicationFont(path) < 0) {
      return make_error("the font " + QFileInfo(path).fileName().toStdString() +
                        " could not be loaded");
    }
  }
  for (const char* family : {"Vorn Sans", "Vorn Sans Expanded", "Vorn Sans SemiExpanded"}) {
    QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Vorn Symbols"));
  }
  QGuiApplication::setFont(QFont(QStringLiteral("Vorn Sans")));
  return {};
}

namespace {

QIcon app_icon() {
  QIcon icon;
  QDirIterator it(QString::fromLatin1(kIconFolder), {QStringLiteral("vornpdf-*.png")}, QDir::Files);
  while (it.hasNext()) icon.addFile(it.next());
  return icon;
}

// Settings changes the start makes once: search by meaning switched on for a file that never had
// the setting, and this version recorded as the last one started.
void settle_start_settings(const config::AppFolders& folders, config::AppSettings& settings) {
  bool changed = false;
  if (!settings.semantic_default_applied) {
    settings.semantic_enabled = true;
    settings.semantic_default_applied = true;
    changed = true;
  }
  if (settings.last_version != kAppVersion) {
    settings.last_version = kAppVersion;
    changed = true;
  }
  if (changed) (void)config::save_settings(folders, settings);  // a read-only file still starts
}

void bring_to_front(QQuickWindow& window, WindowState& state) {
  state.set_window_shown(true);
  window.show();
  if (window.windowState() & Qt::WindowMinimized) {
    window.setWindowStates(window.windowStates() & ~Qt::WindowMinimized);
  }
  window.raise();
  window.requestActivate();
}

// Qt's own messages go to our log rather than to standard error.
void log_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
  static const auto qt = log::get("vornpdf::qt");
  const std::string text = message.toStdString();
  switch (type) {
    case QtDebugMsg:
      qt->debug("{}", text);
      break;
    case QtInfoMsg:
      qt->info("{}", text);
      break;
    case QtWarningMsg:
      qt->warn("{}", text);
      break;
    case QtCriticalMsg:
    case QtFatalMsg:
      qt->error("{}", text);
      break;
  }
}

}  // namespace

int run_gui_app(int argc, char** argv) {
  qInstallMessageHandler(log_qt_message);
  // First: the clipboard query and the start-up message box need the application object.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VornPdf"));
  QApplication::setOrganizationName(QStringLiteral("VornPdf"));
  // The window's close button hides or quits by choice, never by Qt's own rule.
  QApplication::setQuitOnLastWindowClosed(false);

  const std::vector<std::string> args(argv, argv + argc);
  const GuiSwitches switches = read_gui_switches(args, read_clipboard_text);

  const std::optional<config::AppFolders> folders = config::get_project_dirs();
  if (!folders) return report_startup_failure("no platform config directory", folders);
  const fs::path data_dir = folders->local_data_dir;
  std::error_code ec;
  fs::create_directories(data_dir, ec);
  if (ec) {
    return report_startup_failure("could not create " + data_dir.string() + ": " + ec.message(),
                                  folders);
  }

  auto lock = platform::InstanceLock::acquire(data_dir / kInstanceLockFile, switches.wait_for_exit);
  if (!lock) return report_startup_failure(lock.error().message, folders);
  if (!*lock) {
    // Another instance runs: hand the request over and end.
    if (auto written = write_show_request(data_dir, switches.query.value_or("")); !written) {
      return report_startup_failure(written.error().message, folders);
    }
    return 0;
  }
  remove_leftover_requests(data_dir);

  log::setup_gui_logging(config::find_logs_dir());
  log::install_panic_hook();

  if (auto fonts = register_fonts(); !fonts) {
    return report_startup_failure(fonts.error().message, folders);
  }

  config::AppSettings settings = config::load_settings(*folders);
  const config::AppSettings settings_at_start = settings;
  settle_start_settings(*folders, settings);

  Controller controller;
  controller.set_folders(*folders);
  engine::EngineOptions options;
  options.settings = settings;
  options.worker_log = config::get_worker_log_path(*folders);
  auto opened = engine::Engine::open(std::move(options));
  if (!opened) return report_startup_failure(opened.error().message, folders);
  controller.attach_engine(std::move(*opened));
  engine::Engine& engine = *controller.engine();
  controller.attach_settings_jobs(make_settings_jobs(controller, engine, *folders, settings));
  WindowState& state = controller.state();

  SystemTheme system_theme;
  controller.set_system_theme_reader([&system_theme] { return system_theme.dark(); });
  QObject::connect(&system_theme, &SystemTheme::changed, &state, [&] {
    if (state.theme_choice() == static_cast<int>(config::ThemeMode::System)) {
      state.set_dark_theme_active(system_theme.dark());
    }
  });

  install_callbacks(controller);
  register_qml_types(&controller.bridge(), &controller.state());

  // The index's own first picture comes from the status loop, off this thread.
  std::optional<std::int64_t> outdated;
  finish_ui_startup(controller, settings_at_start, outdated);

  std::unique_ptr<Tray> tray;
  const QIcon icon = app_icon();
  if (Tray::available()) {
    tray = std::make_unique<Tray>(state, icon);
  } else {
    logger()->warn("tray unavailable: the desktop has no system tray");
  }
  const bool show = !switches.minimized || switches.query || !tray;
  state.set_window_shown(show);

  QQmlApplicationEngine qml;
  qml.addImportPath(QStringLiteral("qrc:/"));
  qml.load(QUrl(QString::fromLatin1(kMainWindowUrl)));
  auto* window = qml.rootObjects().isEmpty()
                     ? nullptr
                     : qobject_cast<QQuickWindow*>(qml.rootObjects().constFirst());
  if (!window) return report_startup_failure("the main window could not be created", folders);
  if (!icon.isNull()) window->setIcon(icon);

  const auto quit = [&] {
    controller.begin_shutdown();
    QCoreApplication::quit();
  };
  auto* events = new WindowEvents(window);
  window->installEventFilter(events);
  QObject::connect(events, &WindowEvents::close_requested, &app, [&] {
    state.set_window_shown(false);
    window->hide();
    // Without a tray there is no way back to a hidden window: closing quits.
    if (tray && state.keep_in_tray_mirror()) {
      controller.run_blocking([&engine] { engine.recycle_idle_workers(); });
    } else {
      quit();
    }
  });
  QObject::connect(events, &WindowEvents::drag_over_changed, &state,
                   &WindowState::set_drop_overlay_visible);
  if (tray) {
    QObject::connect(tray.get(), &Tray::open_window, window,
                     [&] { bring_to_front(*window, state); });
    QObject::connect(tray.get(), &Tray::toggle_ocr, &app,
                     [&] { controller.bridge().set_ocr_enabled(!state.ocr_enabled_mirror()); });
    QObject::connect(tray.get(), &Tray::quit_app, &app, quit);
  }

  ShowRequestWatcher requests(data_dir);
  QObject::connect(&requests, &ShowRequestWatcher::requested, window, [&](const QString& query) {
    logger()->info("second launch: showing the window");
    logger()->debug("second launch query: \"{}\"", query.toStdString());
    bring_to_front(*window, state);
    const QString text = query.trimmed();
    if (!text.isEmpty()) emit controller.bridge().apply_search_scope(text);
  });
  requests.claim_now();

  StatusLoop status({
      .take_events = [&engine] { return engine.take_events(); },
      .read_counts = [&engine]() -> std::optional<engine::IndexCounts> {
        auto counts = engine.read_index_counts();
        return counts ? std::optional(*counts) : std::nullopt;
      },
      .model_status = [&engine] { return engine.model_status(); },
      .publish =
          [&controller](const IndexStatus& snapshot) {
            controller.ui_post(
                [&controller, snapshot] { write_index_status(controller.state(), snapshot); });
          },
  });
  engine.set_event_callback([&status] { status.wake(); });
  controller.set_status_refresher([&status] { status.refresh_counts(); });

  // Workers unused for a while are given back; at once while the window is hidden.
  QTimer idle_check;
  QObject::connect(&idle_check, &QTimer::timeout, &app, [&] {
    const bool hidden = !window->isVisible();
    controller.run_blocking([&engine, hidden] {
      if (hidden || engine.worker_idle_time() >= kIdleWorkerLimit) engine.recycle_idle_workers();
    });
  });
  idle_check.start(kIdleCheckInterval);

  if (auto started = engine.start(); !started) {
    return report_startup_failure(started.error().message, folders);
  }
  engine.request_rescan();

  if (show) {
    bring_to_front(*window, state);
    if (switches.query) {
      emit controller.bridge().apply_search_scope(QString::fromStdString(*switches.query));
    }
  }

  const int code = QApplication::exec();
  controller.begin_shutdown();
  engine.set_event_callback({});
  status.stop();
  idle_check.stop();
  return code;
}

}  // namespace vorn::app
