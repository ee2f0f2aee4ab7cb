#include "app/controller/context.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "core/engine/engine.h"
#include "core/log/log.h"

namespace vorn::app {

// Written by the build from the callbacks_<area>.cpp files present.
void install_area_callbacks(Controller& controller);

Controller::Controller()
    : state_(std::make_unique<WindowState>()),
      bridge_(std::make_unique<WindowBridge>()),
      post_(state_.get()) {}

Controller::~Controller() {
  begin_shutdown();
  // Blocking jobs waiting on a worker (a preview, a search by meaning) get their answer at once
  // instead of holding the exit up, as does a file or an OCR batch the indexer has in flight.
  if (engine_) engine_->stop_workers();
  pool_.waitForDone();
  for (auto step = shutdown_steps_.rbegin(); step != shutdown_steps_.rend(); ++step) (*step)();
  // A settings change made just before quitting is adopted and written before the engine stops.
  settings_jobs_.reset();
  if (engine_) engine_->stop();
}

void Controller::attach_engine(std::unique_ptr<engine::Engine> engine) {
  engine_ = std::move(engine);
}

void Controller::attach_settings_jobs(std::unique_ptr<SettingsJobs> jobs) {
  settings_jobs_ = std::move(jobs);
}

void Controller::ui_post(const Generation& generation, std::uint64_t token,
                         std::function<void()> fn) const {
  post_([&generation, token, fn = std::move(fn)] {
    if (generation.is_current(token)) fn();
  });
}

void Controller::run_blocking(std::function<void()> fn) {
  if (shutting_down()) return;
  pool_.start(std::move(fn));
}

void Controller::show_toast(const QString& text) {
  state_->set_toast_text(text);
  const int serial = state_->toast_serial();
  state_->set_toast_serial(serial == INT_MAX ? 1 : serial + 1);
}

void Controller::post_toast(const QString& text) {
  ui_post([this, text] { show_toast(text); });
}

void Controller::begin_shutdown() { post_.begin_shutdown(); }

void Controller::report_save(std::string_view what, std::string_view file_name,
                             const Result<void>& saved) {
  {
    std::lock_guard lock(failed_saves_mutex_);
    if (saved) {
      if (auto known = failed_saves_.find(file_name); known != failed_saves_.end()) {
        failed_saves_.erase(known);
      }
      return;
    }
    if (!failed_saves_.emplace(file_name).second) return;
  }
  post_toast(QString::fromStdString("Could not save " + std::string(what) + ": " +
                                    std::string(file_name) + " could not be written (" +
                                    plain_save_failure(saved.error().message) + ")"));
}

std::string plain_save_failure(std::string_view error) {
  struct Reason {
    int code;
    const char* words;
  };
  static constexpr Reason kReasons[] = {
      {EACCES, "permission denied"},
      {EPERM, "permission denied"},
      {EROFS, "the disk is read-only"},
      {ENOSPC, "the disk is full"},
      {EDQUOT, "the disk quota is used up"},
      {EISDIR, "a folder of that name is in the way"},
      {ENOTEMPTY, "a folder of that name is in the way"},
      {ENOTDIR, "a file is in the way of its folder"},
      {EEXIST, "a file is in the way of its folder"},
      {ELOOP, "a broken link is in the way of its folder"},
      {EIO, "the disk reported an error"},
  };
  if (error.find(", which does not exist") != std::string_view::npos) {
    return "its folder is a link to a folder that does not exist";
  }
  // Errors carry the system's own text ("Permission denied (os error 13)", or without the code).
  for (const Reason& reason : kReasons) {
    const std::string text = std::generic_category().message(reason.code);
    if (error.find(text) != std::string_view::npos) return reason.words;
  }
  if (error.starts_with("invalid data")) return "a path in it is not valid text";
  return "the file could not be replaced";
}

void install_callbacks(Controller& controller) {
  install_area_callbacks(controller);
  controller.bridge().fill_missing_handlers(
      [](const char* name) { log::get("vornpdf::controller")->debug("{}: not built yet", name); });
}

}  // namespace vorn::app
