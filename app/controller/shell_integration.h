#pragma once
// The desktop's view of the application: the applications menu entry and the "start at login"
// entry, both Desktop Entry files. Paths in the Exec line are quoted and escaped as the Desktop
// Entry specification requires, so a path with blanks, quotes, "%", "$" or backslashes starts
// the very program it names.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/error.h"

namespace vorn::app {

class Controller;

// One argument of an Exec line: double-quoted, with `"`, `` ` ``, `$` and `\` escaped inside the
// quotes, "%" doubled, and then the string escapes of the file format applied (so a backslash
// becomes four).
std::string quote_exec_argument(std::string_view argument);

// The entry text; `autostart` adds "--minimized" to the command.
std::string desktop_entry_text(const std::filesystem::path& executable, bool autostart);

// "$XDG_CONFIG_HOME/autostart/vornpdf.desktop" (else ~/.config/...), and the applications menu
// entry "$XDG_DATA_HOME/applications/vornpdf.desktop" (else ~/.local/share/...).
std::filesystem::path autostart_entry_path();
std::filesystem::path applications_entry_path();

// Writes or removes the autostart entry. Requests carry increasing generations; one that a newer
// request overtook is not applied after it, whatever order the threads run them in.
class AutostartEntry {
 public:
  std::uint64_t next_generation();
  Result<void> apply(bool on, std::uint64_t generation, const std::filesystem::path& executable);

 private:
  std::mutex mutex_;
  std::uint64_t issued_ = 0;
  std::uint64_t applied_ = 0;
};

// The process's autostart entry follows the setting (off the GUI thread); a failure is logged.
void apply_launch_at_login(Controller& controller, bool on);
// At start: the autostart entry as the setting says, and the applications menu entry.
void set_up_shell_integration(Controller& controller, bool launch_at_login);

}  // namespace vorn::app
