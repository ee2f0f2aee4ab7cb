// The look-and-feel handlers: the theme choice and the theme toggle, the page preview, the
// mascot and the dock tips. Each stores its setting through the settings job and mirrors the
// stored value, never the argument, into the window.
#include "app/controller/context.h"
#include "app/controller/qt/window_bridge_gen.h"
#include "app/controller/qt/window_state_gen.h"
#include "app/controller/settings_jobs.h"
#include "app/controller/settings_window.h"
#include "app/controller/ui_startup.h"

namespace vorn::app {

namespace {

using config::AppSettings;
using config::ThemeMode;

// The stored mode in force: the choice shown and whether the window draws dark. System asks the
// desktop now; later changes of the desktop's theme reach the window through its palette.
void apply_theme(Controller& c, ThemeMode mode) {
  WindowState& s = c.state();
  s.set_theme_choice(static_cast<int>(mode));
  s.set_dark_theme_active(resolve_dark_theme(mode, c.system_theme_dark()));
}

void set_theme(Controller& c, int theme) {
  apply_theme(c, c.settings_jobs()->apply(settings_edit::theme(theme_from_int(theme))).theme);
}

void cycle_theme(Controller& c) {
  apply_theme(c, c.settings_jobs()->apply(settings_edit::cycle_theme()).theme);
}

void set_preview_visible(Controller& c, bool on) {
  const AppSettings stored =
      c.settings_jobs()->apply(settings_edit::flag(&AppSettings::preview_visible, on));
  c.state().set_preview_visible_mirror(stored.preview_visible);
}

void set_show_mascot(Controller& c, bool on) {
  const AppSettings stored =
      c.settings_jobs()->apply(settings_edit::flag(&AppSettings::show_mascot, on));
  c.state().set_show_mascot_mirror(stored.show_mascot);
}

// The tips switch is bound both ways to its mirror; the handler only stores.
void set_show_tips(Controller& c, bool on) {
  c.settings_jobs()->apply(settings_edit::flag(&AppSettings::show_tips, on));
}

}  // namespace

void install_look_callbacks(Controller& c) {
  WindowBridge& b = c.bridge();
  b.on_set_theme(when_attached(c, &set_theme));
  b.on_cycle_theme(when_attached(c, &cycle_theme));
  b.on_set_preview_visible(when_attached(c, &set_preview_visible));
  b.on_set_show_mascot(when_attached(c, &set_show_mascot));
  b.on_set_show_tips(when_attached(c, &set_show_tips));
  // The window calls it from a change handler and ignores the answer.
  b.on_read_fixed_value([&c] { return c.state().dark_theme_active(); });
}

}  // namespace vorn::app
