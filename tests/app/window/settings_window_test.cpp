// The settings overlay in the real program: opened from the top bar on a real configuration,
// a folder added through the folder picker, the theme switched, search by meaning turned on
// against a loopback model mirror (a refused download first, then a served one), the skipped
// PDFs listed. Every page is photographed in both themes under <build>/tests/screens/.
#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/pickers.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/tray.h"
#include "tests/support/loopback_server.h"
#include "tests/support/model_mirror.h"
#include "tests/support/scripted_pickers.h"
#include "tests/support/temp_home.h"
#include "tests/support/window_harness.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

class SettingsWindow : public testing::WindowHarness {
 protected:
  using testing::WindowHarness::click;
  // Clicks the middle of a named item that shows, or the point (x, y) inside it.
  void click(const char* name, std::optional<QPointF> at = std::nullopt) {
    QQuickItem* found = item(name);
    ASSERT_NE(found, nullptr) << name;
    ASSERT_TRUE(found->isVisible()) << name;
    if (at) {
      click_at(found, *at);
    } else {
      click(found);
    }
  }
  // Chooses option `index` of a choice chip by clicking it.
  void choose(const char* name, int index) {
    QQuickItem* chip = item(name);
    ASSERT_NE(chip, nullptr) << name;
    const qreal inset = chip->property("inset").toReal();
    const qreal segment = chip->property("segmentWidth").toReal();
    click(name, QPointF(inset + index * (segment + 2) + segment / 2, chip->height() / 2));
  }
  // Starts the window offline with search by meaning on: nothing listens on the discard port, so
  // every request for the model is refused at once.
  void start_offline_with_meaning(testing::ScopedEnv& env) {
    testing::keep_http_on_loopback();
    env.set(std::string(embed::kModelMirrorVariable), "http://127.0.0.1:9");
    settings().semantic_enabled = true;
    start();
  }
  // Notes in `seen` where the model download is at each change from now on, while `context`
  // lives: "running", "failed" or "neither".
  void note_download_states(QObject* context, QStringList& seen) {
    auto note = [this, &seen] {
      seen << (state().model_download_running()  ? QStringLiteral("running")
               : state().model_download_failed() ? QStringLiteral("failed")
                                                 : QStringLiteral("neither"));
    };
    QObject::connect(&state(), &WindowState::model_download_running_changed, context, note);
    QObject::connect(&state(), &WindowState::model_download_failed_changed, context, note);
  }
  void section_key(Qt::Key key) { QTest::keyClick(&window(), key, Qt::ControlModifier); }
  // The index progress details are on screen.
  bool progress_card_shown() {
    QQuickItem* card = item("index_panel_card");
    return card && card->isVisible();
  }
  QString text_of(const char* name) {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString() : QString();
  }
  // The colour of the settings card just below its title.
  QString card_colour() {
    QQuickItem* card = item("card");
    if (!card) return {};
    const QPoint probe = card->mapToScene(QPointF(card->width() / 2, 40)).toPoint();
    return window().grabWindow().pixelColor(probe).name();
  }
  // Waits until two grabs of the card in a row are the same: fills and marks have finished moving.
  void wait_for_still_frames() {
    QQuickItem* card = item("card");
    const QRect area = card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).toRect();
    QImage last;
    WAIT_TRUE([&] {
      QImage now = window().grabWindow().copy(area);
      const bool still = now == last;
      last = std::move(now);
      return still;
    }());
  }
  // Both themes of the page on show, once the entrance and the section mark have come to rest.
  void photograph(const std::string& page) {
    QQuickItem* card = item("card");
    ASSERT_NE(card, nullptr);
    WAIT_EQ(card->opacity(), 1.0);
    QQuickItem* bar = item("sections");
    QQuickItem* mark = bar->findChild<QQuickItem*>(QStringLiteral("marker"));
    ASSERT_NE(mark, nullptr);
    WAIT_EQ(mark->x(), 3 + 120 * bar->property("selectedIndex").toInt());
    const bool was_dark = state().dark_theme_active();
    for (const bool dark : {true, false}) {
      state().set_dark_theme_active(dark);
      WAIT_EQ(card_colour(), dark ? QStringLiteral("#121c1f") : QStringLiteral("#f4f7f6"));
      wait_for_still_frames();
      save_screenshot(page + (dark ? "-dark" : "-light"));
    }
    state().set_dark_theme_active(was_dark);
    WAIT_EQ(card_colour(), was_dark ? QStringLiteral("#121c1f") : QStringLiteral("#f4f7f6"));
  }
  void open_settings() {
    click("settings_button");
    WAIT_TRUE(state().settings_open());
    WAIT_TRUE(item("card") != nullptr);
  }
};

TEST_F(SettingsWindow, AddsAFolderSwitchesThemeAndListsSkippedPdfs) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  testing::write_file(pdfs() / "broken.pdf", "%PDF-1.4\nthis is not a PDF body\n");
  // Long enough to be shortened in the middle of its row.
  const fs::path more = home() / "more" / "Datasheets and application notes from every supplier" /
                        "Power management and battery chargers, collected 2019 to 2026";
  fs::create_directories(more);
  start();
  WAIT_TRUE_WITHIN(state().unreadable_file_count() + state().encrypted_file_count() == 1 &&
                       !state().folder_scan_running() && !state().pdf_reading_running(),
                   120000);
  std::deque<std::optional<fs::path>> answers;
  auto scripted = std::make_unique<testing::ScriptedPickers>(&answers);
  testing::ScriptedPickers* seen = scripted.get();
  set_pickers(controller(), std::move(scripted));

  open_settings();
  WAIT_EQ(item("watched_rows")->property("count").toInt(), 1);
  photograph("folders");

  // A second folder through the picker: the list grows.
  answers.push_back(more);
  click("add_folder");
  ASSERT_EQ(seen->titles.size(), 1u);
  EXPECT_EQ(seen->titles[0], QString::fromLatin1(kAddFolderTitle));
  WAIT_EQ(state().indexed_folders().size(), 2);
  WAIT_EQ(item("watched_rows")->property("count").toInt(), 2);
  photograph("folders-added");
  // Cancelling the picker changes nothing.
  click("exclude_folder");
  EXPECT_EQ(seen->titles.back(), QString::fromLatin1(kExcludeFolderTitle));
  EXPECT_TRUE(state().excluded_folders().isEmpty());

  // The theme: the choice moves once the handler stored it, and the card recolours.
  section_key(Qt::Key_3);
  WAIT_TRUE(item("viewer_card") != nullptr);
  photograph("app");
  // "Custom" shows the viewer fields at once.
  choose("viewer_choice", 2);
  WAIT_TRUE(item("viewer_path") != nullptr);
  photograph("app-custom");
  choose("viewer_choice", 0);
  WAIT_TRUE(item("viewer_path") == nullptr);
  choose("theme_choice", 1);
  WAIT_EQ(state().theme_choice(), 1);
  WAIT_TRUE(!state().dark_theme_active());
  WAIT_EQ(card_colour(), QStringLiteral("#f4f7f6"));
  WAIT_EQ(item("theme_choice")->property("selectedIndex").toInt(), 1);
  choose("theme_choice", 2);
  WAIT_TRUE(state().dark_theme_active());
  WAIT_EQ(card_colour(), QStringLiteral("#121c1f"));

  // The Search page, then the Index page with its skipped PDF.
  section_key(Qt::Key_2);
  WAIT_TRUE(item("profile_row") != nullptr);
  photograph("search");
  section_key(Qt::Key_4);
  WAIT_TRUE(item("index_card") != nullptr);
  WAIT_TRUE(item("skipped_row")->isVisible());
  photograph("index");
  click("view_skipped");
  WAIT_TRUE(state().skipped_dialog_visible());
  WAIT_EQ(state().skipped_files()->rowCount(), 1);
  WAIT_TRUE(item("close_button") != nullptr);
  wait_for_still_frames();
  save_screenshot("skipped-dialog");
  click("close_button");
  WAIT_TRUE(!state().skipped_dialog_visible());

  // The settings keys work again once the dialog is gone.
  section_key(Qt::Key_2);
  WAIT_TRUE(item("profile_row") != nullptr);
  section_key(Qt::Key_4);
  WAIT_TRUE(item("index_card") != nullptr);
  click("delete_index");
  WAIT_TRUE(state().delete_index_dialog_visible());
  WAIT_TRUE(item("cancel_button") != nullptr);
  click("cancel_button");
  WAIT_TRUE(!state().delete_index_dialog_visible());
  EXPECT_TRUE(state().settings_open());
  section_key(Qt::Key_1);
  WAIT_TRUE(item("watched_card") != nullptr);

  // Escape closes the overlay; the section is kept for the next opening.
  section_key(Qt::Key_4);
  WAIT_TRUE(item("index_card") != nullptr);
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(!state().settings_open());
  WAIT_TRUE(item("card") == nullptr);
  open_settings();
  WAIT_TRUE(item("index_card") != nullptr);
}

// A toast raised while the settings or one of their dialogs is open is seen: drawn over them,
// off the card the user works in. The file manager of this desktop fails (xdg-open's "nothing
// is set up to open it"), and a folder added from the Folders page says it is being indexed.
TEST_F(SettingsWindow, ToastsStandOverTheSettingsAndTheirDialogs) {
  const fs::path bin = home() / "bin";
  testing::write_file(bin / "xdg-open", "#!/bin/sh\nexit 3\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  testing::ScopedEnv env;
  const char* path = std::getenv("PATH");
  env.set("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  testing::write_file(pdfs() / "broken.pdf", "%PDF-1.4\nthis is not a PDF body\n");
  const fs::path papers = home() / "Papers";
  fs::create_directories(papers);
  start();
  WAIT_TRUE_WITHIN(state().unreadable_file_count() == 1 && !state().folder_scan_running() &&
                       !state().pdf_reading_running(),
                   120000);
  std::deque<std::optional<fs::path>> answers{papers};
  set_pickers(controller(), std::make_unique<testing::ScriptedPickers>(&answers));

  // The bubble once it has come to rest, and whether it is drawn undimmed over all else.
  const auto settled_toast = [&]() -> std::optional<QRectF> {
    const auto shown = [&] {
      QQuickItem* bubble = item("toast_bubble");
      return bubble && bubble->opacity() == 1.0;
    };
    if (!QTest::qWaitFor(shown, 20'000)) return std::nullopt;
    QRectF last;
    QRectF now;
    for (int tries = 0; tries < 100; ++tries) {
      QQuickItem* bubble = item("toast_bubble");
      if (!bubble) return std::nullopt;
      now = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
      if (now == last) break;
      last = now;
      QTest::qWait(30);
    }
    return now;
  };
  const auto drawn_on_top = [&](const QRectF& toast) {
    const QColor colour = item("toast_bubble")->property("color").value<QColor>();
    const QPoint probe = QPointF(toast.left() + 6, toast.center().y()).toPoint();
    return window().grabWindow().pixelColor(probe) == colour;
  };
  const auto card_rect = [&](QQuickItem* card) {
    return card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
  };

  open_settings();
  section_key(Qt::Key_4);
  WAIT_TRUE(item("skipped_row") != nullptr && item("skipped_row")->isVisible());
  click("view_skipped");
  WAIT_TRUE(state().skipped_dialog_visible());
  WAIT_EQ(state().skipped_files()->rowCount(), 1);
  QQuickItem* dialog = held(item("skipped_dialog_slot"));
  ASSERT_NE(dialog, nullptr);
  QQuickItem* dialog_card = dialog->property("card").value<QQuickItem*>();
  ASSERT_NE(dialog_card, nullptr);
  WAIT_EQ(dialog_card->opacity(), 1.0);
  QQuickItem* row = find(dialog, "reveal_area");
  ASSERT_NE(row, nullptr);
  click(row);
  WAIT_TRUE(state().toast_text().contains(QStringLiteral("no program is set up to open it")));
  std::optional<QRectF> toast = settled_toast();
  ASSERT_TRUE(toast);
  EXPECT_TRUE(drawn_on_top(*toast)) << "the toast is drawn under the dialog";
  EXPECT_FALSE(toast->intersects(card_rect(dialog_card))) << "the toast covers the dialog";
  save_screenshot("toast-over-skipped-dialog");
  QTest::keyClick(&window(), Qt::Key_Escape);
  WAIT_TRUE(!state().skipped_dialog_visible());
  ASSERT_TRUE(state().settings_open());

  // The first toast goes, so that the next one is a bubble of its own.
  state().set_toast_text({});
  WAIT_TRUE(item("toast_bubble") == nullptr);
  section_key(Qt::Key_1);
  WAIT_TRUE(item("add_folder") != nullptr);
  click("add_folder");
  WAIT_EQ(state().toast_text(), QStringLiteral("Indexing Papers"));
  toast = settled_toast();
  ASSERT_TRUE(toast);
  EXPECT_TRUE(drawn_on_top(*toast)) << "the toast is drawn under the settings";
  EXPECT_FALSE(toast->intersects(card_rect(item("card")))) << "the toast covers the settings";
  save_screenshot("toast-over-settings");
}

// Keyboard only: on every page Tab walks the controls and comes round to the first one, each stop
// shows that it has the focus and stands in view, and no stop is the card itself (which shows
// nothing). The keyboard and mouse help on the Index page is a stop too: the arrow keys scroll
// through it to its last row, and no description is cut off.
TEST_F(SettingsWindow, EveryPageIsWalkedByTabWithTheFocusShown) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  testing::write_file(pdfs() / "broken.pdf", "%PDF-1.4\nthis is not a PDF body\n");
  start();
  WAIT_TRUE_WITHIN(state().unreadable_file_count() == 1 && !state().folder_scan_running() &&
                       !state().pdf_reading_running(),
                   120000);
  open_settings();
  QQuickItem* card = item("card");
  QQuickItem* body = find(card, "body");
  ASSERT_NE(body, nullptr);
  WAIT_EQ(card->opacity(), 1.0);
  const auto inside = [](QQuickItem* item, QQuickItem* ancestor) {
    for (; item; item = item->parentItem()) {
      if (item == ancestor) return true;
    }
    return false;
  };
  const auto scene_rect = [](QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  };
  const char* marks[] = {"watched_card", "profile_row", "viewer_card", "index_card"};
  for (int section = 0; section < 4; ++section) {
    SCOPED_TRACE(marks[section]);
    section_key(static_cast<Qt::Key>(Qt::Key_1 + section));
    WAIT_TRUE(item(marks[section]) != nullptr);
    card->forceActiveFocus();
    std::vector<QQuickItem*> round;
    for (int press = 0; press < 80; ++press) {
      QTest::keyClick(&window(), Qt::Key_Tab);
      QQuickItem* now = window().activeFocusItem();
      ASSERT_NE(now, nullptr);
      ASSERT_TRUE(inside(now, card)) << "Tab left the settings at press " << press;
      if (!round.empty() && now == round.front()) break;
      ASSERT_NE(now, card) << "a Tab stop where nothing shows the focus, after "
                           << round.back()->objectName().toStdString();
      round.push_back(now);
      EXPECT_TRUE(focus_shows(now, card)) << "no focus shown on " << now->objectName().toStdString()
                                          << " (stop " << round.size() << ")";
      if (inside(now, body)) {
        const QRectF view = scene_rect(body);
        const QRectF stop = scene_rect(now);
        EXPECT_TRUE(stop.intersects(view) && stop.top() >= view.top() - 0.5)
            << now->objectName().toStdString() << " is out of view";
      }
    }
    ASSERT_GE(round.size(), 3u);
    ASSERT_LT(round.size(), 80u) << "Tab never came round to the first stop";
  }

  // Index page: the help table is reached by Tab, then read to its end with the arrow keys.
  QQuickItem* table = item("shortcuts_table");
  ASSERT_NE(table, nullptr);
  card->forceActiveFocus();
  for (int press = 0; press < 40 && window().activeFocusItem() != table; ++press) {
    QTest::keyClick(&window(), Qt::Key_Tab);
  }
  ASSERT_EQ(window().activeFocusItem(), table);
  for (int press = 0; press < 30; ++press) QTest::keyClick(&window(), Qt::Key_Down);
  QList<QQuickItem*> actions;
  const std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
    for (QQuickItem* child : at->childItems()) {
      if (child->objectName() == QLatin1String("shortcut_action")) actions.push_back(child);
      collect(child);
    }
  };
  collect(table);
  ASSERT_EQ(actions.size(), 14);
  QQuickItem* last = actions.back();
  EXPECT_EQ(last->property("text").toString(), QStringLiteral("More actions"));
  const QRectF view = scene_rect(body);
  EXPECT_TRUE(view.contains(scene_rect(last)))
      << "the last row of the help stays out of view: body at "
      << body->property("contentY").toReal() << " of " << body->property("contentHeight").toReal()
      << ", " << view.top() << "-" << view.bottom() << ", row at " << scene_rect(last).top() << "-"
      << scene_rect(last).bottom();
  for (QQuickItem* action : actions) {
    EXPECT_FALSE(action->property("truncated").toBool())
        << action->property("text").toString().toStdString();
    EXPECT_LE(action->property("contentWidth").toReal(), action->width() + 0.5)
        << action->property("text").toString().toStdString();
  }
  save_screenshot("index-help-end");
  // And back to the top.
  QTest::keyClick(&window(), Qt::Key_Home);
  WAIT_EQ(body->property("contentY").toReal(), 0.0);
}

// The test platform has no system tray, as some desktops have none: closing would quit, so the
// switch cannot claim to keep the program running.
TEST_F(SettingsWindow, WithoutATrayTheTraySwitchShowsOff) {
  ASSERT_FALSE(Tray::available());
  settings().keep_in_tray = true;
  start();
  EXPECT_FALSE(state().tray_available());
  open_settings();
  section_key(Qt::Key_3);
  WAIT_TRUE(item("tray_switch") != nullptr);
  EXPECT_FALSE(item("tray_switch")->property("checked").toBool());
  EXPECT_FALSE(item("tray_switch")->isEnabled());
  EXPECT_TRUE(state().keep_in_tray_mirror());  // the setting itself is kept
}

TEST_F(SettingsWindow, MeaningSearchShowsTheFailureThenTheDownload) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  const fs::path mirror = home() / "mirror";
  testing::write_english_model_mirror(mirror);
  testing::LoopbackServer server(mirror, home() / "requests.log");
  testing::ScopedEnv env;
  env.set(std::string(embed::kModelMirrorVariable), server.base("status=404"));
  start();
  ASSERT_TRUE(wait_until_idle(1));

  open_settings();
  section_key(Qt::Key_2);
  WAIT_TRUE(item("meaning_switch") != nullptr);
  EXPECT_FALSE(item("model_row")->isVisible());
  click("meaning_switch");
  WAIT_TRUE(state().semantic_enabled_mirror());
  WAIT_TRUE(item("model_row")->isVisible());
  WAIT_TRUE_WITHIN(text_of("model_status").startsWith(QStringLiteral("Download failed: ")), 60000);
  WAIT_TRUE(item("retry_download")->isVisible());
  photograph("meaning-failed");

  // The mirror serves the model now: the retry shows the download and then the model in use.
  QStringList shown;
  QQuickItem* status = item("model_status");
  auto note = [&] {
    const QString text = status->property("text").toString();
    if (shown.isEmpty() || shown.last() != text) shown << text;
  };
  QObject::connect(&state(), &WindowState::model_status_text_changed, status, note);
  env.set(std::string(embed::kModelMirrorVariable), server.base());
  click("retry_download");
  WAIT_TRUE_WITHIN(shown.contains(QStringLiteral("Using the English model")) ||
                       text_of("model_status").endsWith(" pages ready for meaning search"),
                   120000);
  EXPECT_FALSE(item("retry_download")->isVisible());
  bool progress = false;
  for (const QString& text : shown)
    progress |= text.startsWith(QStringLiteral("Downloading model…"));
  EXPECT_TRUE(progress) << shown.join(" | ").toStdString();
  photograph("meaning-ready");
}

// Offline with search by meaning on: the model download fails at once. That is no work in
// progress: the dock and the results read as done, the settings page offers the retry, and the
// retry shows that it is trying before the next failure comes back.
TEST_F(SettingsWindow, AFailedModelDownloadIsNotWorkInProgress) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current", "Kirchhoff current law"});
  testing::ScopedEnv env;
  ASSERT_NO_FATAL_FAILURE(start_offline_with_meaning(env));
  ASSERT_TRUE(wait_until_idle(1));
  WAIT_TRUE_WITHIN(state().model_download_failed(), 60000);
  EXPECT_FALSE(state().model_download_running());
  EXPECT_TRUE(state().indexed_page_count() > 0);

  // Nothing reads as busy: no progress panel on show, no busy ring, the results pane's idle title.
  WAIT_TRUE(!state().embedding_incomplete());
  WAIT_TRUE(!progress_card_shown());
  EXPECT_TRUE(item("index_activity_ring")->property("idle").toBool());
  EXPECT_NE(text_of("stage_label"), QStringLiteral("Reading for meaning"));
  EXPECT_EQ(text_of("state_title"), QStringLiteral("What are you digging for?"));
  save_screenshot("offline-idle");

  open_settings();
  section_key(Qt::Key_2);
  WAIT_TRUE(item("retry_download") != nullptr && item("retry_download")->isVisible());
  EXPECT_TRUE(text_of("model_status").startsWith(QStringLiteral("Download failed: ")));

  // The retry shows the attempt, then the failure again.
  QStringList seen;
  note_download_states(item("card"), seen);
  click("retry_download");
  WAIT_TRUE_WITHIN(seen.contains(QStringLiteral("running")) && state().model_download_failed() &&
                       !state().model_download_running(),
                   60000);
  EXPECT_TRUE(item("retry_download")->isVisible());
  EXPECT_TRUE(text_of("model_status").startsWith(QStringLiteral("Download failed: ")));
  WAIT_TRUE(!progress_card_shown());
}

// Offline, once the index is done with what it can do, the dock itself says that search by
// meaning is not available; a click on the dock opens the progress details, whose meaning row
// offers the retry, and the retry shows that it is trying before the next failure comes back.
TEST_F(SettingsWindow, OfflineTheDockSaysMeaningSearchIsNotAvailableAndRetries) {
  write_text_pdf("ohm.pdf", {"Ohm law relates voltage and current"});
  testing::ScopedEnv env;
  ASSERT_NO_FATAL_FAILURE(start_offline_with_meaning(env));
  ASSERT_TRUE(wait_until_idle(1));
  WAIT_TRUE_WITHIN(state().model_download_failed() && !state().embedding_incomplete(), 60000);

  EXPECT_EQ(text_of("stage_label").toStdString(), "1 PDF indexed");
  WAIT_EQ(text_of("status_line").toStdString(), "The meaning model is not available");
  EXPECT_TRUE(item("index_activity_ring")->property("idle").toBool());
  ASSERT_NE(item("details_chevron"), nullptr);
  EXPECT_TRUE(item("details_chevron")->isVisible());
  for (const bool dark : {false, true}) {
    state().set_dark_theme_active(dark);
    const QColor rule = dark ? QColor("#213235") : QColor("#d6e0de");
    WAIT_TRUE(item("dock_rule")->property("color").value<QColor>() == rule);
    save_screenshot(dark ? "dock-dark" : "dock-light");
  }

  click("details_area");
  WAIT_TRUE(progress_card_shown());
  QQuickItem* meaning = item("stage_meaning");
  ASSERT_NE(meaning, nullptr);
  EXPECT_EQ(meaning->property("count_text").toString().toStdString(), "Not available");
  EXPECT_TRUE(
      meaning->property("detail").toString().startsWith(QStringLiteral("Download failed: ")));
  EXPECT_EQ(item("stage_percentage"), nullptr);
  WAIT_TRUE(item("stage_action") != nullptr && item("stage_action")->isVisible());
  EXPECT_EQ(text_of("stage_action").toStdString(), "Retry download");
  WAIT_EQ(item("index_panel_card")->opacity(), 1.0);
  save_screenshot("details");

  QStringList seen;
  note_download_states(meaning, seen);
  click("stage_action");
  WAIT_TRUE_WITHIN(seen.contains(QStringLiteral("running")) && state().model_download_failed() &&
                       !state().model_download_running(),
                   60000);
  EXPECT_EQ(seen.first(), QStringLiteral("running")) << seen.join(" | ").toStdString();
  WAIT_TRUE(item("stage_action") != nullptr && item("stage_action")->isVisible());
  EXPECT_EQ(text_of("status_line").toStdString(), "The meaning model is not available");

  // The details close from the dock as they opened.
  click("details_area");
  WAIT_TRUE(!progress_card_shown());
}

}  // namespace
}  // namespace vorn::app
