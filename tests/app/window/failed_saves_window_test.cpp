// The state files of the real window when their saves fail for a while: the changes made
// meanwhile are told once per file and are not lost once the files can be written again.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_index.h"
#include "app/controller/qt/pane_view_gen.h"
#include "core/config/lists.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

class FailedSaves : public testing::WindowHarness {
 protected:
  config::AppFolders folders() {
    auto found = config::get_project_dirs();
    EXPECT_TRUE(found);
    return found ? *found : config::AppFolders{};
  }
};

// pins.json, library.json, history.json and settings.json replaced by folders while the window
// runs: an unpin, a star, a search and a setting are each told once as not saved. The folders go
// and the files come back as they were; at quit the four changes reach their files, though nothing
// changed since.
TEST_F(FailedSaves, ChangesMadeWhileSavesFailedAreWrittenAtQuit) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("amp.pdf", {"Ampere turns in a coil"});
  const config::AppFolders dirs = folders();
  fs::create_directories(dirs.config_dir);
  config::PinnedPages pins;
  pins.pins.push_back({pdfs() / "ohm.pdf", 1, "ohm"});
  ASSERT_TRUE(config::save_pins(dirs, pins));
  config::Library library;
  library.favourites = {pdfs() / "amp.pdf"};
  ASSERT_TRUE(config::save_library(dirs, library));
  config::SearchHistory history;
  history.patterns = {"coil"};
  ASSERT_TRUE(config::save_search_history(dirs, history));
  start();
  ASSERT_TRUE(wait_until_idle(2));
  // The pins are read and checked in the background: a change waits for that.
  WAIT_EQ(state().pin_rows()->count(), 1);

  const std::vector<std::string> names = {"pins.json", "library.json", "history.json",
                                          "settings.json"};
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    kept.push_back(testing::read_file(dirs.config_dir / name));
    fs::remove(dirs.config_dir / name);
    testing::write_file(dirs.config_dir / name / "in the way", "a folder of that name");
  }
  // Every toast shown from here on.
  std::vector<std::string> toasts;
  QObject::connect(&state(), &WindowState::toast_serial_changed, &window(),
                   [&] { toasts.push_back(state().toast_text().toStdString()); });
  const auto failures = [&] {
    std::vector<std::string> out;
    for (const std::string& toast : toasts) {
      if (toast.starts_with("Could not save ")) out.push_back(toast);
    }
    std::sort(out.begin(), out.end());
    return out;
  };

  controller().bridge().unpin(0);
  WAIT_EQ(failures().size(), 1u);
  controller().bridge().toggle_favourite(QString::fromStdString((pdfs() / "ohm.pdf").string()));
  WAIT_EQ(failures().size(), 2u);
  click(find(window().contentItem(), "search_input"));
  keys(QStringLiteral("ohm"));
  QTest::keyClick(&window(), Qt::Key_Return);
  WAIT_EQ(failures().size(), 3u);
  controller().bridge().set_preview_visible(false);
  WAIT_EQ(failures().size(), 4u);
  // A second failure of a file is not told again.
  controller().bridge().toggle_favourite(QString::fromStdString((pdfs() / "amp.pdf").string()));
  QTest::qWait(300);
  controller().pool().waitForDone();
  QCoreApplication::processEvents();
  const std::vector<std::string> told = failures();
  ASSERT_EQ(told.size(), 4u);
  EXPECT_TRUE(told[0].starts_with("Could not save history and favourites: library.json"));
  EXPECT_TRUE(told[1].starts_with("Could not save pins: pins.json")) << told[1];
  EXPECT_TRUE(told[2].starts_with("Could not save recent searches: history.json")) << told[2];
  EXPECT_TRUE(told[3].starts_with("Could not save settings: settings.json")) << told[3];

  for (std::size_t i = 0; i < names.size(); ++i) {
    fs::remove_all(dirs.config_dir / names[i]);
    testing::write_file(dirs.config_dir / names[i], kept[i]);
  }
  quit();

  EXPECT_TRUE(config::load_pins(dirs).pins.empty());
  const config::Library stored = config::load_library(dirs);
  EXPECT_EQ(stored.favourites, (std::vector<fs::path>{pdfs() / "ohm.pdf"}));
  const config::SearchHistory searched = config::load_search_history(dirs);
  ASSERT_FALSE(searched.patterns.empty());
  EXPECT_EQ(searched.patterns.front(), "ohm");
  EXPECT_FALSE(config::load_settings(dirs).preview_visible);
}

// A page pinned and a file starred while pins.json and library.json cannot be written (a folder
// in the way, as a full disk refuses them): each is told once as not saved, and once the files
// can be written again both changes reach them while the window runs, with no later change and
// no quit to carry them.
TEST_F(FailedSaves, APinAndAFavouriteMadeWhileSavesFailAreWrittenOnceTheyCanBe) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  const config::AppFolders dirs = folders();
  fs::create_directories(dirs.config_dir);
  start();
  ASSERT_TRUE(wait_until_idle(1));
  WAIT_EQ(state().pin_rows()->count(), 0);
  const fs::path pdf = pdfs() / "ohm.pdf";
  controller().bridge().open_library_entry(QString::fromStdString(pdf.string()));
  WAIT_TRUE_WITHIN(state().pane_view_main()->has_image(), 30000);

  for (const char* name : {"pins.json", "library.json"}) {
    fs::remove(dirs.config_dir / name);
    testing::write_file(dirs.config_dir / name / "in the way", "a folder of that name");
  }
  std::vector<std::string> failures;
  QObject::connect(&state(), &WindowState::toast_serial_changed, &window(), [&] {
    const std::string toast = state().toast_text().toStdString();
    if (toast.starts_with("Could not save ")) failures.push_back(toast);
  });
  controller().bridge().pin_pane_page(panes::Main);
  WAIT_EQ(state().pin_rows()->count(), 1);
  WAIT_EQ(failures.size(), 1u);
  EXPECT_TRUE(failures[0].starts_with("Could not save pins: pins.json")) << failures[0];
  controller().bridge().toggle_pane_favourite(panes::Main);
  WAIT_EQ(failures.size(), 2u);
  EXPECT_TRUE(failures[1].starts_with("Could not save history and favourites: library.json"))
      << failures[1];

  for (const char* name : {"pins.json", "library.json"}) fs::remove_all(dirs.config_dir / name);
  WAIT_TRUE_WITHIN(config::load_pins(dirs).pins.size() == 1 &&
                       config::load_library(dirs).favourites == std::vector<fs::path>{pdf},
                   30000);
  EXPECT_EQ(config::load_pins(dirs).pins[0].path, pdf);
  EXPECT_EQ(failures.size(), 2u);
}

// A PDF whose name is not valid UTF-8 (a Latin-1 name from an old archive), opened from its hit,
// pinned and starred, and then another PDF pinned and starred: no save fails, both files hold
// both PDFs, and after a restart both pins and both favourites are there and open their PDFs, as
// a clip of its page does.
TEST_F(FailedSaves, APdfWhoseNameIsNotTextIsPinnedAndStarredAcrossARestart) {
  write_text_pdf("bad\xff\xfename.pdf", {"Ohm law relates voltage and current"});
  write_text_pdf("plain.pdf", {"Ampere turns in a coil"});
  const fs::path bad = pdfs() / "bad\xff\xfename.pdf";
  const fs::path plain = pdfs() / "plain.pdf";
  const config::AppFolders dirs = folders();
  start();
  ASSERT_TRUE(wait_until_idle(2));
  WAIT_EQ(state().pin_rows()->count(), 0);
  std::vector<std::string> toasts;
  QObject::connect(&state(), &WindowState::toast_serial_changed, &window(),
                   [&] { toasts.push_back(state().toast_text().toStdString()); });
  PaneView* pane = state().pane_view_main();
  const auto shows = [&](const fs::path& pdf) {
    return pane->has_image() && pane->source_path() == QString::fromStdString(pdf.string());
  };

  ASSERT_NO_FATAL_FAILURE(open_first_hit_page(QStringLiteral("relates")));
  WAIT_TRUE_WITHIN(shows(bad), 30000);
  controller().bridge().pin_pane_page(panes::Main);
  WAIT_EQ(state().pin_rows()->count(), 1);
  controller().bridge().toggle_pane_favourite(panes::Main);
  controller().bridge().open_library_entry(QString::fromStdString(plain.string()));
  WAIT_TRUE_WITHIN(shows(plain), 30000);
  controller().bridge().pin_pane_page(panes::Main);
  WAIT_EQ(state().pin_rows()->count(), 2);
  controller().bridge().toggle_pane_favourite(panes::Main);
  WAIT_TRUE_WITHIN(
      config::load_pins(dirs).pins.size() == 2 && config::load_library(dirs).favourites.size() == 2,
      30000);
  const config::PinnedPages pins = config::load_pins(dirs);
  EXPECT_EQ(pins.pins[0].path, bad);
  EXPECT_EQ(pins.pins[1].path, plain);
  const config::Library library = config::load_library(dirs);
  EXPECT_EQ(library.favourites, (std::vector<fs::path>{plain, bad}));
  EXPECT_EQ(library.history, (std::vector<fs::path>{plain, bad}));
  for (const std::string& toast : toasts) EXPECT_FALSE(toast.starts_with("Could not")) << toast;
  quit();

  start();
  ASSERT_TRUE(wait_until_idle(2));
  WAIT_EQ(state().pin_rows()->count(), 2);
  WAIT_EQ(state().favourite_rows()->rows().size(), 2);
  pane = state().pane_view_main();
  toasts.clear();
  QObject::connect(&state(), &WindowState::toast_serial_changed, &window(),
                   [&] { toasts.push_back(state().toast_text().toStdString()); });
  // The favourite's row shows the name with U+FFFD; its row opens the PDF all the same.
  const QString row_path = state().favourite_rows()->rows()[1].path;
  EXPECT_TRUE(row_path.contains(QChar(0xFFFD))) << row_path.toStdString();
  controller().bridge().open_library_entry(row_path);
  WAIT_TRUE_WITHIN(shows(bad), 30000);
  // A clip floated from its page opens that page again.
  controller().bridge().read_page_text(panes::Main, 0.1f, 0.05f, 0.7f, 0.3f, true);
  controller().bridge().float_selection(panes::Main, 40, 120, 300, 200);
  const auto clips_shown = [] {
    const QWindowList tops = QGuiApplication::topLevelWindows();
    return std::any_of(tops.begin(), tops.end(), [](QWindow* top) {
      return top->objectName() == QStringLiteral("vorn_clips") && top->isVisible();
    });
  };
  WAIT_TRUE_WITHIN(clips_shown(), 30000);
  controller().bridge().open_pin(1, panes::Main);
  WAIT_TRUE_WITHIN(shows(plain), 30000);
  controller().bridge().open_clip_page(0);
  WAIT_TRUE_WITHIN(shows(bad), 30000);
  controller().bridge().open_pin(1, panes::Main);
  WAIT_TRUE_WITHIN(shows(plain), 30000);
  controller().bridge().open_pin(0, panes::Main);
  WAIT_TRUE_WITHIN(shows(bad), 30000);
  // Unstarred from its row, it leaves the favourites.
  controller().bridge().toggle_favourite(row_path);
  WAIT_TRUE_WITHIN(config::load_library(dirs).favourites == std::vector<fs::path>{plain}, 30000);
  for (const std::string& toast : toasts) EXPECT_FALSE(toast.starts_with("Could not")) << toast;
  for (const std::string& toast : toasts) EXPECT_NE(toast, "That PDF is no longer in the index");
}

}  // namespace
}  // namespace vorn::app
