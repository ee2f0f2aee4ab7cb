#pragma once
// Putting a prepared release in place of the installed one when the program exits for a
// restart, and cleaning up at the next start. Every move is planned in a journal on disk
// before the first one is made, so a swap that fails, or a process killed half-way, is undone
// (now, or at the next start) instead of leaving a half-swapped installation.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/platform/file_identity.h"
#include "core/update/update_install.h"

namespace vorn::update {

inline constexpr std::string_view kOldFolderName = ".update-old";
inline constexpr std::string_view kInstalledListName = ".update-manifest";
inline constexpr std::string_view kSwapJournalName = ".update-journal";
inline constexpr std::string_view kUpdateErrorFileName = "update-error.txt";
inline constexpr std::string_view kWaitForExitSwitch = "--wait-for-exit";
inline constexpr std::string_view kInterruptedSwapMessage =
    "the update was interrupted and has been undone";

// One line of ".update-manifest": the trimmed entry, or nothing for a line that is not a plain
// relative path inside the install folder.
std::optional<std::string> parse_manifest_line(std::string_view line);

// Appends every file below `folder` (links included, never followed), depth first.
Result<void> collect_files_recursive(const std::filesystem::path& folder,
                                     std::vector<std::filesystem::path>& files);

// Called after each completed move with the number of moves made so far; lets tests stop a
// swap half-way.
using SwapObserver = std::function<void(std::size_t moves_done)>;

// Swaps the plan's release into the install folder. On an error every move made is undone and
// the error is returned.
Result<void> apply_staged_update(const PendingUpdate& plan, const SwapObserver& after_move = {});

// The executable to start after the swap: the plan's executable path, except after a failed
// swap whose undoing did not bring the previous executable (`before_swap`) back; then nothing,
// so a possibly broken new program is never started.
std::optional<std::filesystem::path> choose_relaunch(
    const PendingUpdate& plan, bool applied, std::optional<platform::FileIdentity> before_swap);

// The exit sequence after the user asked for the restart: takes the plan out of the slot (none:
// nothing happens), swaps it in, records a failure in "update-error.txt" of `local_data_dir`,
// and starts the program again with "--wait-for-exit". Returns whether a plan was found.
bool run_update_exit_sequence(const std::optional<std::filesystem::path>& local_data_dir);

struct LeftoverReport {
  bool rolled_back = false;          // an interrupted swap was undone
  std::optional<std::string> error;  // it could not be undone completely
};

// Start-up clean-up of `install_folder`: undoes an interrupted swap, then deletes ".update-old"
// and ".update". When a swap was undone, its message goes to "update-error.txt" of
// `local_data_dir` for the start-up notice. Nothing is touched while another running copy holds
// the folder's update lock.
LeftoverReport remove_update_leftovers(const std::filesystem::path& install_folder,
                                       const std::optional<std::filesystem::path>& local_data_dir);

// The start-up step for the running program: the clean-up above for its own install folder,
// then, when undoing a swap put another executable at its path, that executable is started in
// place of this process with the same arguments (it does not return then).
void finish_update_at_start(const std::optional<std::filesystem::path>& local_data_dir,
                            const std::vector<std::string>& args);

}  // namespace vorn::update
