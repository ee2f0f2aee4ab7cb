#pragma once
// Starting a program that runs on by itself: no shell, the arguments handed over one by one,
// and the process not waited for (it is re-parented at once, so it never lingers as a zombie).
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace vorn::platform {

// Starts `program` with `args` (argv[0] is the program). The working folder, the environment and
// the standard streams are the caller's. Fails with the system's text when the program cannot be
// executed.
Result<void> start_detached_process(const std::filesystem::path& program,
                                    const std::vector<std::string>& args);

// How long a launched program is watched for an early failure.
inline constexpr std::chrono::milliseconds kLaunchWatch{3000};

// Starts a program that opens something for the user (a launcher such as xdg-open, or a viewer)
// and tells whether that worked: it failed when it cannot be executed, or when it ends within
// `watch` by a signal or with a non-zero status (xdg-open does so when no program is set up for
// the file). A program still running after `watch` counts as started; it is reaped when it ends,
// so it never lingers as a zombie. Blocking for up to `watch`; never on the UI thread.
struct LaunchFailure {
  int exit_status = -1;  // the status it ended with, when it ended with one
  std::string message;
};
std::expected<void, LaunchFailure> launch_and_check(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args,
                                                    std::chrono::milliseconds watch = kLaunchWatch);

// The first file named `name` in a folder of `path_value` (a PATH-style list) that the caller may
// execute. A name with a "/" is not looked up.
std::optional<std::filesystem::path> find_on_path(std::string_view name,
                                                  std::string_view path_value);
// The same with the PATH of the environment.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace vorn::platform
