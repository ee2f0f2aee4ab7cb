// The update hand-off: what the "Updates" block shows for each outcome of a check, a download
// and the staging, driven through the window's callbacks against a release server on 127.0.0.1.
#include "app/controller/update.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/controller/context.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "core/hash/sha256.h"
#include "core/update/release_signature.h"
#include "core/update/update_install.h"
#include "support/loopback_server.h"
#include "support/release_fixture.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using vorn::testing::file_entry;
using vorn::testing::read_file;
using vorn::testing::write_file;

class UpdateHandoff : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::testing::make_temp_folder("handoff");
    install_ = dir_ / "VornPdf";
    fs::create_directories(install_ / "models");
    write_file(install_ / "vornpdf", "#!/bin/sh\necho old\n");
    fs::permissions(install_ / "vornpdf", static_cast<fs::perms>(0755));
    fs::create_directories(dir_ / "www");
    server_.emplace(dir_ / "www", dir_ / "requests.log");
    saved_ = update_source();
    UpdateSource& source = update_source();
    source.endpoint = update::ReleaseEndpoint{server_->base()};
    source.trust.public_key = key_.public_key_base64();
    source.trust.timeouts = vorn::testing::loopback_download_timeouts();
    source.download_timeouts = vorn::testing::loopback_download_timeouts();
    source.executable = install_ / "vornpdf";
    source.running_version = "0.6.1";
    (void)update::take_pending_update();
    controller_.emplace();
    install_callbacks(*controller_);
  }
  void TearDown() override {
    controller_.reset();
    update::release_update_folder_lock();
    (void)update::take_pending_update();
    update_source() = saved_;
    server_.reset();
    fs::remove_all(dir_);
  }

  // A release "0.7.0" (or `version`), signed by the test's key unless `sign` is false.
  void publish(std::string version = "0.7.0", bool sign = true) {
    const std::string name = "VornPdf-" + version + "-linux-x86_64.tar.gz";
    vorn::testing::write_release_archive(
        dir_ / "www" / "dl" / name,
        {file_entry("VornPdf-" + version + "/vornpdf", "#!/bin/sh\necho new\n", 0755),
         file_entry("VornPdf-" + version + "/data.bin", vorn::testing::random_bytes(3 << 20, 1))});
    const std::string archive = read_file(dir_ / "www" / "dl" / name);
    const std::string sha = hash::to_hex(hash::sha256(archive));
    nlohmann::json manifest = {
        {"version", version},
        {"files", {{"linux-x86_64", {{"size", archive.size()}, {"sha256", sha}}}}}};
    if (sign) {
      manifest["signature"] = key_.sign_base64(
          update::release_signing_text(version, "linux-x86_64", archive.size(), sha));
    }
    write_file(dir_ / "www" / "latest.json", manifest.dump());
  }

  WindowState& state() { return controller_->state(); }
  WindowBridge& bridge() { return controller_->bridge(); }
  bool wait_idle() {
    return QTest::qWaitFor([&] { return !state().update_in_progress(); }, 30000);
  }

  fs::path dir_, install_;
  std::optional<vorn::testing::LoopbackServer> server_;
  vorn::testing::SigningKey key_;
  UpdateSource saved_;
  std::optional<Controller> controller_;
};

TEST(DownloadPercent, IsTruncatedAndNeedsATotal) {
  EXPECT_EQ(download_percent(524288, 1048576), 50u);
  EXPECT_EQ(download_percent(1048575, 1048576), 99u);
  EXPECT_EQ(download_percent(1048576, 1048576), 100u);
  EXPECT_EQ(download_percent(5, 0), std::nullopt);
  EXPECT_EQ(download_percent(UINT64_MAX, UINT64_MAX), 100u);
}

TEST_F(UpdateHandoff, CheckNowShowsTheOutcomeWithoutAToast) {
  publish();
  QSignalSpy toasts(&state(), &WindowState::toast_serial_changed);
  bridge().check_for_updates();
  EXPECT_TRUE(state().update_in_progress());
  EXPECT_EQ(state().update_status_text(), QStringLiteral("Checking…"));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(state().update_status_text(), QStringLiteral("Version 0.7.0 is available."));
  EXPECT_TRUE(state().update_available());
  EXPECT_EQ(toasts.count(), 0);

  publish("0.6.1");
  bridge().check_for_updates();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(state().update_status_text(), QStringLiteral("You are up to date."));

  update_source().endpoint = update::ReleaseEndpoint{server_->base("status=500")};
  bridge().check_for_updates();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(state().update_status_text(), QStringLiteral("Could not check. Are you online?"));
}

TEST_F(UpdateHandoff, AutomaticCheckAnnouncesANewReleaseAndKeepsFailuresQuiet) {
  publish();
  spawn_update_check(*controller_, false);
  EXPECT_EQ(state().update_status_text(), QString());
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(state().toast_text(), QStringLiteral("VornPdf 0.7.0 is available. See Settings."));

  state().set_update_status_text(QStringLiteral("old text"));
  update_source().endpoint = update::ReleaseEndpoint{server_->base("status=404")};
  spawn_update_check(*controller_, false);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(state().update_status_text(), QString());
}

TEST_F(UpdateHandoff, InstallDownloadsWithProgressAndStagesTheRelease) {
  publish();
  QStringList lines;
  QObject::connect(&state(), &WindowState::update_status_text_changed,
                   [&] { lines << state().update_status_text(); });
  bridge().install_update();
  ASSERT_TRUE(wait_idle());
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.front(), QStringLiteral("Downloading…"));
  EXPECT_TRUE(lines.contains(QStringLiteral("Downloading… 100%"))) << lines.join('|').toStdString();
  EXPECT_EQ(lines.back(), QStringLiteral("Update ready. Restart to finish installing."));
  EXPECT_TRUE(state().update_ready());
  EXPECT_TRUE(state().update_available());
  EXPECT_FALSE(state().update_manual_download());
  EXPECT_EQ(state().toast_text(),
            QStringLiteral("Update downloaded — click Restart now in Settings to apply."));
  EXPECT_TRUE(update::has_pending_update());

  // Pressing "Update" again shows the staged state at once: no download, no toast.
  const int requests = static_cast<int>(server_->requests().size());
  QSignalSpy toasts(&state(), &WindowState::toast_serial_changed);
  state().set_update_status_text(QString());
  bridge().install_update();
  EXPECT_EQ(state().update_status_text(),
            QStringLiteral("Update ready. Restart to finish installing."));
  EXPECT_FALSE(state().update_in_progress());
  EXPECT_EQ(toasts.count(), 0);
  EXPECT_EQ(static_cast<int>(server_->requests().size()), requests);
}

TEST_F(UpdateHandoff, FailedInstallSwitchesToTheManualDownload) {
  struct Case {
    const char* what;
    std::string version;
    bool sign;
    QString line;
  };
  const Case cases[] = {
      {"unsigned", "0.7.0", false,
       "Could not update (update signature invalid). Download it from the website."},
      {"up to date", "0.6.1", true,
       "Could not update (already up to date). Download it from the website."},
  };
  for (const Case& c : cases) {
    state().set_update_manual_download(false);
    publish(c.version, c.sign);
    bridge().install_update();
    ASSERT_TRUE(wait_idle()) << c.what;
    EXPECT_EQ(state().update_status_text(), c.line) << c.what;
    EXPECT_TRUE(state().update_manual_download()) << c.what;
    EXPECT_FALSE(update::has_pending_update()) << c.what;
  }
}

TEST_F(UpdateHandoff, ASecondUpdateWhileOneRunsIsRefused) {
  publish();
  auto ticket = update::begin_update_install();  // an install in progress
  ASSERT_TRUE(ticket);
  bridge().install_update();
  EXPECT_EQ(state().toast_text(), QStringLiteral("An update is already being installed."));
  EXPECT_FALSE(state().update_in_progress());
}

TEST_F(UpdateHandoff, PreviousUpdateFailureIsShownOnceAtStart) {
  const fs::path data = dir_ / "xdg-data";
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data.string()));
  write_file(data / "VornPdf" / "update-error.txt", "  cannot move vornpdf: busy\n");
  apply_update_state_at_start(*controller_, true);
  EXPECT_EQ(state().update_status_text(),
            QStringLiteral("Previous update failed (cannot move vornpdf: busy). Download it from "
                           "the website."));
  EXPECT_EQ(
      state().toast_text(),
      QStringLiteral("Could not apply the previous update. See Settings to download manually."));
  EXPECT_TRUE(state().update_manual_download());
  EXPECT_FALSE(state().update_in_progress()) << "no check after a failed update";
  EXPECT_FALSE(fs::exists(data / "VornPdf" / "update-error.txt"));

  // Without an error and with a release key, this copy updates itself and checks silently.
  state().set_update_manual_download(true);
  publish();
  apply_update_state_at_start(*controller_, true);
  EXPECT_FALSE(state().update_manual_download());
  EXPECT_TRUE(state().update_in_progress());
  ASSERT_TRUE(wait_idle());
  EXPECT_TRUE(state().update_available());

  // A build without a release key offers only the manual download.
  update_source().trust.public_key.clear();
  apply_update_state_at_start(*controller_, false);
  EXPECT_TRUE(state().update_manual_download());
  qunsetenv("XDG_DATA_HOME");
}

TEST_F(UpdateHandoff, DownloadPageKindsPickTheirPage) {
  EXPECT_EQ(download_page_path(QStringLiteral("download")), "/download/");
  EXPECT_EQ(download_page_path(QStringLiteral("updated")), "/changelog/#v0.6.1");
  EXPECT_EQ(download_page_path(QStringLiteral("reindex")), std::nullopt);
}

TEST_F(UpdateHandoff, ABrowserThatCannotStartIsReportedAsAToast) {
  qputenv("BROWSER", QByteArray::fromStdString((dir_ / "no-browser").string()));
  bridge().open_feedback_page();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !state().toast_text().isEmpty(); }, 20000));
  EXPECT_TRUE(state().toast_text().startsWith(QStringLiteral("Could not open the browser: ")))
      << state().toast_text().toStdString();
  qunsetenv("BROWSER");
}

}  // namespace
}  // namespace vorn::app
