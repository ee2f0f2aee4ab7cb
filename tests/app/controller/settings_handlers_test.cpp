// The settings, look and first-run handlers through the window bridge, with a real engine (real
// index file and worker processes) in a temporary home.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/controller/add_folder.h"
#include "app/controller/context.h"
#include "app/controller/delete_index.h"
#include "app/controller/pickers.h"
#include "app/controller/qt/list_models.h"
#include "app/controller/qt/pane_view_gen.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/status.h"
#include "app/controller/viewer/viewer.h"
#include "app/tray.h"
#include "core/config/app_folders.h"
#include "core/config/lists.h"
#include "core/config/settings.h"
#include "core/db/connection.h"
#include "core/db/vectors.h"
#include "core/embed/model_catalogue.h"
#include "core/engine/engine.h"
#include "core/indexer/handle.h"
#include "core/worker_pool/pool.h"
#include "tests/app/controller/settings_fixture.h"
#include "tests/core/indexer/indexer_fixture.h"
#include "tests/support/scripted_pickers.h"
#include "tests/support/temp_home.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using config::AppSettings;

using testing::ScriptedPickers;

bool wait_until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60'000); }

class SettingsHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_ = *config::get_project_dirs();
    pdfs_ = home_.path() / "pdfs";
    indexer::testing::write_pdf(pdfs_ / "alpha.pdf", {"alpha photonic notes"});
    indexer::testing::write_pdf(pdfs_ / "beta.pdf", {"beta detector notes"});
    indexer::testing::write_file(pdfs_ / "broken.pdf", "not a pdf at all");
  }
  void start(AppSettings settings, bool run_indexer = false) {
    settings.semantic_enabled = false;  // no model download from a test
    ASSERT_TRUE(testing::attach_engine_and_settings(controller_, folders_, settings));
    engine_ = controller_.engine();
    jobs_ = controller_.settings_jobs();
    set_pickers(controller_, std::make_unique<ScriptedPickers>(&answers_));
    install_callbacks(controller_);
    if (run_indexer) {
      ASSERT_TRUE(engine_->start());
    }
  }

  bool take_rescan_request() {
    jobs_->flush();  // adoption of a folder change asks for a rescan too
    return engine_->indexer().take_rescan_request();
  }

  std::int64_t indexed_files() {
    auto counts = engine_->read_index_counts();
    return counts ? counts->indexed_files + counts->unreadable_files : -1;
  }

  WindowState& state() { return controller_.state(); }
  WindowBridge& bridge() { return controller_.bridge(); }

  void index_with_a_meaning_model_in_place();

  testing::TempHome home_;
  config::AppFolders folders_;
  fs::path pdfs_;
  std::deque<std::optional<fs::path>> answers_;
  Controller controller_;
  engine::Engine* engine_ = nullptr;  // the controller's
  SettingsJobs* jobs_ = nullptr;
};

TEST_F(SettingsHandlers, ClosingTheSettingsRescansOnlyAfterTheFolderListChanged) {
  AppSettings settings;
  settings.roots = {pdfs_, home_.path() / "more"};
  start(settings);
  take_rescan_request();

  state().set_indexed_file_count(5);
  state().set_unreadable_file_count(2);
  state().set_encrypted_file_count(1);
  bridge().open_settings();
  EXPECT_TRUE(state().settings_open());
  EXPECT_EQ(state().indexed_folders().size(), 2);
  EXPECT_EQ(state().index_summary_text(),
            QStringLiteral("5 PDFs indexed · 3 skipped (1 encrypted, 2 unreadable)"));
  bridge().close_settings();
  EXPECT_FALSE(state().settings_open());
  EXPECT_FALSE(take_rescan_request());

  // Skipping a folder rescans at once but leaves the folder list, so closing adds nothing.
  bridge().open_settings();
  answers_.push_back(home_.path() / "pdfs" / "old");
  bridge().exclude_folder();
  EXPECT_EQ(state().excluded_folders(),
            QStringList{QString::fromStdString((pdfs_ / "old").string())});
  EXPECT_TRUE(take_rescan_request());
  bridge().close_settings();
  EXPECT_FALSE(take_rescan_request());

  // Removing a folder rescans at once and once more on closing; a second close does nothing.
  bridge().open_settings();
  bridge().remove_folder(1);
  EXPECT_EQ(state().indexed_folders(), QStringList{QString::fromStdString(pdfs_.string())});
  EXPECT_TRUE(take_rescan_request());
  bridge().close_settings();
  EXPECT_TRUE(take_rescan_request());
  bridge().close_settings();
  EXPECT_FALSE(take_rescan_request());

  // An index outside the list changes nothing but still rebuilds the list and rescans.
  const auto generation = jobs_->generation();
  bridge().remove_folder(-1);
  bridge().remove_folder(1);
  EXPECT_EQ(jobs_->generation(), generation + 2);
  EXPECT_EQ(jobs_->snapshot()->roots, std::vector<fs::path>{pdfs_});
  EXPECT_TRUE(take_rescan_request());
  bridge().close_settings();
  EXPECT_FALSE(take_rescan_request());

  jobs_->flush();
  EXPECT_EQ(config::load_settings(folders_).exclude_roots, std::vector<fs::path>{pdfs_ / "old"});
}

// A dropped link to a folder is added as a folder, under the link's own path, as the folder
// picker adds it.
TEST_F(SettingsHandlers, ADroppedLinkToAFolderIsAddedAsAFolder) {
  start({});
  const fs::path link = home_.path() / "link-to-pdfs";
  fs::create_directory_symlink(pdfs_, link);
  state().set_toast_text({});
  handle_dropped_urls(controller_, {QUrl::fromLocalFile(QString::fromStdString(link.string()))});
  ASSERT_TRUE(wait_until([&] { return !state().toast_text().isEmpty(); }));
  EXPECT_EQ(state().toast_text(), QStringLiteral("Indexing link-to-pdfs"));
  EXPECT_EQ(jobs_->snapshot()->roots, std::vector<fs::path>{link});
}

TEST_F(SettingsHandlers, CancelledOrRepeatedFolderPicksChangeNothing) {
  start({});
  auto& pickers_seen = static_cast<ScriptedPickers&>(pickers(controller_));
  bridge().exclude_folder();  // cancelled
  EXPECT_EQ(jobs_->generation(), 0u);
  EXPECT_TRUE(state().excluded_folders().isEmpty());
  answers_ = {pdfs_, fs::path(pdfs_.string() + "/")};
  bridge().exclude_folder();
  bridge().exclude_folder();
  EXPECT_EQ(jobs_->snapshot()->exclude_roots, std::vector<fs::path>{pdfs_});
  EXPECT_EQ(state().excluded_folders().size(), 1);
  ASSERT_EQ(pickers_seen.titles.size(), 3u);
  EXPECT_EQ(pickers_seen.titles[0], QStringLiteral("Exclude folder from index"));
}

TEST_F(SettingsHandlers, DeletingTheIndexKeepsTheUsersListsAndRebuildsFromTheFolders) {
  AppSettings settings;
  settings.roots = {pdfs_};
  start(settings, /*run_indexer=*/true);
  ASSERT_TRUE(wait_until([&] { return indexed_files() == 3; }));

  // A row for a file that is gone from the disk: a rebuild from the folders cannot bring it back.
  {
    auto conn = db::open_index_db(engine_->index_path());
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->execute(
        "INSERT INTO files(path_key, display_path, file_name, mtime_secs, size_bytes, status) "
        "VALUES ('/gone/ghost.pdf', '/gone/ghost.pdf', 'ghost.pdf', 1, 1, 'error')"));
  }
  config::PinnedPages pins;
  pins.pins.push_back({pdfs_ / "alpha.pdf", 1, "Alpha"});
  ASSERT_TRUE(config::save_pins(folders_, pins));
  config::Library library;
  library.history = {pdfs_ / "beta.pdf"};
  library.favourites = {pdfs_ / "alpha.pdf"};
  ASSERT_TRUE(config::save_library(folders_, library));
  config::SearchHistory history;
  history.patterns = {"photonic"};
  ASSERT_TRUE(config::save_search_history(folders_, history));
  bridge().set_show_mascot(false);
  jobs_->flush();
  const std::string settings_before =
      testing::read_text_file(folders_.config_dir / "settings.json");

  state().set_indexed_file_count(3);
  state().set_skipped_dialog_visible(true);
  bridge().delete_index();
  ASSERT_TRUE(wait_until([&] { return state().toast_text() == QStringLiteral("Index cleared"); }));
  EXPECT_EQ(state().indexed_file_count(), 0);
  EXPECT_EQ(state().index_summary_text(), QStringLiteral("0 PDFs indexed"));
  EXPECT_FALSE(state().skipped_dialog_visible());
  EXPECT_EQ(state().skipped_files()->count(), 0);

  // The rebuild finds the three files on disk again, and only them.
  ASSERT_TRUE(wait_until([&] { return indexed_files() == 3; }));
  auto conn = db::open_read_only_index_db(engine_->index_path());
  ASSERT_TRUE(conn);
  EXPECT_EQ(*conn->query_int64("SELECT COUNT(*) FROM files WHERE file_name = 'ghost.pdf'"), 0);

  EXPECT_EQ(config::load_pins(folders_), pins);
  EXPECT_EQ(config::load_library(folders_), library);
  EXPECT_EQ(config::load_search_history(folders_), history);
  EXPECT_EQ(testing::read_text_file(folders_.config_dir / "settings.json"), settings_before);
}

TEST_F(SettingsHandlers, DeletingTheIndexEndsCompareAndKeepsPinsByPath) {
  AppSettings settings;
  settings.roots = {pdfs_};
  start(settings, /*run_indexer=*/true);
  ASSERT_TRUE(wait_until([&] { return indexed_files() == 3; }));
  const PaneView& main = *state().pane_view_main();
  const QString alpha = QString::fromStdString((pdfs_ / "alpha.pdf").string());
  bridge().open_library_entry(alpha);
  ASSERT_TRUE(wait_until([&] { return main.read().source_path == alpha; }));
  bridge().pin_pane_page(PaneIndex::Main);
  ASSERT_TRUE(wait_until([&] { return main.read().pinned; }));
  bridge().show_compare_pane(true);
  ASSERT_TRUE(state().compare_open());

  engine_->stop_indexing();
  bridge().delete_index();
  ASSERT_TRUE(wait_until([&] { return state().toast_text() == QStringLiteral("Index cleared"); }));
  EXPECT_FALSE(state().compare_open());
  EXPECT_TRUE(main.read().source_path.isEmpty());
  EXPECT_EQ(state().pin_rows()->count(), 1);

  // The rebuilt index gives every file a new id (three rows written ahead of them take the old
  // ones): the pin still marks its page, and no other.
  {
    auto conn = db::open_index_db(engine_->index_path());
    ASSERT_TRUE(conn);
    for (const char* name : {"x.pdf", "y.pdf", "z.pdf"}) {
      ASSERT_TRUE(conn->execute(
          "INSERT INTO files(path_key, display_path, file_name, mtime_secs, size_bytes, status) "
          "VALUES (?1, ?1, ?2, 1, 1, 'error')",
          (pdfs_ / "gone" / name).string(), std::string(name)));
    }
  }
  ASSERT_TRUE(engine_->start());
  engine_->request_rescan();
  ASSERT_TRUE(wait_until([&] {
    auto counts = engine_->read_index_counts();
    return counts && counts->indexed_files == 2;
  }));
  bridge().open_library_entry(alpha);
  ASSERT_TRUE(
      wait_until([&] { return main.read().source_path == alpha && main.read().file_id > 0; }));
  EXPECT_TRUE(wait_until([&] { return main.read().pinned; }));
  bridge().open_library_entry(QString::fromStdString((pdfs_ / "beta.pdf").string()));
  ASSERT_TRUE(wait_until([&] { return main.read().source_path != alpha; }));
  EXPECT_FALSE(main.read().pinned);
  EXPECT_EQ(state().pin_rows()->count(), 1);
}

TEST_F(SettingsHandlers, SkippedPdfsAndDiagnosticsComeFromTheIndex) {
  AppSettings settings;
  settings.roots = {pdfs_};
  start(settings, /*run_indexer=*/true);
  ASSERT_TRUE(wait_until([&] { return indexed_files() == 3; }));

  bridge().view_skipped_files();
  ASSERT_TRUE(wait_until([&] { return state().skipped_dialog_visible(); }));
  ASSERT_EQ(state().skipped_files()->count(), 1);
  const SkippedFileItem row = state().skipped_files()->rows().front();
  EXPECT_EQ(row.file_name, QStringLiteral("broken.pdf"));
  EXPECT_EQ(row.display_path, QString::fromStdString((pdfs_ / "broken.pdf").string()));
  EXPECT_FALSE(row.encrypted);
  // The reason in plain words, not the PDF library's error text.
  EXPECT_EQ(row.error_msg,
            QStringLiteral("The file is damaged or is not a PDF, so its text cannot be read."));

  QGuiApplication::clipboard()->clear();
  bridge().copy_diagnostics();
  ASSERT_TRUE(wait_until([&] { return !state().toast_text().isEmpty(); }));
  EXPECT_EQ(state().toast_text(), QStringLiteral("Diagnostics copied to clipboard"));
  const std::string report = QGuiApplication::clipboard()->text().toStdString();
  EXPECT_NE(report.find("Index: 2 PDFs"), std::string::npos) << report;
  EXPECT_NE(report.find("  - broken.pdf [unreadable]: "), std::string::npos) << report;
  EXPECT_EQ(report.find(home_.path().string()), std::string::npos) << report;
  EXPECT_FALSE(std::regex_search(report, std::regex(R"((^|[\s=(])/[^\s/])"))) << report;
}

// Whatever stops the list being read, the toast says what failed before the reason.
TEST_F(SettingsHandlers, SkippedPdfsThatCannotBeReadSaySo) {
  start({});
  // The read opens the index file on its own: a folder in its place cannot be opened.
  const fs::path index = engine_->index_path();
  fs::remove(index);
  fs::create_directories(index);
  bridge().view_skipped_files();
  ASSERT_TRUE(wait_until([&] { return !state().toast_text().isEmpty(); }));
  EXPECT_TRUE(state().toast_text().startsWith(QStringLiteral("Could not read skipped files: ")))
      << state().toast_text().toStdString();
  EXPECT_FALSE(state().toast_text().contains(QStringLiteral("skipped files: Could not")));
  EXPECT_FALSE(state().skipped_dialog_visible());
  fs::remove(index);
}

TEST_F(SettingsHandlers, AFailedSettingsSaveShowsAToast) {
  testing::write_file(folders_.config_dir, "in the way");
  start({});
  bridge().set_preview_visible(false);
  EXPECT_FALSE(state().preview_visible_mirror());
  ASSERT_TRUE(wait_until([&] { return !state().toast_text().isEmpty(); }));
  EXPECT_TRUE(state().toast_text().startsWith(QStringLiteral("Could not save settings: ")))
      << state().toast_text().toStdString();
}

// Each state file blocked by a folder of its name, so that its save fails where the temporary
// file is moved into place: the user is told once per file, by name and in plain words, never
// with the temporary file's path; a save that works again re-arms the notice.
TEST_F(SettingsHandlers, EveryFailedStateFileSaveIsToldOnceNamingTheFile) {
  start({});
  // The pins are read in the background: their saves wait for that, so let it end first.
  controller_.pool().waitForDone();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QCoreApplication::processEvents();
    return controller_.pool().activeThreadCount() == 0;
  }));
  QCoreApplication::processEvents();
  for (const char* name : {"settings.json", "history.json", "library.json", "pins.json"}) {
    testing::write_file(folders_.config_dir / name / "in the way", "a folder of that name");
  }
  std::vector<std::string> toasts;
  int serial = state().toast_serial();
  const auto next_toast = [&] {
    if (!QTest::qWaitFor([&] { return state().toast_serial() != serial; }, 20'000)) return false;
    serial = state().toast_serial();
    toasts.push_back(state().toast_text().toStdString());
    return true;
  };

  bridge().set_preview_visible(false);
  ASSERT_TRUE(next_toast());
  bridge().set_preview_visible(true);  // fails again: no second toast
  bridge().toggle_favourite(QStringLiteral("/docs/a.pdf"));
  ASSERT_TRUE(next_toast());
  bridge().toggle_favourite(QStringLiteral("/docs/b.pdf"));
  PreviewRequest pin;
  pin.path = "/docs/a.pdf";
  pin.file_name = "a.pdf";
  pin.page = 2;
  controller_viewer(controller_).pin_page(pin);
  ASSERT_TRUE(next_toast());
  EXPECT_EQ(state().toast_text(), QStringLiteral("Pinned a"));
  toasts.pop_back();
  ASSERT_TRUE(next_toast());
  bridge().edit_query(QStringLiteral("photonic"));
  bridge().remember_recent_search();
  ASSERT_TRUE(next_toast());
  jobs_->flush();
  controller_.pool().waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(state().toast_serial(), serial) << state().toast_text().toStdString();

  std::sort(toasts.begin(), toasts.end());
  EXPECT_EQ(toasts, (std::vector<std::string>{
                        "Could not save history and favourites: library.json could not be written "
                        "(a folder of that name is in the way)",
                        "Could not save pins: pins.json could not be written (a folder of that "
                        "name is in the way)",
                        "Could not save recent searches: history.json could not be written (a "
                        "folder of that name is in the way)",
                        "Could not save settings: settings.json could not be written (a folder of "
                        "that name is in the way)",
                    }));

  // Once the file can be written again, a later failure is told again.
  fs::remove_all(folders_.config_dir / "settings.json");
  bridge().set_preview_visible(false);
  jobs_->flush();
  EXPECT_FALSE(config::load_settings(folders_).preview_visible);
  fs::remove(folders_.config_dir / "settings.json");
  testing::write_file(folders_.config_dir / "settings.json" / "in the way", "again");
  bridge().set_preview_visible(true);
  ASSERT_TRUE(next_toast());
  EXPECT_EQ(toasts.back(),
            "Could not save settings: settings.json could not be written (a folder of that name is "
            "in the way)");
}

TEST(SaveFailureWords, PlainWordsWithoutPaths) {
  struct Case {
    std::string error;
    std::string words;
  };
  const Case cases[] = {
      {"failed to create a temporary file in /c: Permission denied (os error 13)",
       "permission denied"},
      {"failed to write /c/.tmpAbC123: No space left on device (os error 28)", "the disk is full"},
      {"failed to move /c/.tmpAbC123 to /c/pins.json: Read-only file system (os error 30)",
       "the disk is read-only"},
      {"failed to create /h/.config/VornPdf: /h/.config/VornPdf is a link to /gone, which does "
       "not exist",
       "its folder is a link to a folder that does not exist"},
      {"failed to create /h/.config/VornPdf: File exists", "a file is in the way of its folder"},
      {"something else entirely at /c/.tmpAbC123", "the file could not be replaced"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_save_failure(c.error), c.words) << c.error;
}

TEST_F(SettingsHandlers, ThemeToggleCyclesAndMirrorsTheStoredMode) {
  start({});
  std::vector<std::pair<int, bool>> seen;
  for (int i = 0; i < 3; ++i) {
    bridge().cycle_theme();
    seen.emplace_back(state().theme_choice(), state().dark_theme_active());
  }
  EXPECT_EQ(seen[0], std::make_pair(1, false));  // Light
  EXPECT_EQ(seen[1], std::make_pair(2, true));   // Dark
  EXPECT_EQ(seen[2].first, 0);                   // System: stored as "System"
  bridge().set_theme(7);
  EXPECT_EQ(state().theme_choice(), 0);
  jobs_->flush();
  EXPECT_EQ(config::load_settings(folders_).theme, config::ThemeMode::System);
}

TEST_F(SettingsHandlers, FinishingTheFirstRunStoresTheTickedFoldersAndStartsIndexing) {
  AppSettings settings;
  settings.roots = {home_.path() / "indexed-before"};
  start(settings);
  take_rescan_request();
  const QString docs = QString::fromStdString((home_.path() / "Documents").string());
  const QString papers = QString::fromStdString((home_.path() / "Documents" / "papers").string());
  const QString pdfs = QString::fromStdString(pdfs_.string());
  state().checked_folders()->set_rows(
      {{"Documents", docs, false}, {"papers", papers, true}, {"pdfs", pdfs, false}});
  bridge().check_onboarding_folder(0, true);
  bridge().check_onboarding_folder(3, true);  // outside the list: nothing
  EXPECT_EQ(state().checked_folder_count(), 2);
  state().set_onboarding_visible(true);
  state().set_search_profile_choice(1);
  state().set_check_updates_mirror(false);

  bridge().finish_onboarding();
  const AppSettings stored = *jobs_->snapshot();
  // The subfolder goes with its parent; the folder indexed before the list was built stays.
  EXPECT_EQ(stored.roots,
            (std::vector<fs::path>{home_.path() / "indexed-before", home_.path() / "Documents"}));
  EXPECT_TRUE(stored.first_run_completed);
  EXPECT_EQ(stored.search_profile, config::SearchProfile::Articles);
  EXPECT_FALSE(stored.check_updates);
  EXPECT_FALSE(state().onboarding_visible());
  EXPECT_EQ(state().indexed_folders().size(), 2);
  EXPECT_TRUE(take_rescan_request());
  jobs_->flush();
  EXPECT_EQ(config::load_settings(folders_), stored);
}

TEST_F(SettingsHandlers, NoticesAndSwitchesStoreWhatTheyShow) {
  start({});
  for (const char* ignored : {"Reindex", "reindex ", ""}) {
    bridge().dismiss_reindex_notice(QString::fromUtf8(ignored));
  }
  EXPECT_EQ(jobs_->generation(), 0u);
  bridge().dismiss_reindex_notice(QStringLiteral("updated"));
  EXPECT_EQ(jobs_->snapshot()->reindex_notice_version, kReindexNoticeVersion);
  bridge().dismiss_ocr_notice();
  EXPECT_TRUE(state().ocr_notice_dismissed_mirror());
  bridge().set_ocr_enabled(false);
  EXPECT_FALSE(state().ocr_enabled_mirror());
  bridge().set_keep_in_tray(false);
  EXPECT_FALSE(state().keep_in_tray_mirror());
  bridge().set_show_tips(false);
  jobs_->flush();
  const AppSettings stored = config::load_settings(folders_);
  EXPECT_FALSE(stored.ocr_enabled);
  EXPECT_FALSE(stored.keep_in_tray);
  EXPECT_FALSE(stored.show_tips);
  EXPECT_TRUE(stored.ocr_notice_dismissed);
}

TEST_F(SettingsHandlers, TrayTextsFollowTheOcrSwitch) {
  start({});
  Tray tray(state(), QIcon());
  state().set_indexed_file_count(1);
  state().set_ocr_waiting_pages(3);
  EXPECT_EQ(tray.status_text(), QStringLiteral("OCR running (3 left)"));
  EXPECT_EQ(tray.ocr_item_text(), QStringLiteral("Pause OCR"));
  bridge().set_ocr_enabled(false);
  EXPECT_EQ(tray.status_text(), QStringLiteral("1 PDF indexed · OCR paused"));
  EXPECT_EQ(tray.ocr_item_text(), QStringLiteral("Resume OCR"));
}

// The OCR entry reads what the setting is from the start, before any status arrives.
TEST_F(SettingsHandlers, TrayOcrEntryReadsTheSettingAtStart) {
  start({});
  for (const bool on : {false, true}) {
    state().set_ocr_enabled_mirror(on);
    Tray tray(state(), QIcon());
    EXPECT_EQ(tray.ocr_item_text(),
              on ? QStringLiteral("Pause OCR") : QStringLiteral("Resume OCR"));
    EXPECT_EQ(tray.status_text(), QStringLiteral("VornPdf"));
  }
}

// A controller of its own that makes changes through the bridge and quits at once.
void change_and_quit(const config::AppFolders& folders,
                     const std::function<void(WindowBridge&)>& change) {
  Controller controller;
  AppSettings settings;
  settings.semantic_enabled = false;
  ASSERT_TRUE(testing::attach_engine_and_settings(controller, folders, settings));
  install_callbacks(controller);
  change(controller.bridge());
}

TEST_F(SettingsHandlers, AChangeMadeRightBeforeQuittingIsOnDisk) {
  change_and_quit(folders_, [](WindowBridge& b) {
    b.set_show_mascot(false);
    b.cycle_theme();
  });
  const AppSettings stored = config::load_settings(folders_);
  EXPECT_FALSE(stored.show_mascot);
  EXPECT_EQ(stored.theme, config::ThemeMode::Light);
}

TEST_F(SettingsHandlers, SearchOptionsSurviveARestart) {
  change_and_quit(folders_, [](WindowBridge& b) {
    b.set_match_filename(true);
    b.set_case_sensitive(true);
    b.set_exact_words(true);
    b.set_max_results(42);
    b.set_search_profile(1);
  });
  Controller controller;
  ASSERT_TRUE(
      testing::attach_engine_and_settings(controller, folders_, config::load_settings(folders_)));
  install_callbacks(controller);
  const WindowState& s = controller.state();
  EXPECT_TRUE(s.match_filename_mirror());
  EXPECT_TRUE(s.case_sensitive_mirror());
  EXPECT_TRUE(s.exact_words_mirror());
  EXPECT_EQ(s.max_results_mirror(), 42);
  EXPECT_EQ(s.search_profile_choice(), 1);
  EXPECT_EQ(controller.settings_jobs()->snapshot()->search_profile,
            config::SearchProfile::Articles);
}

// The three PDFs indexed, then the meaning model's files on disk (placeholders of the right
// sizes: the worker may fail to load them, the warm-up only has to start it) and a page embedded
// with it.
void SettingsHandlers::index_with_a_meaning_model_in_place() {
  AppSettings settings;
  settings.roots = {pdfs_};
  start(settings, /*run_indexer=*/true);
  ASSERT_TRUE(wait_until([&] { return indexed_files() == 3; }));
  engine_->stop_indexing();
  const auto model = embed::EmbeddingModel::EnglishLeafIr;
  const fs::path model_dir = embed::build_model_dir_path(model, engine_->models_dir());
  for (const auto& file : embed::model_files(model)) {
    testing::make_sized_file(model_dir / file.name, file.size);
  }
  {
    auto conn = db::open_index_db(engine_->index_path());
    ASSERT_TRUE(conn);
    const auto page = conn->query_int64("SELECT MIN(rowid) FROM pages_meta");
    ASSERT_TRUE(page);
    ASSERT_TRUE(db::store_page_vectors(*conn, std::string(embed::model_id(model)), {{*page, {}}}));
  }
}

TEST_F(SettingsHandlers, SwitchingMeaningOnStartsTheMeaningWorker) {
  ASSERT_NO_FATAL_FAILURE(index_with_a_meaning_model_in_place());
  ASSERT_FALSE(engine_->workers().used_since_recycle(worker::WorkerRole::Semantic));

  bridge().set_semantic_enabled(true);
  EXPECT_TRUE(state().semantic_enabled_mirror());
  EXPECT_TRUE(wait_until(
      [&] { return engine_->workers().used_since_recycle(worker::WorkerRole::Semantic); }));
}

// A meaning model that becomes ready while the window is shown is warmed up (its worker
// started) for the first search by meaning; the first status only tells what the start found.
TEST_F(SettingsHandlers, AMeaningModelThatBecomesReadyWhileShownIsWarmedUp) {
  ASSERT_NO_FATAL_FAILURE(index_with_a_meaning_model_in_place());
  jobs_->apply([](AppSettings& s) { s.semantic_enabled = true; });
  jobs_->flush();
  ASSERT_FALSE(engine_->workers().used_since_recycle(worker::WorkerRole::Semantic));

  state().set_window_shown(true);
  IndexStatus before;
  show_index_status(controller_, before, /*first=*/true);
  IndexStatus ready;
  ready.model_ready = true;
  show_index_status(controller_, ready, /*first=*/false);
  EXPECT_TRUE(state().meaning_model_ready());
  EXPECT_TRUE(wait_until(
      [&] { return engine_->workers().used_since_recycle(worker::WorkerRole::Semantic); }));
}

TEST(WebAddress, BrowserVariableNamesAProgramGivenTheAddressAsItsOneArgument) {
  testing::TempHome home;
  const fs::path out = home.path() / "args.txt";
  const fs::path script = home.path() / "browser";
  testing::write_file(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + out.string() +
                                  ".part\" && mv \"" + out.string() + ".part\" \"" + out.string() +
                                  "\"\n");
  fs::permissions(script, fs::perms::owner_all);
  home.env().set("BROWSER", script.string());
  const QString address = QStringLiteral("https://example.org/feedback/?a=1;touch /tmp/x $(id)");
  ASSERT_TRUE(open_web_address(address));
  ASSERT_TRUE(wait_until([&] { return fs::exists(out); }));
  EXPECT_EQ(testing::read_text_file(out), "1|" + address.toStdString());

  home.env().set("BROWSER", (home.path() / "no-such-browser").string());
  const auto failed = open_web_address(address);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().message.empty());
}

}  // namespace
}  // namespace vorn::app
