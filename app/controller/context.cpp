#include "app/controller/context.h"

#include <climits>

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

void install_callbacks(Controller& controller) {
  install_area_callbacks(controller);
  controller.bridge().fill_missing_handlers(
      [](const char* name) { log::get("vornpdf::controller")->debug("{}: not built yet", name); });
}

}  // namespace vorn::app
