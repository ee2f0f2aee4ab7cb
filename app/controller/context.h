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

#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/ui_post.h"

namespace vorn::app {

class Controller {
 public:
  Controller();
  // Begins shut-down and waits for the blocking pool.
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

  // Stops posts and new blocking work. Idempotent.
  void begin_shutdown();
  bool shutting_down() const { return post_.shutting_down(); }

 private:
  std::unique_ptr<WindowState> state_;
  std::unique_ptr<WindowBridge> bridge_;
  QThreadPool pool_;
  UiPost post_;
};

// Installs every area's handlers, then the "not built yet" entries for the callbacks left.
void install_callbacks(Controller& controller);

}  // namespace vorn::app
