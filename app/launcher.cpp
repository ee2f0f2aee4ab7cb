#include "app/launcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/controller/clipboard.h"
#include "app/gui_session.h"
#include "app/scene_graph.h"
#include "app/single_instance.h"
#include "core/cli/index_bench.h"
#include "core/config/app_folders.h"
#include "core/db/connection.h"
#include "core/error.h"
#include "core/log/log.h"
#include "core/log/panic.h"
#include "core/platform/instance_lock.h"
#include "core/platform/termination.h"
#include "core/startup/process_mode.h"

namespace vorn::app {

namespace {

namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> logger() { return log::get("vornpdf::controller"); }

// Whether a message box can be seen: a real platform plugin with a display to show it on.
bool display_available() {
  if (!QGuiApplication::instance()) return false;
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

// Set while the application object connects to the display: a failure there is Qt's fatal
// message, which would abort the process with nothing said.
bool g_connecting_display = false;
// The last warning Qt gave while connecting, which names the display it could not reach.
std::string g_display_warning;

// Neither an X nor a Wayland display to show the window on, and no platform chosen that needs
// none: the reason to give, or nothing when Qt may try.
std::optional<std::string> missing_display(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=")) {
      return std::nullopt;
    }
  }
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return std::nullopt;
  return "no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set";
}

// Qt's own messages go to our log rather than to standard error.
void log_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
  static const auto qt = log::get("vornpdf::qt");
  const std::string text = message.toStdString();
  if (g_connecting_display) {
    if (type == QtWarningMsg) g_display_warning = text;
    if (type == QtFatalMsg) {
      // Qt aborts after a fatal message; end as any other failed start instead.
      const std::string reason =
          g_display_warning.empty() ? text.substr(0, text.find('\n')) : g_display_warning;
      std::fprintf(stderr, "startup failed: %s\n", reason.c_str());
      std::fflush(stderr);
      std::_Exit(1);
    }
  }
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
  if (auto missing = missing_display(argc, argv)) return report_startup_failure(*missing, {});
  // First: the clipboard query and the start-up message box need the application object.
  g_connecting_display = true;
  QApplication app(argc, argv);
  g_connecting_display = false;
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
    // The index benchmark holds the lock too while it works on this index, and no window
    // would ever take the request.
    const fs::path index = data_dir / db::kIndexDbFileName;
    if (cli::index_benchmark_running(index)) {
      return report_startup_failure("the index benchmark is running on " + index.string() +
                                        "; start VornPdf again once it has ended",
                                    folders);
    }
    // Another instance runs: hand the request over and end.
    if (auto written = write_show_request(data_dir, switches.query.value_or("")); !written) {
      return report_startup_failure(written.error().message, folders);
    }
    return 0;
  }
  remove_leftover_requests(data_dir);

  log::setup_gui_logging(config::find_logs_dir());
  log::install_panic_hook();

  // Logout, shutdown and `kill` end the program as the tray's Quit does: the event loop returns
  // and the shut-down writes every state file that is due. A signal during the start is acted
  // on once the loop runs.
  auto termination = platform::TerminationNotice::install();
  std::unique_ptr<QSocketNotifier> termination_watch;
  // The start turns event loops of its own while it waits (for the index, for the window's QML):
  // a signal seen in one of them would end only that loop, so it is remembered for the start's
  // end.
  bool terminated = false;
  if (termination) {
    termination_watch =
        std::make_unique<QSocketNotifier>((*termination)->fd(), QSocketNotifier::Read);
    QObject::connect(termination_watch.get(), &QSocketNotifier::activated, &app,
                     [notice = termination->get(), &terminated] {
                       if (const int signal = notice->take(); signal != 0) {
                         logger()->info("signal {} received: quitting", signal);
                         terminated = true;
                         QCoreApplication::quit();
                       }
                     });
  } else {
    logger()->warn("termination signals not caught: {}", termination.error().message);
  }

  select_scene_graph(data_dir / kSceneGraphProbeFile);

  GuiStart start;
  start.folders = *folders;
  start.minimized = switches.minimized;
  start.query = switches.query;
  auto session = GuiSession::start(start);
  if (!session) return report_startup_failure(session.error().message, folders);
  QObject::connect(session->get(), &GuiSession::quit_requested, &app, &QCoreApplication::quit);

  const int code = terminated ? 0 : QApplication::exec();
  session->reset();
  return code;
}

}  // namespace vorn::app
