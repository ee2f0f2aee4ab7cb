// The window callbacks of the "Updates" block and the release web pages.
#include "app/controller/context.h"
#include "app/controller/update.h"

namespace vorn::app {

void install_update_callbacks(Controller& c) {
  WindowBridge& b = c.bridge();
  b.on_check_for_updates([&c] { spawn_update_check(c, true); });
  b.on_install_update([&c] { install_update(c); });
  b.on_restart_to_update([&c] { restart_to_update(c); });
  b.on_open_changelog([&c] { open_release_page(c, "/changelog/"); });
  b.on_open_download_page([&c](const QString& kind) {
    if (auto path = download_page_path(kind)) open_release_page(c, *path);
  });
  b.on_open_feedback_page([&c] { open_release_page(c, "/feedback/"); });
}

}  // namespace vorn::app
