#pragma once
// The window side of the settings handlers: the settings jobs of a GUI process and the few
// window updates several handlers share.
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/controller/context.h"
#include "app/controller/settings_jobs.h"
#include "core/config/app_folders.h"
#include "core/db/sqlite.h"
#include "core/error.h"

namespace vorn::engine {
class Engine;
}

namespace vorn::app {

// The settings jobs of a GUI process: the engine adopts every change, and a failed write of
// settings.json shows a toast.
std::unique_ptr<SettingsJobs> make_settings_jobs(Controller& controller, engine::Engine& engine,
                                                 config::AppFolders folders,
                                                 config::AppSettings initial);

// Whether the controller has its engine and settings jobs (controller tests may run without).
inline bool has_settings_services(Controller& controller) {
  return controller.engine() && controller.settings_jobs();
}
inline SettingsJobs& settings_jobs_of(Controller& controller) {
  return *controller.settings_jobs();
}
inline engine::Engine& engine_of(Controller& controller) { return *controller.engine(); }

// A bridge handler that runs `handler` only while the controller has both.
template <typename... Args>
auto when_attached(Controller& controller, void (*handler)(Controller&, Args...)) {
  return [&controller, handler](Args... args) {
    if (has_settings_services(controller)) handler(controller, args...);
  };
}

// The rows of a folder list as the window shows them (bytes that are not UTF-8 become U+FFFD).
QStringList folder_rows(const std::vector<std::filesystem::path>& folders);
// Both folder lists of the settings page: the indexed and the excluded folders.
void show_folder_lists(WindowState& state, const config::AppSettings& settings);

// `meaning_model_ready`: meaning search is on and its model's files are all on disk. The
// check reads the disk, so it runs on the pool and posts the answer.
void refresh_meaning_model_ready(Controller& controller);

// After the search-by-meaning setting changed, once the engine adopted it (waited for off the
// GUI thread): `meaning_model_ready` is read again, the meaning worker warms up when `on`, so
// that the first search by meaning does not wait for it, and with `rerun` the current search
// runs again.
void follow_meaning_setting(Controller& controller, bool on, bool rerun);

// Runs `read` with a read-only connection to the index; blocks (run it on the pool).
Result<void> with_index_reader(engine::Engine& engine,
                               const std::function<Result<void>(db::Connection&)>& read);

}  // namespace vorn::app
