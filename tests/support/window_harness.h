#pragma once
// The window test harness: the real GUI (engine, controller, handlers and the QML window) in the
// test's own process, offscreen, over a temporary home whose settings index a folder of PDFs the
// test writes. Workers are real processes of the built executable.
//
//   class MyWindowTest : public vorn::testing::WindowHarness {};
//   TEST_F(MyWindowTest, Something) {
//     write_text_pdf("a.pdf", {"Ohm law"});
//     start();                               // settings name pdfs(); the first scan begins
//     ASSERT_TRUE(wait_until_idle(1));       // through AppState, no sleeps
//     QTest::keyClicks(&window(), "ohm");   // input goes to the real window
//     save_screenshot("search");             // <build>/tests/screens/<suite>.<test>.search.png
//   }
#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/context.h"
#include "app/gui_session.h"
#include "core/cli/pdf_writer.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "tests/support/files.h"
#include "tests/support/pdf_file.h"
#include "tests/support/temp_home.h"

// QtTest's QTRY_* macros only log a failure outside a QtTest run; these wait on the condition
// and then fail the GoogleTest test.
#define WAIT_TRUE(condition)                                                     \
  do {                                                                           \
    (void)QTest::qWaitFor([&] { return static_cast<bool>(condition); }, 20'000); \
    ASSERT_TRUE(condition);                                                      \
  } while (false)
#define WAIT_EQ(actual, expected)                                          \
  do {                                                                     \
    (void)QTest::qWaitFor([&] { return (actual) == (expected); }, 20'000); \
    ASSERT_EQ(actual, expected);                                           \
  } while (false)
#define WAIT_TRUE_WITHIN(condition, ms)                                      \
  do {                                                                       \
    (void)QTest::qWaitFor([&] { return static_cast<bool>(condition); }, ms); \
    ASSERT_TRUE(condition);                                                  \
  } while (false)
#define WAIT_EQ_WITHIN(actual, expected, ms)                           \
  do {                                                                 \
    (void)QTest::qWaitFor([&] { return (actual) == (expected); }, ms); \
    ASSERT_EQ(actual, expected);                                       \
  } while (false)

namespace vorn::testing {

class WindowHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::make_unique<TempHome>();
    home_->env().set("SPDLOG_LEVEL", std::nullopt);
    std::filesystem::create_directories(pdfs());
    settings_.roots = {pdfs()};
    settings_.first_run_completed = true;
    settings_.semantic_enabled = false;  // no model download in a test
    settings_.check_updates = false;
    settings_.keep_in_tray = false;
    settings_.last_version = VORN_APP_VERSION;
  }

  void TearDown() override {
    session_.reset();
    home_.reset();
  }

  // By object name among the items below `root`: list rows are visual children only.
  static QQuickItem* find(QQuickItem* root, const char* name) {
    if (!root) return nullptr;
    if (auto* found = root->findChild<QQuickItem*>(QString::fromLatin1(name))) return found;
    for (QQuickItem* child : root->childItems()) {
      if (child->objectName() == QLatin1String(name)) return child;
      if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
  }

  // The visible item showing `text` under `root` (menus live in the window's overlay).
  static QQuickItem* shown_text(QQuickItem* root, const QString& text) {
    if (!root) return nullptr;
    for (QQuickItem* child : root->childItems()) {
      if (!child->isVisible()) continue;
      if (child->property("text").toString() == text && child->width() > 0) return child;
      if (QQuickItem* found = shown_text(child, text)) return found;
    }
    return nullptr;
  }

  // The item a Loader holds (nullptr while it is empty).
  static QQuickItem* held(QQuickItem* loader) {
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
  }

  // The item a slot of a viewer pane holds (nullptr while the slot is empty).
  QQuickItem* slot_item(const char* slot, const char* pane_name = "main_pane") {
    auto* pane = window().findChild<QQuickItem*>(QString::fromLatin1(pane_name));
    return held(pane ? pane->findChild<QQuickItem*>(QString::fromLatin1(slot)) : nullptr);
  }

  // The results column slides to a new width over a third of a second when the preview opens or
  // the window is resized, and its controls move with it: aim at them once it has come to rest.
  void wait_until_column_settled() {
    QQuickItem* column = find(window().contentItem(), "results_column");
    if (!column || !qmlContext(column)) return;
    QQmlExpression settled(qmlContext(column), column,
                           QStringLiteral("!RootState.results_column_sliding && "
                                          "RootState.results_column_width === "
                                          "RootState.results_column_target_width"));
    WAIT_TRUE(settled.evaluate().toBool());
  }

  // The window at a new size, with the column come to rest at its new width.
  void resize_window(int width, int height) {
    window().resize(width, height);
    WAIT_TRUE(window().width() == width && window().height() == height);
    wait_until_column_settled();
  }

  // A click in the middle of the item, through the real window.
  void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
    aimed_click(item, std::nullopt, button);
  }
  // A click at `at`, in the item's own coordinates.
  void click_at(QQuickItem* item, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    aimed_click(item, at, button);
  }

  // A drag of the left button over a pane's page sheet between two points given as fractions
  // of the page, in eight moves.
  void drag_on_page(QPointF from, QPointF to, const char* pane_name = "main_pane") {
    QQuickItem* sheet =
        find(window().findChild<QQuickItem*>(QString::fromLatin1(pane_name)), "page_sheet");
    ASSERT_NE(sheet, nullptr);
    auto at = [&](QPointF f) {
      return sheet->mapToScene(QPointF(f.x() * sheet->width(), f.y() * sheet->height())).toPoint();
    };
    QTest::mouseMove(&window(), at(from));
    QTest::mousePress(&window(), Qt::LeftButton, {}, at(from));
    for (int i = 1; i <= 8; ++i) {
      const qreal t = i / 8.0;
      QTest::mouseMove(&window(), at(from + (to - from) * t));
    }
    QTest::mouseRelease(&window(), Qt::LeftButton, {}, at(to));
  }

  // A drag that selects text: the pane tells a text drag from an area drag by what lies under
  // the press point, and knows only once the page's words are in (they come a moment after the
  // page's picture), so the drag waits for them at that point first.
  void drag_over_text(QPointF from, QPointF to, const char* pane_name = "main_pane") {
    QQuickItem* pane = window().findChild<QQuickItem*>(QString::fromLatin1(pane_name));
    ASSERT_NE(pane, nullptr);
    const auto text_at_press = [&] {
      QVariant over;
      QMetaObject::invokeMethod(pane, "text_at_point", Q_RETURN_ARG(QVariant, over),
                                Q_ARG(QVariant, from.x()), Q_ARG(QVariant, from.y()));
      return over.toBool();
    };
    ASSERT_TRUE(QTest::qWaitFor(text_at_press, 10000)) << "no words under the press point";
    drag_on_page(from, to, pane_name);
  }

  // Key by key into whatever has the focus (QTest types into windows one character at a time).
  void keys(const QString& text) {
    for (const QChar c : text) QTest::keyClick(&window(), c.toLatin1());
  }

  std::filesystem::path home() const { return home_->path(); }
  std::filesystem::path pdfs() const { return home_->path() / "pdfs"; }
  // The settings the window starts with: change them before start().
  config::AppSettings& settings() { return settings_; }
  // Runs in start() once settings.json is written, before the window starts (to damage it).
  void after_settings_written(std::function<void(const config::AppFolders&)> step) {
    after_settings_written_ = std::move(step);
  }

  // The workers are the test worker serving with the product's handlers, whose page draws a test
  // can hold (call before start()): hold_draws(name, page) holds the draws of that page of the
  // PDF `name`, draw_is_held(name, page) tells that one has reached its worker and waits there,
  // and release_draws(name, page) lets it go on. Without a hold the draws are the product's.
  void serve_with_holding_workers() {
    worker_exe_ = VORN_TEST_WORKER_PATH;
    home_->env().set("VORN_TEST_WORKER_PRODUCT", "1");
  }
  void hold_draws(const std::string& name, int page) { write_file(held(name, page, "hold"), ""); }
  bool draw_is_held(const std::string& name, int page) {
    return std::filesystem::exists(held(name, page, "held"));
  }
  void release_draws(const std::string& name, int page) {
    std::filesystem::remove(held(name, page, "hold"));
  }

  // A PDF with one page of text per entry (Helvetica, the entry's line down the page).
  void write_text_pdf(const std::string& name, const std::vector<std::string>& pages) {
    write_file(pdfs() / name, text_pages_pdf(pages));
  }

  // A PDF whose only page is a picture (dark bars on white): a scanned page for OCR.
  void write_scanned_pdf(const std::string& name) {
    namespace pdf = cli::pdf;
    constexpr int kWidth = 306, kHeight = 396;
    std::string pixels(kWidth * kHeight, '\xff');
    for (int y = 60; y < 340; y += 24) {
      for (int x = 40; x < 260; ++x) {
        for (int dy = 0; dy < 8; ++dy) pixels[(y + dy) * kWidth + x] = '\x20';
      }
    }
    // Objects: 1 catalogue, 2 page tree, 3 image, 4 content, 5 page.
    pdf::Document doc;
    doc.add(pdf::dict({{"Type", "/Catalog"}, {"Pages", pdf::ref(2)}}));
    doc.add(pdf::dict({{"Type", "/Pages"}, {"Kids", pdf::array({pdf::ref(5)})}, {"Count", "1"}}));
    doc.add_stream({{"Type", "/XObject"},
                    {"Subtype", "/Image"},
                    {"Width", std::to_string(kWidth)},
                    {"Height", std::to_string(kHeight)},
                    {"ColorSpace", "/DeviceGray"},
                    {"BitsPerComponent", "8"}},
                   pixels);
    doc.add_stream(
        {},
        pdf::encode_content(
            {{{}, "q"}, {{"612", "0", "0", "792", "0", "0"}, "cm"}, {{"/Im1"}, "Do"}, {{}, "Q"}}));
    doc.add(pdf::dict({{"Type", "/Page"},
                       {"Parent", pdf::ref(2)},
                       {"MediaBox", "[0 0 612 792]"},
                       {"Resources", pdf::dict({{"XObject", pdf::dict({{"Im1", pdf::ref(3)}})}})},
                       {"Contents", pdf::ref(4)}}));
    doc.set_root(1);
    write_file(pdfs() / name, doc.save());
  }

  // Writes the settings and starts the GUI; the first scan of pdfs() begins. `on_session` runs
  // before the event loop first turns, so whatever it connects sees every change of the state
  // (a scan of a few small files can end while the window is still being exposed).
  void start(const std::function<void()>& on_session = {}) {
    if (getenv("VORN_TEST_LOG")) {
      log::install_logging({std::make_shared<spdlog::sinks::stderr_sink_mt>()},
                           log::LevelFilter(spdlog::level::debug));
    }
    auto folders = config::get_project_dirs();
    ASSERT_TRUE(folders);
    ASSERT_TRUE(config::save_settings(*folders, settings_));
    if (after_settings_written_) after_settings_written_(*folders);
    app::GuiStart start;
    start.folders = *folders;
    start.worker_exe = worker_exe_;
    auto session = app::GuiSession::start(start);
    ASSERT_TRUE(session) << session.error().message;
    session_ = std::move(*session);
    if (on_session) on_session();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
  }

  // Quits as the program does: the window goes, then the controller and the engine.
  void quit() { session_.reset(); }

  app::GuiSession& session() { return *session_; }
  app::Controller& controller() { return session_->controller(); }
  app::WindowState& state() { return controller().state(); }
  QQuickWindow& window() { return session_->window(); }
  // The window's item of that object name (QObject children only: repeater delegates are not).
  QQuickItem* item(const char* name) {
    return window().findChild<QQuickItem*>(QString::fromLatin1(name));
  }

  // Waits (on the window state, never a sleep) until no index work runs or waits and
  // `indexed_files` files are in the index.
  bool wait_until_idle(int indexed_files, int timeout_ms = 120'000) {
    return QTest::qWaitFor(
        [&] {
          const app::WindowState& s = state();
          return s.indexed_file_count() == indexed_files && !s.folder_scan_running() &&
                 !s.pdf_reading_running() && !s.index_upgrade_running() &&
                 s.ocr_waiting_pages() == 0;
        },
        timeout_ms);
  }

  // Searches `query` and opens the page of its first hit in the main pane; `page` gets that
  // page's number. It waits for the results, not for the page's frame.
  void open_first_hit_page(const QString& query, int* page = nullptr) {
    controller().bridge().edit_query(query);
    controller().bridge().trigger_search();
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().result_rows()->rows().size() > 0; }, 30000));
    const app::ResultRowData row = state().result_rows()->rows().front();
    ASSERT_FALSE(row.pages.isEmpty());
    controller().bridge().open_page_hit(row.file_id, row.pages.front().page);
    if (page) *page = row.pages.front().page;
  }

  // What the window shows around `item` (4 px beyond its edges), once two grabs in a row agree:
  // fades and slides have come to rest.
  QImage still_image_around(QQuickItem* item) {
    const QRect area = item->mapRectToScene(QRectF(-4, -4, item->width() + 8, item->height() + 8))
                           .toAlignedRect()
                           .intersected(QRect(0, 0, window().width(), window().height()));
    QImage last;
    QImage now;
    for (int tries = 0; tries < 100; ++tries) {
      now = window().grabWindow().copy(area);
      if (now == last) break;
      last = now;
      QTest::qWait(30);
    }
    return now;
  }

  // Whether a keyboard user sees where the focus is: the window looks different around `item`
  // while it holds the focus than while `elsewhere` holds it. The focus ends on `item` again.
  bool focus_shows(QQuickItem* item, QQuickItem* elsewhere) {
    item->forceActiveFocus(Qt::TabFocusReason);
    const QImage focused = still_image_around(item);
    elsewhere->forceActiveFocus(Qt::OtherFocusReason);
    const QImage unfocused = still_image_around(item);
    item->forceActiveFocus(Qt::TabFocusReason);
    return focused != unfocused;
  }

  // Saves what the window shows as <build>/tests/screens/<suite>.<test>.<name>.png.
  std::filesystem::path save_screenshot(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        std::filesystem::path(VORN_BUILD_DIR) / "tests" / "screens";
    std::filesystem::create_directories(folder);
    const auto path =
        folder / (std::string(info->test_suite_name()) + "." + info->name() + "." + name + ".png");
    window().grabWindow().save(QString::fromStdString(path.string()));
    return path;
  }

 private:
  std::filesystem::path held(const std::string& name, int page, const char* what) const {
    return pdfs() / (name + "." + std::to_string(page) + "." + what);
  }

  void aimed_click(QQuickItem* item, std::optional<QPointF> at, Qt::MouseButton button) {
    ASSERT_NE(item, nullptr);
    wait_until_column_settled();
    // A grab lays the scene out first, so a row that just changed has its final positions and
    // the click lands where it is now, not where it was.
    window().grabWindow();
    const QPointF local = at ? *at : QPointF(item->width() / 2, item->height() / 2);
    QTest::mouseClick(&window(), button, {}, item->mapToScene(local).toPoint());
  }

  std::unique_ptr<TempHome> home_;
  std::filesystem::path worker_exe_ = VORN_EXE_PATH;
  config::AppSettings settings_;
  std::function<void(const config::AppFolders&)> after_settings_written_;
  std::unique_ptr<app::GuiSession> session_;
};

}  // namespace vorn::testing
