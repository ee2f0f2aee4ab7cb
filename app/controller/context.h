#pragma once
// What every window callback handler works with: the window's state and bridge, the way back to
// the GUI thread and the pool for blocking work. One Controller exists per GUI process (and per
// controller test); handlers capture a reference to it.
//
// Handlers are installed per area: app/controller/callbacks_<area>.cpp defines
//   void install_<area>_callbacks(Controller& c);
// which installs that area's handlers with c.bridge().on_<callback>(...). The build finds these
// files by name and calls every one of them from install_callbacks(); a callback no area handles
// yet logs "not built yet" at debug level.
//
// Threads: state(), bridge() and everything in app/controller/qt/ belong to the GUI thread. A
// handler never blocks it: SQLite, worker calls, file hashing, network and process starts go to
// run_blocking(), whose result comes back through ui_post().
#include <QThreadPool>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/ui_post.h"
#include "core/config/app_folders.h"
#include "core/error.h"

namespace vorn::engine {
class Engine;
}

namespace vorn::app {

class SettingsJobs;
class ViewerAccess;

class Controller {
 public:
  Controller();
  // Begins shut-down, waits for the blocking pool, then stops the engine.
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  WindowState& state() { return *state_; }
  WindowBridge& bridge() { return *bridge_; }

  // Queues `fn` to the GUI thread; dropped once shut-down began. Callable from any thread.
  void ui_post(std::function<void()> fn) const { post_(std::move(fn)); }
  // The same, dropped too when `generation` moved on from `token` by the time it runs.
  void ui_post(const Generation& generation, std::uint64_t token, std::function<void()> fn) const;

  // Runs `fn` on the blocking pool; dropped once shut-down began.
  void run_blocking(std::function<void()> fn);
  QThreadPool& pool() { return pool_; }

  // The core: index, workers, indexer, search and page calls. Null in controller tests that run
  // without one; the GUI start attaches it before installing the handlers. Its calls that touch
  // the index or a worker block: make them inside run_blocking().
  engine::Engine* engine() const { return engine_.get(); }
  void attach_engine(std::unique_ptr<engine::Engine> engine);

  // Every settings change goes through these (settings_jobs.h). Null in controller tests that
  // run without them; the GUI start attaches them with the engine.
  SettingsJobs* settings_jobs() const { return settings_jobs_.get(); }
  void attach_settings_jobs(std::unique_ptr<SettingsJobs> jobs);

  // The page viewer as the other areas reach it (viewer_access.h). The viewer attaches itself
  // when the window's viewer is made, which installing the callbacks does; null before.
  ViewerAccess* viewer() const { return viewer_; }
  void attach_viewer(ViewerAccess* viewer) { viewer_ = viewer; }

  // The per-user folders (settings, index, logs); empty paths in tests that set none.
  const config::AppFolders& folders() const { return folders_; }
  void set_folders(config::AppFolders folders) { folders_ = std::move(folders); }

  // A toast on the GUI thread: the text, and a new serial so that the same text shows again.
  void show_toast(const QString& text);
  // The same from any thread.
  void post_toast(const QString& text);

  // The outcome of a save of a state file (settings.json, history.json, library.json,
  // pins.json): the first failure after a success (or after the start) is told in a toast that
  // names the file and says why in plain words; later failures of the same file are only logged
  // by the saver. Any thread.
  void report_save(std::string_view what, std::string_view file_name, const Result<void>& saved);

  // Whether the desktop's theme is dark (dark when it cannot be told). GUI thread.
  bool system_theme_dark() const { return system_dark_ ? system_dark_() : true; }
  void set_system_theme_reader(std::function<bool()> reader) { system_dark_ = std::move(reader); }

  // Asks the status loop to read the index counters again (after the index was deleted, say).
  void refresh_status() const {
    if (status_refresher_) status_refresher_();
  }
  void set_status_refresher(std::function<void()> refresher) {
    status_refresher_ = std::move(refresher);
  }

  // Tells the status loop that the user asked for the meaning model again.
  void note_download_retry() const {
    if (download_retry_noter_) download_retry_noter_();
  }
  void set_download_retry_noter(std::function<void()> noter) {
    download_retry_noter_ = std::move(noter);
  }
  // Tells the status loop that the user switched search by meaning on.
  void note_meaning_switched_on() const {
    if (meaning_on_noter_) meaning_on_noter_();
  }
  void set_meaning_on_noter(std::function<void()> noter) { meaning_on_noter_ = std::move(noter); }

  // Shows the main window, from the tray or minimised too, and brings it to the front (the GUI
  // session installs it; nothing happens without one). GUI thread.
  void bring_window_to_front() const {
    if (front_raiser_) front_raiser_();
  }
  void set_front_raiser(std::function<void()> raiser) { front_raiser_ = std::move(raiser); }

  // Work that has to end before the engine stops (a task that searches or renders through it);
  // the destructor runs these in reverse order of registration. GUI thread.
  void on_shutdown(std::function<void()> step) { shutdown_steps_.push_back(std::move(step)); }

  // Stops posts and new blocking work. Idempotent.
  void begin_shutdown();
  bool shutting_down() const { return post_.shutting_down(); }

 private:
  // Declared before the window state: the viewer, a child of that state, detaches itself while
  // the state goes.
  ViewerAccess* viewer_ = nullptr;
  std::unique_ptr<WindowState> state_;
  std::unique_ptr<WindowBridge> bridge_;
  QThreadPool pool_;
  UiPost post_;
  config::AppFolders folders_;
  std::unique_ptr<engine::Engine> engine_;
  // Declared after the engine so that it goes first: its last change reaches a live engine.
  std::unique_ptr<SettingsJobs> settings_jobs_;
  std::function<bool()> system_dark_;
  std::function<void()> status_refresher_;
  std::function<void()> front_raiser_;
  std::function<void()> download_retry_noter_;
  std::function<void()> meaning_on_noter_;
  std::vector<std::function<void()>> shutdown_steps_;
  std::mutex failed_saves_mutex_;
  std::set<std::string, std::less<>> failed_saves_;
};

// Why a file could not be written, in plain words, from the error text of a save: "permission
// denied", "the disk is full", ... and never the path of a temporary file.
std::string plain_save_failure(std::string_view error);

// Installs every area's handlers, then the "not built yet" entries for the callbacks left.
void install_callbacks(Controller& controller);

}  // namespace vorn::app
