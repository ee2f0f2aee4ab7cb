// The settings change job and the background save, with the real settings file in a temporary
// home.
#include "app/controller/settings_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <latch>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/config/app_folders.h"
#include "core/config/settings.h"
#include "core/engine/engine.h"
#include "core/indexer/handle.h"
#include "tests/support/temp_home.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using config::AppSettings;

// The real file writer behind a gate the test opens, recording which settings it was given.
class GatedWriter {
 public:
  explicit GatedWriter(config::AppFolders folders) : real_(settings_file_writer(folders)) {}

  SettingsWriter writer() {
    return [this](const AppSettings& s) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      cv_.notify_all();
      cv_.wait(lock, [&] { return open_; });
      written_.push_back(s.max_results);
      lock.unlock();
      return real_(s);
    };
  }
  void wait_until_writing() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return entered_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  std::vector<std::uint32_t> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  SettingsWriter real_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
  std::vector<std::uint32_t> written_;
};

SettingsEdit set_max_results(std::uint32_t n) {
  return [n](AppSettings& s) { s.max_results = n; };
}

class SettingsJobsTest : public ::testing::Test {
 protected:
  config::AppFolders folders() const {
    return {home_.path() / ".config" / "VornPdf", home_.path() / ".local" / "share" / "VornPdf"};
  }
  AppSettings on_disk() const { return config::load_settings(folders()); }

  testing::TempHome home_;
};

TEST_F(SettingsJobsTest, OnlyTheNewestOfChangesMadeDuringAWriteIsWritten) {
  GatedWriter gate(folders());
  SettingsJobs jobs(AppSettings{}, gate.writer(), {});
  jobs.apply(set_max_results(1));
  gate.wait_until_writing();
  // The first write hangs; three more changes come meanwhile and return at once.
  for (std::uint32_t n : {2u, 3u, 4u}) EXPECT_EQ(jobs.apply(set_max_results(n)).max_results, n);
  EXPECT_EQ(jobs.generation(), 4u);
  gate.open();
  jobs.flush();
  EXPECT_EQ(gate.written(), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(on_disk().max_results, 4u);
}

TEST_F(SettingsJobsTest, ASlowReaderAndASlowWriteNeverHoldUpAChange) {
  GatedWriter gate(folders());
  SettingsJobs jobs(AppSettings{}, gate.writer(), {});
  jobs.apply(set_max_results(7));
  gate.wait_until_writing();

  std::latch reader_has_snapshot(1);
  std::latch change_done(1);
  std::uint32_t reader_saw = 0;
  std::jthread reader([&] {
    auto held = jobs.snapshot();  // kept across slow work
    reader_has_snapshot.count_down();
    change_done.wait();
    reader_saw = held->max_results;
  });
  reader_has_snapshot.wait();
  // Neither the reader holding its copy nor the hanging write makes the change wait.
  jobs.apply(set_max_results(8));
  EXPECT_EQ(jobs.snapshot()->max_results, 8u);
  change_done.count_down();
  reader.join();
  EXPECT_EQ(reader_saw, 7u);  // a whole record, never a half-applied one
  gate.open();
}

TEST_F(SettingsJobsTest, AChangeNeverWaitsWhileTheIndexerHoldsItsSettings) {
  engine::EngineOptions options;
  options.index_path = home_.path() / "index.db";
  options.models_dir = home_.path() / "models";
  options.worker_exe = VORN_EXE_PATH;
  options.settings.semantic_enabled = false;
  auto opened = engine::Engine::open(options);
  ASSERT_TRUE(opened) << opened.error().message;
  engine::Engine& engine = **opened;
  SettingsJobs::Hooks hooks;
  hooks.adopt = [&](const AppSettings& s) { engine.update_settings(s); };
  SettingsJobs jobs(options.settings, settings_file_writer(folders()), hooks);

  AppSettings returned;
  {
    // The indexer storing a large file holds its settings for reading all the while.
    const auto indexer_reading = engine.indexer().config()->read();
    auto change = std::async(std::launch::async, [&] {
      return jobs.apply([](AppSettings& s) { s.roots = {"/data/new"}; });
    });
    ASSERT_EQ(change.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    returned = change.get();
    EXPECT_EQ(jobs.snapshot()->roots, returned.roots);  // in force for the window at once
  }
  jobs.flush();
  EXPECT_EQ(engine.settings(), returned);  // and for the indexer once it let go
  engine.stop();
}

TEST_F(SettingsJobsTest, AChangeJustBeforeQuittingReachesTheFile) {
  {
    GatedWriter gate(folders());
    SettingsJobs jobs(AppSettings{}, gate.writer(), {});
    jobs.apply(set_max_results(10));
    gate.wait_until_writing();
    jobs.apply([](AppSettings& s) { s.show_mascot = false; });
    gate.open();
  }  // shut-down right after the change
  EXPECT_FALSE(on_disk().show_mascot);
}

TEST_F(SettingsJobsTest, AFailedSaveIsReportedAndTheNextChangeWritesEverything) {
  // A file where the configuration folder should be makes the write fail.
  testing::write_file(folders().config_dir, "in the way");
  std::mutex mutex;
  std::vector<std::string> failures;
  SettingsJobs::Hooks hooks;
  hooks.save_failed = [&](const std::string& message) {
    std::lock_guard lock(mutex);
    failures.push_back(message);
  };
  SettingsJobs jobs(AppSettings{}, settings_file_writer(folders()), hooks);
  jobs.apply([](AppSettings& s) { s.ocr_enabled = false; });
  jobs.flush();
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(failures[0].empty());
  }
  EXPECT_FALSE(jobs.snapshot()->ocr_enabled);  // in force all the same

  fs::remove(folders().config_dir);
  jobs.apply([](AppSettings& s) { s.show_tips = false; });
  jobs.flush();
  const AppSettings stored = on_disk();
  EXPECT_FALSE(stored.ocr_enabled);
  EXPECT_FALSE(stored.show_tips);
  std::lock_guard lock(mutex);
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(SettingsJobsTest, ChangesFromTwoThreadsAreBothKept) {
  SettingsJobs jobs(AppSettings{}, settings_file_writer(folders()), {});
  std::latch start(2);
  auto flip = [&](bool AppSettings::*field) {
    start.arrive_and_wait();
    for (int i = 0; i < 50; ++i) jobs.apply(settings_edit::flag(field, i % 2 == 0));
  };
  std::jthread a(flip, &AppSettings::case_sensitive);
  std::jthread b(flip, &AppSettings::exact_words);
  a.join();
  b.join();
  jobs.flush();
  EXPECT_EQ(jobs.generation(), 100u);
  // Each thread's last change set its flag false; a lost update would leave a true behind.
  EXPECT_FALSE(jobs.snapshot()->case_sensitive);
  EXPECT_FALSE(jobs.snapshot()->exact_words);
  EXPECT_EQ(on_disk(), *jobs.snapshot());
}

TEST_F(SettingsJobsTest, TheIndexerAdoptsTheNewestChangeEvenWhenItChangesNothing) {
  std::mutex mutex;
  std::vector<AppSettings> adopted;
  SettingsJobs::Hooks hooks;
  hooks.adopt = [&](const AppSettings& s) {
    std::lock_guard lock(mutex);
    adopted.push_back(s);
  };
  SettingsJobs jobs(AppSettings{}, settings_file_writer(folders()), hooks);
  const AppSettings same = jobs.apply(settings_edit::flag(&AppSettings::ocr_enabled, true));
  jobs.flush();
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(adopted.size(), 1u);
    EXPECT_EQ(adopted[0], same);
  }
  std::vector<AppSettings> returned;
  for (std::uint32_t n : {5u, 6u, 7u}) returned.push_back(jobs.apply(set_max_results(n)));
  EXPECT_EQ(jobs.generation(), 4u);
  jobs.flush();
  std::lock_guard lock(mutex);
  // Quick changes may reach the indexer as one, but always in order and ending with the last.
  EXPECT_EQ(adopted.back(), returned.back());
  for (std::size_t i = 2; i < adopted.size(); ++i) {
    EXPECT_LT(adopted[i - 1].max_results, adopted[i].max_results);
  }
  EXPECT_EQ(on_disk(), returned.back());
}

struct FolderChangeCase {
  const char* name;
  std::vector<fs::path> roots;
  std::vector<fs::path> excluded;
  SettingsEdit edit;
  bool changed;
  std::vector<fs::path> roots_after;
};

TEST_F(SettingsJobsTest, OnlyAChangedFolderListMarksTheFoldersChanged) {
  const fs::path a = "/data/a", b = "/data/b", c = "/data/c";
  const config::SearchProfile profile = config::SearchProfile::Datasheets;
  const std::vector<FolderChangeCase> cases = {
      {"remove the middle root", {a, b, c}, {}, settings_edit::remove_root(1), true, {a, c}},
      {"remove at -1", {a, b, c}, {}, settings_edit::remove_root(-1), false, {a, b, c}},
      {"remove past the end", {a, b, c}, {}, settings_edit::remove_root(3), false, {a, b, c}},
      {"remove an excluded folder",
       {a},
       {b, c},
       settings_edit::remove_excluded_root(0),
       false,
       {a}},
      {"exclude a root", {a}, {}, settings_edit::add_excluded_root(a), false, {a}},
      {"same roots reordered",
       {a, b},
       {},
       settings_edit::onboarding({b, a}, true, true, profile),
       true,
       {b, a}},
      {"trailing and doubled separators",
       {a, b},
       {},
       settings_edit::onboarding({"/data/a/", "/data//b"}, true, true, profile),
       false,
       {"/data/a/", "/data//b"}},
      {"letter case of a name",
       {a},
       {},
       settings_edit::onboarding({"/data/A"}, true, true, profile),
       true,
       {"/data/A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppSettings start;
    start.roots = c.roots;
    start.exclude_roots = c.excluded;
    SettingsJobs jobs(start, [](const AppSettings&) -> Result<void> { return {}; }, {});
    const AppSettings after = jobs.apply(c.edit);
    EXPECT_EQ(after.roots, c.roots_after);
    EXPECT_EQ(jobs.take_folders_changed(), c.changed);
    EXPECT_FALSE(jobs.take_folders_changed());  // taking clears it
    EXPECT_EQ(jobs.generation(), 1u);
  }
}

TEST(SettingsEdits, ExcludingAFolderListedAlreadyKeepsOneEntry) {
  AppSettings s;
  s.exclude_roots = {"/data/skip"};
  for (const char* spelling : {"/data/skip", "/data/skip/", "/data//skip"}) {
    settings_edit::add_excluded_root(spelling)(s);
  }
  EXPECT_EQ(s.exclude_roots, (std::vector<fs::path>{"/data/skip"}));
  settings_edit::add_excluded_root("/data/Skip")(s);
  EXPECT_EQ(s.exclude_roots, (std::vector<fs::path>{"/data/skip", "/data/Skip"}));
}

TEST(SettingsEdits, ThemeChoicesAndTheThemeCycle) {
  using config::ThemeMode;
  for (auto [n, mode] : std::vector<std::pair<int, ThemeMode>>{{0, ThemeMode::System},
                                                               {1, ThemeMode::Light},
                                                               {2, ThemeMode::Dark},
                                                               {3, ThemeMode::System},
                                                               {-1, ThemeMode::System}}) {
    EXPECT_EQ(theme_from_int(n), mode) << n;
  }
  AppSettings s;
  std::vector<ThemeMode> seen;
  for (int i = 0; i < 3; ++i) {
    settings_edit::cycle_theme()(s);
    seen.push_back(s.theme);
  }
  EXPECT_EQ(seen, (std::vector<ThemeMode>{ThemeMode::Light, ThemeMode::Dark, ThemeMode::System}));
  EXPECT_EQ(config::theme_mode_text(s.theme), "System");
}

TEST(SettingsEdits, NoticeSeenAndOnboardingTouchOnlyTheirFields) {
  AppSettings s;
  s.reindex_notice_version = 9;
  s.exclude_roots = {"/x"};
  settings_edit::reindex_notice_seen()(s);
  EXPECT_EQ(s.reindex_notice_version, kReindexNoticeVersion);
  AppSettings expected = s;
  settings_edit::onboarding({"/docs"}, false, false, search_profile_from_int(1))(s);
  expected.roots = {"/docs"};
  expected.first_run_completed = true;
  expected.semantic_enabled = false;
  expected.check_updates = false;
  expected.search_profile = config::SearchProfile::Articles;
  EXPECT_EQ(s, expected);
  for (int n : {0, 2, -1}) {
    EXPECT_EQ(search_profile_from_int(n), config::SearchProfile::Datasheets) << n;
  }
}

struct OnboardingCase {
  const char* name;
  std::vector<OnboardingFolder> rows;
  std::vector<fs::path> indexed;
  std::vector<fs::path> stored;
};

TEST(OnboardingRoots, TickedFoldersWithoutRepeatsOrNestingAndNoIndexedFolderLost) {
  const std::vector<OnboardingCase> cases = {
      {"nothing ticked, nothing indexed", {{"/h/Documents", false}}, {}, {}},
      {"ticked rows keep their order",
       {{"/h/Documents", true}, {"/h/Desktop", false}, {"/h/Downloads", true}},
       {},
       {"/h/Documents", "/h/Downloads"}},
      {"the same folder twice is stored once",
       {{"/h/Documents", true}, {"/h/Documents", true}},
       {},
       {"/h/Documents"}},
      {"names differing in letter case are two folders",
       {{"/h/docs", true}, {"/h/Docs", true}},
       {},
       {"/h/docs", "/h/Docs"}},
      {"a subfolder of a ticked folder is dropped",
       {{"/h/Documents/Papers", true}, {"/h/Documents", true}},
       {},
       {"/h/Documents"}},
      {"an indexed folder shown ticked stays",
       {{"/h/Documents", false}, {"/data/pdfs", true}},
       {"/data/pdfs"},
       {"/data/pdfs"}},
      {"an indexed folder the user unticked leaves",
       {{"/h/Documents", true}, {"/data/pdfs", false}},
       {"/data/pdfs"},
       {"/h/Documents"}},
      {"an indexed folder missing from the list is kept",
       {{"/h/Documents", true}},
       {"/data/pdfs"},
       {"/data/pdfs", "/h/Documents"}},
      {"an indexed folder inside a ticked one is covered by it",
       {{"/h", true}},
       {"/h/Documents"},
       {"/h"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_onboarding_roots(c.rows, c.indexed), c.stored);
  }
}

}  // namespace
}  // namespace vorn::app
