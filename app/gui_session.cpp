#include "app/gui_session.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <chrono>

#include "app/controller/add_folder.h"
#include "app/controller/context.h"
#include "app/controller/qt/register_qml_types.h"
#include "app/controller/qt/window_events.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/status.h"
#include "app/controller/ui_startup.h"
#include "app/launcher.h"
#include "app/shell_integration.h"
#include "app/single_instance.h"
#include "app/system_theme.h"
#include "app/tray.h"
#include "core/config/settings.h"
#include "core/engine/engine.h"
#include "core/log/log.h"

namespace vorn::app {

namespace {

using namespace std::chrono_literals;

constexpr const char* kFontFolder = ":/VornPdf/ui/assets/fonts";
constexpr const char* kIconFolder = ":/VornPdf/ui/assets/icons";
constexpr const char* kMainWindowUrl = "qrc:/VornPdf/ui/shell/AppWindow.qml";
constexpr auto kIdleCheckInterval = 30s;
constexpr auto kIdleWorkerLimit = 300s;

std::shared_ptr<spdlog::logger> logger() { return log::get("vornpdf::controller"); }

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

}  // namespace

// Every font the module carries, registered before any QML loads: a font the font database
// refuses would silently fall back to another family, so it stops the start instead. Characters
// the UI families lack (arrows, maths signs, Greek) come from the symbol cut, and texts that name
// no family use the body family. Once per process: window tests start several sessions.
Result<void> register_fonts() {
  static bool registered = false;
  if (registered) return {};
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
  registered = true;
  return {};
}

GuiSession::GuiSession() = default;

Result<std::unique_ptr<GuiSession>> GuiSession::start(const GuiStart& start) {
  if (auto fonts = register_fonts(); !fonts) return std::unexpected(fonts.error());
  std::unique_ptr<GuiSession> session(new GuiSession());
  config::AppSettings settings = config::load_settings(start.folders);
  const config::AppSettings settings_at_start = settings;
  settle_start_settings(start.folders, settings);

  session->controller_ = std::make_unique<Controller>();
  Controller& controller = *session->controller_;
  controller.set_folders(start.folders);
  engine::EngineOptions options;
  options.settings = settings;
  options.worker_exe = start.worker_exe;
  options.worker_log = config::get_worker_log_path(start.folders);
  auto opened = engine::Engine::open(std::move(options));
  if (!opened) return std::unexpected(opened.error());
  controller.attach_engine(std::move(*opened));
  WindowState& state = controller.state();
  controller.attach_settings_jobs(
      make_settings_jobs(controller, *controller.engine(), start.folders, settings));

  session->system_theme_ = std::make_unique<SystemTheme>();
  SystemTheme& theme = *session->system_theme_;
  controller.set_system_theme_reader([&theme] { return theme.dark(); });
  QObject::connect(&theme, &SystemTheme::changed, &state, [&theme, &state] {
    if (state.theme_choice() == static_cast<int>(config::ThemeMode::System)) {
      state.set_dark_theme_active(theme.dark());
    }
  });

  set_up_shell_integration(controller, settings.launch_at_login);
  install_callbacks(controller);
  register_qml_types(&controller.bridge(), &controller.state());
  // The index counters' first picture comes from the status loop, off the GUI thread.
  finish_ui_startup(controller, settings_at_start, std::nullopt);

  const QIcon icon = app_icon();
  if (Tray::available()) {
    session->tray_ = std::make_unique<Tray>(state, icon);
  } else {
    logger()->warn("tray unavailable: the desktop has no system tray");
  }
  const bool show = !start.minimized || start.query || !session->tray_;
  state.set_window_shown(show);

  session->qml_ = std::make_unique<QQmlApplicationEngine>();
  session->qml_->addImportPath(QStringLiteral("qrc:/"));
  session->qml_->load(QUrl(QString::fromLatin1(kMainWindowUrl)));
  const auto roots = session->qml_->rootObjects();
  session->window_ = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.constFirst());
  if (!session->window_) return make_error("the main window could not be created");
  if (!icon.isNull()) session->window_->setIcon(icon);

  session->requests_ = std::make_unique<ShowRequestWatcher>(start.folders.local_data_dir);
  session->wire();

  engine::Engine& engine = *controller.engine();
  if (auto started = engine.start(); !started) return std::unexpected(started.error());
  engine.request_rescan();

  if (show) {
    session->bring_to_front();
    if (start.query) {
      emit controller.bridge().apply_search_scope(QString::fromStdString(*start.query));
    }
  }
  session->requests_->claim_now();
  return session;
}

void GuiSession::wire() {
  Controller& controller = *controller_;
  WindowState& state = controller.state();
  engine::Engine& engine = *controller.engine();

  auto* events = new WindowEvents(window_);
  window_->installEventFilter(events);
  connect(events, &WindowEvents::close_requested, this, [this, &controller, &state, &engine] {
    state.set_window_shown(false);
    window_->hide();
    // Without a tray there is no way back to a hidden window: closing quits.
    if (tray_ && state.keep_in_tray_mirror()) {
      controller.run_blocking([&engine] { engine.recycle_idle_workers(); });
    } else {
      emit quit_requested();
    }
  });
  connect(events, &WindowEvents::drag_over_changed, &state, &WindowState::set_drop_overlay_visible);
  connect(events, &WindowEvents::files_dropped, this,
          [&controller](const QList<QUrl>& urls) { handle_dropped_urls(controller, urls); });

  if (tray_) {
    connect(tray_.get(), &Tray::open_window, this, &GuiSession::bring_to_front);
    connect(tray_.get(), &Tray::toggle_ocr, this,
            [&] { controller.bridge().set_ocr_enabled(!state.ocr_enabled_mirror()); });
    connect(tray_.get(), &Tray::quit_app, this, &GuiSession::quit_requested);
  }

  connect(requests_.get(), &ShowRequestWatcher::requested, this,
          [this, &controller](const QString& query) {
            logger()->info("second launch: showing the window");
            logger()->debug("second launch query: \"{}\"", query.toStdString());
            bring_to_front();
            const QString text = query.trimmed();
            if (!text.isEmpty()) emit controller.bridge().apply_search_scope(text);
          });

  status_ = std::make_unique<StatusLoop>(StatusLoop::Sources{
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
  StatusLoop& status = *status_;
  engine.set_event_callback([&status] { status.wake(); });
  controller.set_status_refresher([&status] { status.refresh_counts(); });

  // Workers unused for a while are given back; at once while the window is hidden.
  connect(&idle_check_, &QTimer::timeout, this, [this, &controller, &engine] {
    const bool hidden = !window_->isVisible();
    controller.run_blocking([&engine, hidden] {
      if (hidden || engine.worker_idle_time() >= kIdleWorkerLimit) engine.recycle_idle_workers();
    });
  });
  idle_check_.start(kIdleCheckInterval);
}

void GuiSession::bring_to_front() {
  controller_->state().set_window_shown(true);
  window_->show();
  if (window_->windowStates() & Qt::WindowMinimized) {
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
  }
  window_->raise();
  window_->requestActivate();
}

GuiSession::~GuiSession() {
  idle_check_.stop();
  if (controller_) {
    controller_->begin_shutdown();
    if (controller_->engine()) controller_->engine()->set_event_callback({});
  }
  status_.reset();
  requests_.reset();
  tray_.reset();
  // The window goes before the state it binds to; the scene graph hands its textures back
  // through deferred deletes, run here so that nothing outlives the session.
  if (window_) {
    window_->hide();
    window_->releaseResources();
  }
  qml_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  system_theme_.reset();
  // The controller hands the last settings change to the indexer and settings.json before it
  // stops the engine.
  controller_.reset();
}

}  // namespace vorn::app
