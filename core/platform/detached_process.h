#pragma once
// Starting a program that runs on by itself: no shell, the arguments handed over one by one,
// and the process not waited for (it is re-parented at once, so it never lingers as a zombie).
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

// The first file named `name` in a folder of `path_value` (a PATH-style list) that the caller may
// execute. A name with a "/" is not looked up.
std::optional<std::filesystem::path> find_on_path(std::string_view name,
                                                  std::string_view path_value);
// The same with the PATH of the environment.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

}  // namespace vorn::platform
