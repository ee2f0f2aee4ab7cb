#pragma once
// The window's first picture of the settings and of the start-up state, written before it is
// shown: the settings mirrors, the theme, the fixed texts, the first-run folder suggestions and
// the notices of a new version or an index that is being brought up to date.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/config/candidate_folders.h"
#include "core/config/settings.h"

namespace vorn::app {

class Controller;
class WindowState;

inline constexpr const char* kAppVersion = VORN_APP_VERSION;

// "Make a desktop shortcut …": the text under the quick-lookup command.
inline constexpr const char* kLookupHint =
    "Make a desktop shortcut to VornPdf, add --query-clipboard to its target, and give it a "
    "shortcut key.";

// Whether the dark palette applies: Light no, Dark yes, System the desktop's choice.
bool resolve_dark_theme(config::ThemeMode mode, bool system_dark);

// The first-run folder list: the suggestions, then every folder already indexed that is not
// among them. A folder already indexed is ticked, so finishing the setup keeps it unless the
// user unticks it.
std::vector<config::FolderSuggestion> onboarding_candidates(
    std::vector<config::FolderSuggestion> suggestions,
    const std::vector<std::filesystem::path>& roots);

// The window's first picture of `settings` (as loaded, before the start changed them). With
// `outdated_files` the start-up notice too; without, show_start_notice() comes later.
void finish_ui_startup(Controller& controller, const config::AppSettings& settings,
                       std::optional<std::int64_t> outdated_files);

// The one notice of a start: "What’s new" after a version change on a known installation (with
// the library paragraph when due), else the library notice when due, else none. The library
// notice is due when `outdated_files` (indexed files an older extractor read; none when the
// count failed) is above 0 and the user has not dismissed this notice version.
void show_start_notice(WindowState& state, const config::AppSettings& settings,
                       std::optional<std::int64_t> outdated_files);

// settings.json could not be used and was set aside as `backup`: the window starts as on a first
// run and says where the user's settings are kept. This notice stands before the others.
inline constexpr const char* kSettingsSetAsideKind = "settings_reset";
void show_settings_set_aside_notice(WindowState& state, const std::filesystem::path& backup);

}  // namespace vorn::app
