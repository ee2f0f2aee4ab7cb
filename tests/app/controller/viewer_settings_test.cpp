// The "External PDF viewer" and "Check for updates" switches through the window bridge: each
// stores its setting through the settings job, with a real engine in a temporary home.
#include <gtest/gtest.h>

#include <QTest>
#include <deque>
#include <optional>

#include "app/controller/context.h"
#include "app/controller/external_viewer.h"
#include "app/controller/pickers.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/update.h"
#include "core/config/app_folders.h"
#include "core/config/settings.h"
#include "core/engine/engine.h"
#include "tests/app/controller/settings_fixture.h"
#include "tests/support/temp_home.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using config::AppSettings;
using config::ExternalViewerMode;

// Answers every file dialog with the next queued choice (nothing: cancelled) and notes its
// title and filter.
class QueuedPickers final : public Pickers {
 public:
  explicit QueuedPickers(std::deque<std::optional<fs::path>>* answers) : answers_(answers) {}
  void choose_folder(const QString&, PickerAnswer answer) override { answer(std::nullopt); }
  void choose_file(const QString& title, const QString& filter, PickerAnswer answer) override {
    asked.emplace_back(title, filter);
    std::optional<fs::path> next;
    if (!answers_->empty()) {
      next = answers_->front();
      answers_->pop_front();
    }
    answer(next);
  }
  std::vector<std::pair<QString, QString>> asked;

 private:
  std::deque<std::optional<fs::path>>* answers_;
};

class ViewerSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_ = *config::get_project_dirs();
    AppSettings settings;
    settings.semantic_enabled = false;
    settings.custom_viewer_args = "-p {page}";
    ASSERT_TRUE(testing::attach_engine_and_settings(controller_, folders_, settings));
    jobs_ = controller_.settings_jobs();
    auto pickers = std::make_unique<QueuedPickers>(&answers_);
    pickers_ = pickers.get();
    set_pickers(controller_, std::move(pickers));
    install_callbacks(controller_);
  }
  AppSettings stored() { return *jobs_->snapshot(); }
  AppSettings saved() {
    jobs_->flush();
    return config::load_settings(folders_);
  }

  testing::TempHome home_;
  config::AppFolders folders_;
  std::deque<std::optional<fs::path>> answers_;
  QueuedPickers* pickers_ = nullptr;
  Controller controller_;  // owns the engine and the settings jobs
  SettingsJobs* jobs_ = nullptr;
};

TEST_F(ViewerSettings, ViewerKindOutsideTheThreeChoicesMeansTheSystemHandler) {
  const std::pair<int, ExternalViewerMode> cases[] = {
      {1, ExternalViewerMode::AutoDetect},    {2, ExternalViewerMode::Custom},
      {0, ExternalViewerMode::SystemDefault}, {2, ExternalViewerMode::Custom},
      {7, ExternalViewerMode::SystemDefault}, {2, ExternalViewerMode::Custom},
      {-1, ExternalViewerMode::SystemDefault}};
  for (const auto& [kind, mode] : cases) {
    controller_.bridge().set_external_viewer(kind);
    EXPECT_EQ(stored().external_viewer, mode) << kind;
  }
  EXPECT_EQ(saved().external_viewer, ExternalViewerMode::SystemDefault);
}

TEST_F(ViewerSettings, CustomViewerTextsAreStoredAsTyped) {
  controller_.bridge().set_custom_viewer(QStringLiteral("  /opt/my viewer/bin/view  "), QString());
  EXPECT_EQ(stored().custom_viewer_path, "  /opt/my viewer/bin/view  ");
  EXPECT_EQ(stored().custom_viewer_args, "");
  EXPECT_EQ(saved().custom_viewer_path, "  /opt/my viewer/bin/view  ");
}

TEST_F(ViewerSettings, PickingAProgramChangesOnlyItsPath) {
  controller_.bridge().set_external_viewer(1);
  answers_.push_back(std::nullopt);  // cancelled
  controller_.bridge().choose_viewer_executable();
  EXPECT_EQ(stored().custom_viewer_path, "");
  EXPECT_EQ(controller_.state().custom_viewer_path_text(), QString());

  answers_.push_back(fs::path("/usr/local/bin/okular"));
  controller_.bridge().choose_viewer_executable();
  ASSERT_EQ(pickers_->asked.size(), 2u);
  EXPECT_EQ(pickers_->asked[1].first, QStringLiteral("Choose PDF viewer executable"));
  EXPECT_EQ(pickers_->asked[1].second, QStringLiteral("All files (*)"));
  EXPECT_EQ(stored().custom_viewer_path, "/usr/local/bin/okular");
  EXPECT_EQ(controller_.state().custom_viewer_path_text(), QStringLiteral("/usr/local/bin/okular"));
  EXPECT_EQ(stored().external_viewer, ExternalViewerMode::AutoDetect);
  EXPECT_EQ(stored().custom_viewer_args, "-p {page}");
  EXPECT_EQ(saved().custom_viewer_path, "/usr/local/bin/okular");
}

TEST_F(ViewerSettings, CheckForUpdatesSwitchIsStored) {
  controller_.bridge().set_check_updates(false);
  EXPECT_FALSE(stored().check_updates);
  EXPECT_FALSE(saved().check_updates);
  controller_.bridge().set_check_updates(true);
  EXPECT_TRUE(saved().check_updates);
}

}  // namespace
}  // namespace vorn::app

namespace vorn::app {
namespace {

// Finishing the first run with update checks on starts the quiet check that start-up skipped.
TEST_F(ViewerSettings, FinishingTheFirstRunStartsAQuietReleaseCheck) {
  UpdateSource saved = update_source();
  update_source().endpoint = update::ReleaseEndpoint{"http://127.0.0.1:9"};  // nobody listens
  controller_.state().set_check_updates_mirror(true);
  controller_.state().set_update_status_text(QStringLiteral("before"));
  controller_.bridge().finish_onboarding();
  EXPECT_TRUE(stored().check_updates);
  EXPECT_TRUE(controller_.state().update_in_progress());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !controller_.state().update_in_progress(); }, 30000));
  EXPECT_EQ(controller_.state().update_status_text(), QString()) << "a quiet check fails quietly";
  update_source() = saved;
}

}  // namespace
}  // namespace vorn::app
