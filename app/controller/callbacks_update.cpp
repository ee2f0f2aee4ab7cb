// The window callbacks of the "External PDF viewer" and "Updates" blocks and the release web
// pages.
#include "app/controller/context.h"
#include "app/controller/external_viewer.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/update.h"

namespace vorn::app {

namespace {

void set_check_updates(Controller& c, bool on) {
  settings_jobs_of(c).apply(settings_edit::flag(&config::AppSettings::check_updates, on));
}

}  // namespace

void install_update_callbacks(Controller& c) {
  WindowBridge& b = c.bridge();
  b.on_set_external_viewer(when_attached(c, &set_external_viewer));
  b.on_set_custom_viewer(when_attached(c, &set_custom_viewer));
  b.on_choose_viewer_executable(when_attached(c, &choose_viewer_executable));
  b.on_set_check_updates(when_attached(c, &set_check_updates));
  b.on_check_for_updates([&c] { spawn_update_check(c, true); });
  b.on_install_update([&c] { install_update(c); });
  b.on_restart_to_update([&c] { restart_to_update(c); });
  b.on_open_changelog([&c] { open_release_page(c, "/changelog/"); });
  b.on_open_download_page([&c](const QString& kind) {
    if (auto path = download_page_path(kind)) open_release_page(c, *path);
  });
  b.on_open_feedback_page([&c] { open_release_page(c, "/feedback/"); });

  // The daily check reads the two settings when it is due; before the settings are attached
  // (controller tests without them) it checks nothing.
  start_daily_update_check(c, [&c] {
    if (!has_settings_services(c)) return false;
    const auto settings = settings_jobs_of(c).snapshot();
    return settings->check_updates && settings->first_run_completed;
  });
}

}  // namespace vorn::app
