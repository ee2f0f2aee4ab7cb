#include "app/gui_session.h"

#include <unistd.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDirIterator>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMetaProperty>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/controller/add_folder.h"
#include "app/controller/context.h"
#include "app/controller/qt/register_qml_types.h"
#include "app/controller/qt/window_events.h"
#include "app/controller/search.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/shell_integration.h"
#include "app/controller/status.h"
#include "app/controller/ui_startup.h"
#include "app/controller/viewer/viewer.h"
#include "app/native_background.h"
#include "app/single_instance.h"
#include "app/system_theme.h"
#include "app/tray.h"
#include "core/config/json_file.h"
#include "core/config/settings.h"
#include "core/db/stats.h"
#include "core/engine/engine.h"
#include "core/log/log.h"
#include "core/mem/memory_report.h"

namespace vorn::app {

namespace {

using namespace std::chrono_literals;

constexpr const char* kFontFolder = ":/VornPdf/ui/assets/fonts";
constexpr const char* kIconFolder = ":/VornPdf/ui/assets/icons";
constexpr const char* kMainWindowUrl = "qrc:/VornPdf/ui/shell/AppWindow.qml";
constexpr auto kIdleCheckInterval = 30s;
constexpr auto kIdleWorkerLimit = 300s;
constexpr auto kFirstFrameWaitLimit = 1s;
// The viewer's page view and bars, which a start with nothing open leaves out of its first frame.
constexpr std::array kViewerPartUrls{
    "qrc:/VornPdf/ui/viewer/PageView.qml",      "qrc:/VornPdf/ui/viewer/ViewerActionBar.qml",
    "qrc:/VornPdf/ui/viewer/ViewerToolbar.qml", "qrc:/VornPdf/ui/viewer/SelectionActionBar.qml",
    "qrc:/VornPdf/ui/viewer/MatchStepper.qml",  "qrc:/VornPdf/ui/viewer/ContentsPanel.qml",
    "qrc:/VornPdf/ui/library/PinsPanel.qml"};

std::shared_ptr<spdlog::logger> logger() { return log::get("vornpdf::controller"); }

// The packed sizes of the window and tray icon, read off the GUI thread: a QIcon made from the
// files would decode each of them on it.
std::vector<QImage> read_icon_images() {
  std::vector<QImage> images;
  QDirIterator it(QString::fromLatin1(kIconFolder), {QStringLiteral("vornpdf-*.png")}, QDir::Files);
  while (it.hasNext()) {
    QImage image(it.next());
    if (!image.isNull()) images.push_back(std::move(image));
  }
  return images;
}

QIcon app_icon(const std::vector<QImage>& images) {
  QIcon icon;
  for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
  return icon;
}

// Runs `work` on a thread of its own while this thread turns its event loop, and gives back what
// it returned.
template <typename Work>
std::invoke_result_t<Work> beside_event_loop(Work&& work) {
  std::optional<std::invoke_result_t<Work>> result;
  QEventLoop loop;
  std::atomic<bool> done = false;
  std::thread thread([&] {
    result.emplace(work());
    done = true;
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  // A quit asked for meanwhile ends the loop early: the work is waited for all the same.
  while (!done) loop.exec();
  thread.join();
  return std::move(*result);
}

// Turns the event loop while the image item of that object name is still loading (an image that
// decodes on a thread of its own), so that the frame about to be made shows it.
void wait_for_image(const QQuickWindow& window, const char* name) {
  QObject* image = window.findChild<QObject*>(QString::fromLatin1(name));
  if (!image) return;
  const QMetaProperty status =
      image->metaObject()->property(image->metaObject()->indexOfProperty("status"));
  constexpr int kLoading = 2;  // QQuickImageBase::Loading
  if (!status.isValid() || status.read(image).toInt() != kLoading) return;
  QEventLoop loop;
  QObject::connect(image, status.notifySignal(), &loop,
                   loop.metaObject()->method(loop.metaObject()->indexOfSlot("quit()")));
  // A quit asked for meanwhile ends the loop early: the image is waited for all the same.
  while (status.read(image).toInt() == kLoading) loop.exec();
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

// The preferred size is for a common screen; a small or highly scaled one gets what it has room
// for, so that no part of the window (the dock at its bottom) starts off screen. The frame the
// window manager adds counts too, once it is known.
void fit_to_screen(QQuickWindow& window) {
  const QScreen* screen = window.screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = window.frameMargins();
  const int room_w = area.width() - frame.left() - frame.right();
  const int room_h = area.height() - frame.top() - frame.bottom();
  if (room_w <= 0 || room_h <= 0) return;
  // A screen lower than the window's minimum height (1024 x 600 less a panel) gets a window
  // that fits, maximised too: the rows above the results hold at that height, and a dock cut
  // off at the bottom holds nothing. Below its minimum width the layout does not hold: a screen
  // narrower than that keeps it.
  if (room_h < window.minimumHeight()) window.setMinimumHeight(room_h);
  const int width = std::max(std::min(window.width(), room_w), window.minimumWidth());
  const int height = std::max(std::min(window.height(), room_h), window.minimumHeight());
  const int left = area.left() + frame.left();
  const int top = area.top() + frame.top();
  const int x = std::clamp(window.x(), left, std::max(left, left + room_w - width));
  const int y = std::clamp(window.y(), top, std::max(top, top + room_h - height));
  if (QRect(x, y, width, height) != window.geometry()) window.setGeometry(x, y, width, height);
}

}  // namespace

namespace {

// Every font the module carries, registered before the window is made: a font the font database
// refuses would silently fall back to another family, so it stops the start instead. The font
// database locks, so this may run off the GUI thread. Once per process: window tests start
// several sessions.
Result<void> add_font_files() {
  static std::atomic<bool> added = false;
  if (added) return {};
  QDirIterator it(QString::fromLatin1(kFontFolder), {QStringLiteral("*.ttf")}, QDir::Files);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFontDatabase::addApplicationFont(path) < 0) {
      return make_error("the font " + QFileInfo(path).fileName().toStdString() +
                        " could not be loaded");
    }
  }
  added = true;
  return {};
}

// On the GUI thread: characters the UI families lack (arrows, maths signs, Greek) come from the
// symbol cut, and texts that name no family use the body family.
void use_font_families() {
  for (const char* family : {"Vorn Sans", "Vorn Sans Expanded", "Vorn Sans SemiExpanded"}) {
    QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Vorn Symbols"));
  }
  QGuiApplication::setFont(QFont(QStringLiteral("Vorn Sans")));
}

}  // namespace

Result<void> register_fonts() {
  if (auto added = add_font_files(); !added) return added;
  use_font_families();
  return {};
}

namespace {

std::optional<std::int64_t> resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6));
  }
  return std::nullopt;
}

// From the start time the kernel records (in clock ticks since boot) to now.
std::optional<double> milliseconds_since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 22 of the line; the state is field 3, the first after the name.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  timespec now{};
  if (field.empty() || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const double start_s = std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double now_s = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  return (now_s - start_s) * 1000.0;
}

}  // namespace

GuiSession::GuiSession() = default;

Result<std::unique_ptr<GuiSession>> GuiSession::start(const GuiStart& start) {
  std::unique_ptr<GuiSession> session(new GuiSession());
  session->controller_ = std::make_unique<Controller>();
  Controller& controller = *session->controller_;
  // The window's QML types load on the QML engine's own thread while the rest of the start opens
  // the index and fills the window state; the window is made from them once both are done. That
  // thread hands some of its steps (the set-up of a QML plugin) to this one and waits for them,
  // so the long steps below run on threads of their own while this one turns its event loop.
  register_qml_types(&controller.bridge(), &controller.state());
  session->qml_ = std::make_unique<QQmlApplicationEngine>();
  session->qml_->addImportPath(QStringLiteral("qrc:/"));
  QQmlComponent window_component(session->qml_.get(), QUrl(QString::fromLatin1(kMainWindowUrl)),
                                 QQmlComponent::Asynchronous);
  auto icon_images = std::async(std::launch::async, read_icon_images);

  config::AppSettings settings = config::load_settings(start.folders);
  const config::AppSettings settings_at_start = settings;
  settle_start_settings(start.folders, settings);
  controller.set_folders(start.folders);
  engine::EngineOptions options;
  options.settings = settings;
  options.downloads_wait_for_setup = true;
  options.workers_wait_for_start = true;
  options.worker_exe = start.worker_exe;
  options.worker_log = config::get_worker_log_path(start.folders);
  // The fonts register on that thread too: the window's types load meanwhile, and it is made
  // only after both.
  auto [fonts, opened] = beside_event_loop([&options] {
    Result<void> added = add_font_files();
    Result<std::unique_ptr<engine::Engine>> engine = make_error("the fonts were not registered");
    if (added) engine = engine::Engine::open(std::move(options));
    return std::pair(std::move(added), std::move(engine));
  });
  if (!fonts) return std::unexpected(fonts.error());
  use_font_families();
  if (!opened) return std::unexpected(opened.error());
  controller.attach_engine(std::move(*opened));
  WindowState& state = controller.state();
  state.set_index_set_aside_text(
      QString::fromStdString(index_set_aside_text(controller.engine()->index_set_aside())));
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
  // The index counters' first picture comes from the status loop, off the GUI thread; until it
  // is in, the window claims nothing about the index.
  state.set_index_status_pending(true);
  finish_ui_startup(controller, settings_at_start, std::nullopt);
  // A damaged settings.json was set aside (at the load, or at the start's first save over a file
  // that could not be read): the user learns that their settings were kept, not lost.
  if (auto backup =
          config::take_set_aside_name(start.folders.config_dir / config::kSettingsFileName)) {
    show_settings_set_aside_notice(state, *backup);
  }
  session->settings_at_start_ = settings_at_start;

  session->icon_ = app_icon(icon_images.get());
  // Only a tray lets the window stay hidden: for a start in the tray it comes first, otherwise
  // after the first frame. Whether the desktop has one is known at once.
  session->tray_possible_ = Tray::available();
  state.set_tray_available(session->tray_possible_);
  if (!session->tray_possible_) logger()->warn("tray unavailable: the desktop has no system tray");
  const bool stay_in_tray = start.minimized && !start.query;
  if (stay_in_tray) session->make_tray();
  // The window is made hidden and shown once it has its size and its background, so that the
  // desktop maps it only then.
  const bool show = !stay_in_tray || !session->tray_;
  state.set_window_shown(false);

  // The index's first status is read beside the window's creation, so that it is in by the
  // first frame or soon after; until then the window claims nothing about the index.
  session->start_status();

  {
    QEventLoop loaded;
    QObject::connect(&window_component, &QQmlComponent::statusChanged, &loaded, &QEventLoop::quit);
    // A quit asked for meanwhile ends the loop early: the window is made all the same, and the
    // program ends once the start is done.
    while (window_component.isLoading()) loaded.exec();
  }
  session->window_root_.reset(window_component.isReady() ? window_component.create() : nullptr);
  session->window_ = qobject_cast<QQuickWindow*>(session->window_root_.get());
  if (!session->window_) {
    logger()->error("the main window could not be created: {}",
                    window_component.errorString().toStdString());
    return make_error("the main window could not be created");
  }
  if (!session->icon_.isNull()) session->window_->setIcon(session->icon_);
  fit_to_screen(*session->window_);
  // From the moment it is mapped the desktop shows the window in the colour its first frame fills
  // it with, not black.
  set_native_background(*session->window_, session->window_->color());
  QObject::connect(session->window_, &QQuickWindow::colorChanged, session->window_,
                   [window = session->window_](const QColor& colour) {
                     set_native_background(*window, colour);
                   });
  // The window manager's frame is known only once the window is on screen.
  QObject::connect(
      session->window_, &QQuickWindow::frameSwapped, session->window_,
      [window = session->window_] { fit_to_screen(*window); },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));

  session->requests_ = std::make_unique<ShowRequestWatcher>(start.folders.local_data_dir);
  session->wire();

  if (show) {
    wait_for_image(*session->window_, "mascot_sheet");
    session->bring_to_front();
    if (start.query) {
      emit controller.bridge().apply_search_scope(QString::fromStdString(*start.query));
    }
  }
  session->requests_->claim_now();
  mem::log_memory_use("ui up");
  if (const char* report = std::getenv("VORNPDF_START_REPORT"); report && *report) {
    session->report_first_frame(report);
  }
  // What the first frame does not show waits for it; a start in the tray has no frame to wait
  // for, and a window the desktop never exposes (another workspace) waits a second at most.
  GuiSession* raw = session.get();
  if (show) {
    connect(
        raw->window_, &QQuickWindow::frameSwapped, raw, [raw] { raw->after_first_frame(); },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kFirstFrameWaitLimit, raw, [raw] { raw->after_first_frame(); });
  } else {
    QMetaObject::invokeMethod(
        raw, [raw] { raw->after_first_frame(); }, Qt::QueuedConnection);
  }
  return session;
}

void GuiSession::make_tray() {
  if (tray_ || !tray_possible_) return;
  WindowState& state = controller_->state();
  tray_ = std::make_unique<Tray>(state, icon_);
  connect(tray_.get(), &Tray::open_window, this, &GuiSession::bring_to_front);
  connect(tray_.get(), &Tray::toggle_ocr, this,
          [this, &state] { controller_->bridge().set_ocr_enabled(!state.ocr_enabled_mirror()); });
  connect(tray_.get(), &Tray::quit_app, this, &GuiSession::quit_requested);
}

// In the order the user meets them: the tray beside the window, the indexer's first scan, the
// meaning model's warm-up, and the notice that may follow the window.
void GuiSession::after_first_frame() {
  if (after_first_frame_ran_) return;
  after_first_frame_ran_ = true;
  Controller& controller = *controller_;
  engine::Engine& engine = *controller.engine();
  make_tray();
  if (auto started = engine.start(); !started) {
    logger()->error("the indexer did not start: {}", started.error().message);
  }
  engine.request_rescan();
  load_viewer_parts();
  if (controller.state().window_shown()) {
    if (auto* search = find_search_controller(controller)) search->start_embedder_warmup();
  }
  // The notice may need the index's count of files an older extractor read: counted on the pool,
  // the notice follows a moment after the window.
  controller.run_blocking([&controller, settings = settings_at_start_] {
    std::optional<std::int64_t> outdated;
    (void)with_index_reader(*controller.engine(), [&](db::Connection& conn) -> Result<void> {
      if (auto count = db::count_files_below_extract_version(conn)) outdated = *count;
      return {};
    });
    controller.ui_post([&controller, settings, outdated] {
      show_start_notice(controller.state(), settings, outdated);
    });
  });
  mem::log_memory_use("started");
}

// The parts load on the engine's loader thread; once all are in, the window makes its page views
// from them, so that the first page opened neither waits for them nor is drawn without them.
void GuiSession::load_viewer_parts() {
  const auto all_in = [this] {
    return std::ranges::none_of(viewer_parts_, [](const auto& part) { return part->isLoading(); });
  };
  const auto tell_window = [this] {
    if (window_root_) window_root_->setProperty("viewer_parts_loaded", true);
  };
  for (const char* url : kViewerPartUrls) {
    viewer_parts_.push_back(std::make_unique<QQmlComponent>(
        qml_.get(), QUrl(QString::fromLatin1(url)), QQmlComponent::Asynchronous));
  }
  for (const auto& part : viewer_parts_) {
    connect(part.get(), &QQmlComponent::statusChanged, this, [all_in, tell_window] {
      if (all_in()) tell_window();
    });
  }
  if (all_in()) tell_window();
}

// For the start-up benchmark and the program's own tests, which need the figures of the real
// executable: after the first frame reached the screen, the time it came, the resident memory
// and the properties the window binds to are written to `path`; then the program quits as the
// user would quit it.
void GuiSession::report_first_frame(const std::string& path) {
  connect(
      window_, &QQuickWindow::frameSwapped, this,
      [this, path] {
        // On the render thread, at the moment the frame was swapped.
        const auto at = std::chrono::steady_clock::now().time_since_epoch();
        QMetaObject::invokeMethod(
            this, [this, path, at] { write_start_report(path, at); }, Qt::QueuedConnection);
      },
      static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

void GuiSession::write_start_report(const std::string& path,
                                    std::chrono::steady_clock::duration at) {
  std::ofstream out(path, std::ios::trunc);
  out << "first_frame_steady_ns\t"
      << std::chrono::duration_cast<std::chrono::nanoseconds>(at).count() << "\n";
  if (auto since = milliseconds_since_process_start()) out << "first_frame_ms\t" << *since << "\n";
  if (auto rss = resident_kib()) out << "rss_kib\t" << *rss << "\n";
  const auto properties = [&out](const char* kind, const QObject* object) {
    if (!object) return;
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
      const QMetaProperty p = meta->property(i);
      const QVariant read = p.read(object);
      QString value;
      // Lists say how long they are: a model by its row count, a list of texts by its entries.
      if (auto* model = qobject_cast<QAbstractItemModel*>(read.value<QObject*>())) {
        value = QString::number(model->rowCount());
      } else if (read.metaType() == QMetaType::fromType<QStringList>()) {
        value = read.toStringList().join(QStringLiteral(" | ")).left(200);
      } else {
        value = read.toString().left(200);
      }
      value.replace(QLatin1Char('\n'), QLatin1Char(' '))
          .replace(QLatin1Char('\t'), QLatin1Char(' '));
      out << kind << "\t" << p.name() << "\t" << value.toStdString() << "\n";
    }
  };
  properties("state", &controller_->state());
  properties("root", window_);
  // The window-only state lives in QML singletons: each reached through a one-line component.
  for (const auto& [kind, singleton] :
       {std::pair{"root_state", "RootState"}, std::pair{"dock_status", "DockStatus"},
        std::pair{"tips", "Tips"}, std::pair{"mascot_state", "MascotState"},
        std::pair{"search_requests", "SearchRequests"}}) {
    QQmlComponent probe(qml_.get());
    probe.setData(
        QStringLiteral("import QtQml\nimport VornPdf\nQtObject { property QtObject state: %1 }")
            .arg(QLatin1String(singleton))
            .toUtf8(),
        QUrl());
    std::unique_ptr<QObject> holder(probe.create());
    if (holder) properties(kind, holder->property("state").value<QObject*>());
  }
  out.close();
  emit quit_requested();
}

void GuiSession::wire() {
  Controller& controller = *controller_;
  WindowState& state = controller.state();
  engine::Engine& engine = *controller.engine();

  auto* events = new WindowEvents(window_);
  window_->installEventFilter(events);
  connect(events, &WindowEvents::close_requested, this, [this, &controller, &state, &engine] {
    // A window manager places a window shown again as it places a new one; a place the program
    // names is kept, so the window comes back from the tray where the user left it.
    const QPoint place = window_->position();
    state.set_window_shown(false);
    window_->hide();
    window_->setPosition(place);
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

  connect(requests_.get(), &ShowRequestWatcher::requested, this,
          [this, &controller](const QString& query) {
            logger()->info("second launch: showing the window");
            logger()->debug("second launch query: \"{}\"", query.toStdString());
            bring_to_front();
            const QString text = query.trimmed();
            if (!text.isEmpty()) emit controller.bridge().apply_search_scope(text);
          });

  controller.set_front_raiser([this] { bring_to_front(); });

  // Workers unused for a while are given back; at once while the window is hidden.
  connect(&idle_check_, &QTimer::timeout, this, [this, &controller, &engine] {
    const bool hidden = !window_->isVisible();
    controller.run_blocking([&engine, hidden] {
      if (hidden || engine.worker_idle_time() >= kIdleWorkerLimit) engine.recycle_idle_workers();
    });
  });
  idle_check_.start(kIdleCheckInterval);
}

void GuiSession::start_status() {
  Controller& controller = *controller_;
  engine::Engine& engine = *controller.engine();
  status_ = std::make_unique<StatusLoop>(StatusLoop::Sources{
      .take_events = [&engine] { return engine.take_events(); },
      .read_counts = [&engine]() -> std::optional<engine::IndexCounts> {
        auto counts = engine.read_index_counts();
        return counts ? std::optional(*counts) : std::nullopt;
      },
      .model_status = [&engine] { return engine.model_status(); },
      // Touched on the GUI thread only: whether a status was shown before.
      .publish =
          [&controller, seen = std::make_shared<bool>(false)](const IndexStatus& snapshot) {
            controller.ui_post([&controller, snapshot, seen] {
              show_index_status(controller, snapshot, !*seen);
              *seen = true;
            });
          },
      // A search made while files were still being read fills in as they land.
      .index_changed =
          [&controller] {
            controller.ui_post([&controller] {
              if (auto* search = find_search_controller(controller)) search->refresh_quietly();
              // Pins whose files were not in the index take their ids once the files are back.
              Viewer& viewer = controller_viewer(controller);
              if (viewer.has_stale_pins()) viewer.recheck_pins();
              viewer.follow_files_on_disk();
            });
          },
  });
  StatusLoop& status = *status_;
  engine.set_event_callback([&status] { status.wake(); });
  controller.set_status_refresher([&status] { status.refresh_counts(); });
  // The first index status is read at once rather than at the indexer's first event, so that the
  // window's wait for it is short and always ends.
  status.refresh_counts();
  controller.set_download_retry_noter([&status] { status.note_download_retry(); });
  controller.set_meaning_on_noter([&status] { status.note_meaning_switched_on(); });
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
  window_root_.reset();
  viewer_parts_.clear();
  qml_.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  system_theme_.reset();
  // The controller hands the last settings change to the indexer and settings.json before it
  // stops the engine.
  controller_.reset();
}

}  // namespace vorn::app
