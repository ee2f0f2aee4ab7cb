#pragma once
// The window side of the settings handlers: the engine and the settings jobs they work with,
// and the few window updates several handlers share.
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/controller/settings_jobs.h"
#include "core/config/app_folders.h"
#include "core/db/sqlite.h"
#include "core/error.h"

namespace vorn::engine {
class Engine;
}

namespace vorn::app {

class Controller;

// The settings jobs of a GUI process: the engine adopts every change, and a failed write of
// settings.json shows a toast.
std::unique_ptr<SettingsJobs> make_settings_jobs(Controller& controller, engine::Engine& engine,
                                                 config::AppFolders folders,
                                                 config::AppSettings initial);

// Hands the settings handlers their engine and jobs; both outlive the controller's handlers.
// Start-up (and a test) calls it before the event loop.
void attach_settings_services(Controller& controller, engine::Engine& engine, SettingsJobs& jobs);
// Whether they were attached; the handlers do nothing before.
bool has_settings_services(Controller& controller);
engine::Engine& engine_of(Controller& controller);

// A bridge handler that runs `handler` once the engine and the settings jobs are attached.
template <typename... Args>
auto when_attached(Controller& controller, void (*handler)(Controller&, Args...)) {
  return [&controller, handler](Args... args) {
    if (has_settings_services(controller)) handler(controller, args...);
  };
}
SettingsJobs& settings_jobs_of(Controller& controller);

// The rows of a folder list as the window shows them (bytes that are not UTF-8 become U+FFFD).
QStringList folder_rows(const std::vector<std::filesystem::path>& folders);

// `meaning_model_ready`: meaning search is on and its model's files are all on disk. The
// check reads the disk, so it runs on the pool and posts the answer.
void refresh_meaning_model_ready(Controller& controller);

// A toast on the window: the text, and a new serial so the same text shows again.
void show_settings_toast(Controller& controller, const QString& text);

// Runs `read` with a read-only connection to the index; blocks (run it on the pool).
Result<void> with_index_reader(engine::Engine& engine,
                               const std::function<Result<void>(db::Connection&)>& read);

// Puts `text` on the system clipboard; the error reads as the end of "Clipboard unavailable: ".
Result<void> copy_text_to_clipboard(const QString& text);

}  // namespace vorn::app
