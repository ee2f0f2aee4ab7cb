#include "app/controller/external_viewer.h"

#include "app/controller/context.h"
#include "app/controller/pickers.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "core/config/settings.h"

namespace vorn::app {

namespace {

// Every file may be a program here, whatever its name.
constexpr const char* kAnyFileFilter = "All files (*)";

config::ExternalViewerMode viewer_mode(int kind) {
  if (kind == 1) return config::ExternalViewerMode::AutoDetect;
  if (kind == 2) return config::ExternalViewerMode::Custom;
  return config::ExternalViewerMode::SystemDefault;
}

}  // namespace

void set_external_viewer(Controller& c, int kind) {
  settings_jobs_of(c).apply(
      [mode = viewer_mode(kind)](config::AppSettings& s) { s.external_viewer = mode; });
}

void set_custom_viewer(Controller& c, const QString& path, const QString& args) {
  settings_jobs_of(c).apply(
      [path = path.toStdString(), args = args.toStdString()](config::AppSettings& s) {
        s.custom_viewer_path = path;
        s.custom_viewer_args = args;
      });
}

void choose_viewer_executable(Controller& c) {
  pickers(c).choose_file(
      QString::fromUtf8(kChooseViewerTitle), QString::fromUtf8(kAnyFileFilter),
      [&c](std::optional<std::filesystem::path> chosen) {
        if (!chosen) return;
        const config::AppSettings stored = settings_jobs_of(c).apply(
            [path = chosen->string()](config::AppSettings& s) { s.custom_viewer_path = path; });
        c.state().set_custom_viewer_path_text(QString::fromStdString(stored.custom_viewer_path));
      });
}

}  // namespace vorn::app
