// The viewer panes' window callbacks: paging, zoom, compare, contents, selections, copies, the
// clips window, pins and opening outside, on the viewer of the controller's window.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "app/controller/context.h"
#include "app/controller/search.h"
#include "app/controller/viewer/clips_window.h"
#include "app/controller/viewer/library.h"
#include "app/controller/viewer/pins.h"
#include "app/controller/viewer/viewer.h"
#include "app/controller/viewer_access.h"
#include "core/config/lists.h"
#include "core/engine/engine.h"
#include "core/log/log.h"
#include "core/query/search_hit.h"
#include "core/query/utf16_offsets.h"
#include "core/update/external_viewer.h"

namespace vorn::app {

namespace {

constexpr std::string_view kUnwritablePathMessage =
    "Could not copy the path: the file's name holds characters that are not valid text";

// A file path the window lists (a result or a history or favourite row) in place of a name that
// is not valid text: the row shows U+FFFD for what it cannot show, and that text names no file.
// Copied, it would hand the user a path that does not exist.
bool is_unwritable_listed_path(WindowState& state, const QString& text) {
  if (!text.contains(QChar(0xFFFD))) return false;
  std::error_code ec;
  if (std::filesystem::symlink_status(std::filesystem::path(text.toStdString()), ec).type() !=
      std::filesystem::file_type::not_found) {
    return false;
  }
  for (const ResultRowData& row : state.result_rows()->rows()) {
    for (const PageHitData& page : row.pages) {
      if (page.path == text) return true;
    }
  }
  for (const LibraryRowModel* rows : {state.history_rows(), state.favourite_rows()}) {
    for (const LibraryRowData& row : rows->rows()) {
      if (row.path == text) return true;
    }
  }
  return false;
}

constexpr std::chrono::seconds kFailedSaveRetry{10};

// The window's state object seen as the viewer's window.
class QtStageWindow final : public StageWindow {
 public:
  explicit QtStageWindow(Controller& controller) : c_(controller) {}

  PaneViewState read_pane(int pane) const override { return view(pane)->read(); }
  void write_pane(int pane, const PaneViewState& state) override { view(pane)->write(state); }
  bool compare_open() const override { return c_.state().compare_open(); }
  void set_compare_open(bool open) override { c_.state().set_compare_open(open); }
  int active_pane() const override { return c_.state().active_pane(); }
  void set_active_pane(int pane) override { c_.state().set_active_pane(pane); }
  double device_scale() const override {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      if (qobject_cast<QQuickWindow*>(window)) return window->devicePixelRatio();
    }
    return qApp ? qApp->devicePixelRatio() : 1.0;
  }
  void show_toast(const std::string& text) override { c_.show_toast(QString::fromStdString(text)); }
  void set_pin_rows(const std::vector<PinnedRowData>& rows) override {
    c_.state().pin_rows()->set_rows(QList<PinnedRowData>(rows.begin(), rows.end()));
  }
  void set_library_rows(const std::vector<LibraryRowData>& history,
                        const LibraryRowList& favourites) override {
    c_.state().history_rows()->set_rows(QList<LibraryRowData>(history.begin(), history.end()));
    c_.state().favourite_rows()->set_made_rows(
        static_cast<int>(std::min<std::size_t>(favourites.size(), INT_MAX)),
        [favourites](int row) { return favourites[static_cast<std::size_t>(row)]; },
        favourites.revision());
  }
  void show_copy_choices(const std::vector<LibraryRowData>& copies, int page,
                         bool reveal) override {
    c_.state().copy_choices()->set_rows(QList<LibraryRowData>(copies.begin(), copies.end()));
    c_.state().set_copy_choice_page(page);
    c_.state().set_copy_choice_reveal(reveal);
    c_.state().set_copy_chooser_visible(true);
  }
  // QClipboard reports no failures on X11 and Wayland; a missing clipboard is the one we see.
  std::optional<std::string> copy_text(const std::string& text) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
      return "The selected clipboard is not supported with the current system configuration.";
    clipboard->setText(QString::fromStdString(text));
    return std::nullopt;
  }
  std::optional<std::string> copy_html(const std::string& html, const std::string& plain) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
      return "The selected clipboard is not supported with the current system configuration.";
    auto* data = new QMimeData;
    data->setHtml(QString::fromStdString(html));
    data->setText(QString::fromStdString(plain));
    clipboard->setMimeData(data);
    return std::nullopt;
  }
  std::optional<std::string> copy_image(const QImage& image) override {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
      return "The selected clipboard is not supported with the current system configuration.";
    clipboard->setImage(image);
    return std::nullopt;
  }

 private:
  PaneView* view(int pane) const {
    return pane == 1 ? c_.state().pane_view_compare() : c_.state().pane_view_main();
  }
  Controller& c_;
};

// Every PageSource call fails: a controller without an engine (tests of other areas).
class NoPages final : public PageSource {
 public:
  Result<RenderedPage> render(const RenderCall&) override { return make_error("no index open"); }
  Result<std::vector<OcrWordBox>> words(const std::filesystem::path&, std::uint32_t) override {
    return make_error("no index open");
  }
  Result<std::vector<OutlineEntry>> outline(const std::filesystem::path&) override {
    return make_error("no index open");
  }
};

// The clips window, loaded into the window's QML engine at the first float.
class QtClipsWindow final : public ClipsWindow {
 public:
  explicit QtClipsWindow(Controller& controller) : c_(controller) {}

  ClipModel* model() { return &model_; }
  // Creates the clips window on first use; the error text when it cannot be made.
  std::optional<std::string> make_ready() {
    if (window()) return std::nullopt;
    return error_;
  }

  void insert_clip(int index, const QImage& image, const QString& label,
                   const ClipRect& rect) override {
    model_.insert_row(index, ClipItem{image, label, rect.x, rect.y, rect.width, rect.height});
  }
  void remove_clip(int index) override { model_.remove_row(index); }
  void set_clip_rect(int index, const ClipRect& rect) override {
    if (index < 0 || index >= model_.rows().size()) return;
    ClipItem item = model_.rows()[index];
    item.x = rect.x;
    item.y = rect.y;
    item.width = rect.width;
    item.height = rect.height;
    model_.set_row(index, item);
  }
  void resize(int width, int height) override {
    if (QQuickWindow* w = window()) {
      width = std::max(width, 1);
      height = std::max(height, 1);
      w->setProperty("board_width", width);
      w->setProperty("board_height", height);
      // A board larger than the screen's free area is shown in a window of that area, which
      // scrolls; where the window is cut in one direction it takes the scroll bar's room in the
      // other, so the bar stands beside the cards.
      const QRect free = available_area(*w);
      const int free_width = std::max(free.width(), 1);
      const int free_height = std::max(free.height(), 1);
      const int bar = w->property("scroll_bar_room").toInt();
      const int shown_width = std::min(height > free_height ? width + bar : width, free_width);
      const int shown_height = std::min(width > free_width ? height + bar : height, free_height);
      w->resize(shown_width, shown_height);
      keep_on_screen(*w);
    }
  }
  void move_by(float dx, float dy) override {
    if (QQuickWindow* w = window()) {
      const double f = w->devicePixelRatio();
      // Window positions are logical on Qt; the rounding matches physical pixels.
      w->setPosition(w->position() + QPoint(static_cast<int>(std::lround(dx * f) / f),
                                            static_cast<int>(std::lround(dy * f) / f)));
      keep_on_screen(*w);
    }
  }
  void show_over(float x, float y) override {
    QQuickWindow* w = window();
    if (!w) return;
    QPoint origin;
    for (QWindow* top : QGuiApplication::topLevelWindows()) {
      if (top != w && qobject_cast<QQuickWindow*>(top) && top->isVisible()) {
        origin = top->position();
        break;
      }
    }
    w->setPosition(origin +
                   QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))));
    keep_on_screen(*w);
    w->show();
  }
  void hide() override {
    if (window_) window_->hide();
  }

 private:
  // The free area of the screen the window is on (the whole screen less panels and docks).
  static QRect available_area(const QWindow& w) {
    QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
  }

  // Moves the window back inside the screen's free area where it reaches past an edge.
  static void keep_on_screen(QWindow& w) {
    const QRect free = available_area(w);
    if (free.isEmpty()) return;
    QPoint at = w.position();
    at.setX(std::max(free.left(), std::min(at.x(), free.left() + free.width() - w.width())));
    at.setY(std::max(free.top(), std::min(at.y(), free.top() + free.height() - w.height())));
    if (at != w.position()) w.setPosition(at);
  }

  QQuickWindow* window() {
    if (window_) return window_;
    QQmlEngine* engine = nullptr;
    for (QWindow* top : QGuiApplication::topLevelWindows()) {
      if (auto* quick = qobject_cast<QQuickWindow*>(top)) {
        engine = qmlEngine(quick->contentItem());
        if (!engine) engine = qmlEngine(quick);
        if (engine) break;
      }
    }
    if (!engine) {
      error_ = "the main window is not open";
      log::get("vornpdf::controller")->warn("float board unavailable: {}", error_);
      return nullptr;
    }
    QQmlComponent component(engine,
                            QUrl(QStringLiteral("qrc:/VornPdf/ui/dialogs/ClipsWindow.qml")));
    QObject* made = component.createWithInitialProperties(
        {{QStringLiteral("clips"), QVariant::fromValue(static_cast<QObject*>(&model_))}});
    window_ = qobject_cast<QQuickWindow*>(made);
    if (window_) window_->setObjectName(QStringLiteral("vorn_clips"));
    if (!window_) {
      error_ = component.errorString().trimmed().toStdString();
      log::get("vornpdf::controller")->warn("float board unavailable: {}", error_);
      delete made;
      return nullptr;
    }
    return window_;
  }

  Controller& c_;
  ClipModel model_;
  QPointer<QQuickWindow> window_;
  std::string error_;
};

// What the viewer needs for the lifetime of the window, owned by the window's state object. The
// other areas of the controller reach the viewer through it.
class ViewSide final : public QObject, public ViewerAccess {
 public:
  explicit ViewSide(Controller& controller)
      : QObject(&controller.state()),
        window(controller),
        clips_window(controller),
        clip_board(clips_window),
        controller_(controller) {
    setObjectName(QStringLiteral("vorn_view_side"));
    auto spawn = [&controller](std::function<void()> job) {
      controller.run_blocking(std::move(job));
    };
    const config::AppFolders folders = controller.folders();
    const bool persistent = !folders.config_dir.empty();
    pins = std::make_unique<PinBook>(
        std::vector<PinEntry>{},
        [&controller, folders, persistent](const config::PinnedPages& pages) -> Result<void> {
          if (!persistent) return {};
          Result<void> saved = config::save_pins(folders, pages);
          controller.report_save("pins", config::kPinsFileName, saved);
          return saved;
        },
        spawn);
    library = std::make_unique<LibraryBook>(
        persistent ? config::load_library(folders) : config::Library{},
        [&controller, folders, persistent](const config::Library& lib) -> Result<void> {
          if (!persistent) return {};
          Result<void> saved = config::save_library(folders, lib);
          controller.report_save("history and favourites", config::kLibraryFileName, saved);
          return saved;
        },
        spawn);

    engine::Engine* core = controller.engine();
    ViewerRuntime runtime;
    runtime.spawn = spawn;
    runtime.post = [&controller](std::function<void()> fn) { controller.ui_post(std::move(fn)); };
    // Pages opened from the results show the current search's words.
    runtime.highlight_terms = [&controller](const PreviewRequest& request) {
      const SearchController* search = find_search_controller(controller);
      if (!search) return HighlightTerms{};
      auto words = search->highlight_words(request.file_id, request.page);
      return HighlightTerms{std::move(words.terms), words.case_sensitive, words.exact_words};
    };
    runtime.open_external = [core](const std::filesystem::path& path,
                                   int page) -> std::optional<std::string> {
      config::AppSettings settings = core ? core->settings() : config::AppSettings{};
      auto opened = update::open_in_external_viewer(
          settings.external_viewer, settings.custom_viewer_path, settings.custom_viewer_args, path,
          static_cast<std::uint32_t>(page));
      if (!opened) return opened.error().message;
      return std::nullopt;
    };
    runtime.reveal_in_folder = [](const std::filesystem::path& path) -> std::optional<std::string> {
      auto shown = update::reveal_in_folder(path);
      if (!shown) return shown.error().message;
      return std::nullopt;
    };
    std::shared_ptr<PageSource> pages;
    std::shared_ptr<IndexLookups> index;
    if (core) {
      pages = make_engine_page_source(core->pages());
      index = make_index_lookups([core] { return core->search().connection(); });
    } else {
      pages = std::make_shared<NoPages>();
    }
    viewer = std::make_unique<Viewer>(window, runtime, pages, index, *pins, *library);
    viewer->on_floated = [this](FloatedArea area) {
      if (auto failure = clips_window.make_ready()) {
        window.show_toast("Could not float the area: " + *failure);
        return;
      }
      clip_board.add(area.request, area.image, area.x, area.y, area.width, area.height);
    };
    viewer->refresh_library_view();
    // After the pool's last save: a change whose save failed (or never ran) is written at quit.
    controller.on_shutdown([alive = QPointer(this)] {
      if (!alive) return;
      alive->pins->save_if_due();
      alive->library->save_if_due();
    });
    // Until then a failed save is tried again now and then, so a full disk that gets space, or
    // a folder that comes back, has the change written without waiting for the next one.
    if (persistent) {
      auto* retry = new QTimer(this);
      retry->setInterval(kFailedSaveRetry);
      QObject::connect(retry, &QTimer::timeout, this, [this] {
        pins->save_again_if_failed();
        library->save_again_if_failed();
      });
      retry->start();
    }

    // Pins are checked against the index off the GUI thread; stale ones are kept, those whose
    // file is gone are dropped and the file written without them.
    if (persistent) {
      pins->begin_loading();
      auto lookups = index;
      controller.run_blocking([this, &controller, folders, lookups, alive = QPointer(this)] {
        const config::PinnedPages stored = config::load_pins(folders);
        FileLookup lookup = [lookups](const std::filesystem::path& path)
            -> Result<std::optional<std::pair<std::int64_t, std::string>>> {
          if (!lookups) return make_error("no index open");
          return lookups->find_file(path);
        };
        auto loaded = load_and_check_pins(stored, lookup);
        const bool dropped = loaded.size() < std::min(stored.pins.size(), kMaxPins);
        controller.ui_post([this, alive, loaded = std::move(loaded), dropped] {
          if (!alive) return;
          pins->finish_loading(loaded);
          if (dropped) pins->save_in_background();
          viewer->sync_stage_to_view();
        });
      });
    }
    controller.attach_viewer(this);
  }
  ~ViewSide() override { controller_.attach_viewer(nullptr); }

  void open_hit(const query::SearchHit& hit, const HitPreviewTarget& target) override {
    PreviewRequest request =
        request_for_file(hit.path.path, hit.file_name, hit.file_id, hit.page_num);
    request.title = hit.file_name;
    request.find_text = target.find_text;
    request.focus_box = target.region;
    viewer->open_page_preview(viewer->active_pane(), std::move(request));
  }
  void refresh_marks() override {
    for (int pane = 0; pane < kPaneCount; ++pane) {
      // Reopening the page a pane shows keeps its selection and words and takes fresh marks.
      if (auto request = viewer->pane_request(pane)) viewer->open_page_preview(pane, *request);
    }
  }
  void clear_find_state() override { viewer->clear_find_state(); }
  bool closed_over_file(const std::filesystem::path& path) const override {
    return viewer->closed_over_file(path);
  }
  void note_recent(const std::filesystem::path& path) override { viewer->note_recent(path); }
  void open_dropped_file(const std::filesystem::path& path) override {
    viewer->open_dropped_file(path);
  }
  void reset_viewer() override { viewer->reset_viewer(); }
  void recheck_pins() override { viewer->recheck_pins(); }

  QtStageWindow window;
  QtClipsWindow clips_window;
  ClipBoard clip_board;
  std::unique_ptr<PinBook> pins;
  std::unique_ptr<LibraryBook> library;
  std::unique_ptr<Viewer> viewer;

 private:
  Controller& controller_;
};

ViewSide& view_side(Controller& controller) {
  auto* found = controller.state().findChild<QObject*>(QStringLiteral("vorn_view_side"),
                                                       Qt::FindDirectChildrenOnly);
  if (auto* side = dynamic_cast<ViewSide*>(found)) return *side;
  return *new ViewSide(controller);
}

}  // namespace

Viewer& controller_viewer(Controller& controller) { return *view_side(controller).viewer; }

void install_view_callbacks(Controller& c) {
  ViewSide& side = view_side(c);
  Viewer& v = *side.viewer;
  WindowBridge& bridge = c.bridge();

  bridge.on_parse_page_number(
      [](const QString& text, int count) { return parse_page_number(text.toStdString(), count); });
  bridge.on_parse_zoom_percent(
      [](const QString& text) { return parse_zoom_percent(text.toStdString()); });
  bridge.on_is_point_over_text(
      [&v](PaneIndex pane, float x, float y) { return v.point_on_text(pane_slot(pane), x, y); });

  // Closing a pane empties it; the compare mode stays as it is.
  bridge.on_close_pane([&v](PaneIndex pane) { v.close_pane(pane_slot(pane)); });
  bridge.on_step_pane_page(
      [&v](PaneIndex pane, int step) { v.step_pane_page(pane_slot(pane), step); });
  bridge.on_show_pane_page(
      [&v](PaneIndex pane, int page) { v.show_pane_page(pane_slot(pane), page); });
  // The pane wrote its zoom and fit into its state before calling.
  bridge.on_zoom_pane([&v](PaneIndex pane, bool, float) { v.zoom_pane(pane_slot(pane)); });
  bridge.on_swap_panes([&v] { v.swap_panes(); });
  bridge.on_select_area([&v](PaneIndex pane, float x0, float y0, float x1, float y1) {
    v.select_area(pane_slot(pane), x0, y0, x1, y1);
  });
  bridge.on_read_page_text(
      [&v](PaneIndex pane, float x0, float y0, float x1, float y1, bool area_drag) {
        v.read_page_text(pane_slot(pane), x0, y0, x1, y1, area_drag);
      });
  bridge.on_clear_pane_selection([&v](PaneIndex pane) { v.clear_pane_selection(pane_slot(pane)); });
  bridge.on_filter_pane_contents([&v](PaneIndex pane, const QString& text) {
    v.filter_pane_contents(pane_slot(pane), text.toStdString());
  });
  bridge.on_copy_selection([&v](PaneIndex pane, const QString& mode) {
    v.copy_selection(pane_slot(pane), mode.toStdString());
  });
  bridge.on_float_selection([&v](PaneIndex pane, float x, float y, float width, float height) {
    v.float_selection(pane_slot(pane), x, y, width, height);
  });
  bridge.on_search_for_selection([&v, &c](PaneIndex pane) {
    const std::string text = v.selection_search_text(pane_slot(pane));
    if (text.empty()) return;
    c.bridge().search_everywhere();
    const QString shown = QString::fromStdString(text);
    emit c.bridge().set_search_field_text(shown, static_cast<int>(shown.size()),
                                          static_cast<int>(shown.size()), true);
  });
  bridge.on_copy_text([&c, &side](const QString& text) {
    if (is_unwritable_listed_path(c.state(), text)) {
      side.window.show_toast(std::string(kUnwritablePathMessage));
      return;
    }
    if (auto failure = side.window.copy_text(text.toStdString())) {
      side.window.show_toast("Clipboard unavailable: " + *failure);
    }
  });

  // The clips window's cards.
  bridge.on_open_clip_page([&c, &side, &v](int index) {
    auto request = side.clip_board.request(index);
    if (!request) return;
    c.bring_window_to_front();
    v.open_page_preview(v.active_pane(), *request);
  });
  bridge.on_remove_clip([&side](int index) { side.clip_board.remove(index); });
  bridge.on_move_clip([&side](int index, float x, float y) { side.clip_board.move(index, x, y); });
  bridge.on_resize_clip([&side](int index, float width, float height) {
    side.clip_board.resize(index, width, height);
  });
}

}  // namespace vorn::app
