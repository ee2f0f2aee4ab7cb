#pragma once
// The controller's side of self-update: release checks (asked for, at start and once a day),
// the download and staging of a release on a thread of its own, the restart into it, and the
// update line, buttons and toasts of the settings page that report all of it.
//
// Work leaves the GUI thread on plain detached threads (a check lasts at most ten seconds, a
// download may last minutes and must not hold the shut-down); their outcome comes back as a
// closure posted to the window state, dropped once the window state is gone.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/net/download.h"
#include "core/update/release_check.h"

namespace vorn::app {

class Controller;

// Where releases come from and what they are checked against. The program uses the built-in
// values; tests point them at a server on 127.0.0.1 and an installed copy of their own.
struct UpdateSource {
  update::ReleaseEndpoint endpoint = update::built_in_release_endpoint();
  update::ReleaseTrust trust;  // the built-in public key unless a test sets one
  net::DownloadTimeouts download_timeouts;
  std::filesystem::path executable;  // empty: the running executable
  std::string running_version = std::string(update::kRunningVersion);
};

// The process-wide source every update handler uses.
UpdateSource& update_source();

inline constexpr const char* kCheckingText = "Checking…";
inline constexpr const char* kUpToDateText = "You are up to date.";
inline constexpr const char* kCheckFailedText = "Could not check. Are you online?";
inline constexpr const char* kDownloadingText = "Downloading…";
inline constexpr const char* kUpdateReadyText = "Update ready. Restart to finish installing.";
inline constexpr const char* kUpdateReadyToast =
    "Update downloaded — click Restart now in Settings to apply.";
inline constexpr const char* kRestartingText = "Restarting…";
inline constexpr const char* kInstallBusyToast = "An update is already being installed.";
inline constexpr const char* kPreviousUpdateToast =
    "Could not apply the previous update. See Settings to download manually.";

// "Version {version} is available.", "VornPdf {version} is available. See Settings.",
// "Could not update ({error}). Download it from the website.",
// "Previous update failed ({error}). Download it from the website."
QString version_available_text(const QString& version);
QString version_available_toast(const QString& version);
QString update_failed_text(const QString& error);
QString previous_update_failed_text(const QString& error);

// Percent of a download: done × 100 / total, truncated; nothing when the total is 0.
std::optional<std::uint64_t> download_percent(std::uint64_t done, std::uint64_t total);

// Starts a release check on a thread of its own; `user_requested` is true for "Check now".
void spawn_update_check(Controller& controller, bool user_requested);

// The "Update" button: shows the staged state again when a release waits for the restart,
// refuses while an install runs, else downloads and stages the offered release.
void install_update(Controller& controller);

// The "Restart now" button: marks the restart and ends the event loop; the exit sequence
// (finish_update_at_exit) swaps the staged release in and starts it.
void restart_to_update(Controller& controller);
bool restart_requested();

// The window's update state at start: "Download" instead of "Update" when this copy cannot
// update itself; the failure of the previous update (read from "update-error.txt", which is
// consumed) shown, else the silent check started when `check_at_start`.
void apply_update_state_at_start(Controller& controller, bool check_at_start);

// Once a day, a silent check while `checks_wanted()` says so and no release waits for the
// restart. The timer lives as long as the window state.
void start_daily_update_check(Controller& controller, std::function<bool()> checks_wanted);

// The web pages of the release endpoint: "/changelog/", "/changelog/#v<version>" (kind
// "updated"), "/download/" (kind "download"), "/feedback/". A browser that cannot be started is
// reported as a toast.
void open_release_page(Controller& controller, const std::string& path);
std::optional<std::string> download_page_path(const QString& kind);

// The process's two self-update steps around the GUI: at start, before anything else, what an
// earlier run left in the install folder is finished or undone (this may restart the process as
// the program that belongs to the installation); at exit, after a "Restart now", the staged
// release is swapped in and started.
void finish_update_at_start(const std::vector<std::string>& args);
void finish_update_at_exit();

}  // namespace vorn::app
