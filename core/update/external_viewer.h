#pragma once
// Opening a PDF at a page in a viewer outside the program, and showing a file in its folder.
// Programs are started directly with their arguments one by one, never through a shell: a
// command template is split into arguments first and only then are "{path}" and "{page}"
// replaced inside each argument, so no file name can add or change an argument.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/settings.h"

namespace vorn::update {

struct ViewerFailure {
  enum class Kind { InvalidInput, NotFound, Other };
  Kind kind = Kind::Other;
  std::string message;
};
using ViewerResult = std::expected<void, ViewerFailure>;

inline constexpr std::string_view kNoCustomViewerMessage = "No custom PDF viewer configured";

// The arguments of a custom viewer: the template split into words (white space separates,
// single or double quotes group, no escape character), then "{page}" and "{path}" replaced in
// each word; the path is added as a last argument when no word held "{path}". Page 0 counts as 1.
std::vector<std::string> build_viewer_command(std::string_view args_template, std::string_view path,
                                              std::uint32_t page);

struct ViewerLaunch {
  std::filesystem::path program;
  std::vector<std::string> args;
  friend bool operator==(const ViewerLaunch&, const ViewerLaunch&) = default;
};

// The page-jumping viewers found on `path_value` (a PATH list), in order of preference, each with
// the arguments that open `pdf` at `page`; and the first of them.
std::vector<ViewerLaunch> find_detected_viewers(std::string_view path_value,
                                                const std::filesystem::path& pdf,
                                                std::uint32_t page);
std::optional<ViewerLaunch> find_detected_viewer(std::string_view path_value,
                                                 const std::filesystem::path& pdf,
                                                 std::uint32_t page);

// Opens `pdf` at `page` the way the settings choose. Blocking (it may wait for a helper program);
// never on the UI thread.
ViewerResult open_in_external_viewer(config::ExternalViewerMode mode,
                                     std::string_view custom_viewer_path,
                                     std::string_view custom_viewer_args,
                                     const std::filesystem::path& pdf, std::uint32_t page);

// Every program below is started with platform::launch_and_check: one that cannot start, or
// that soon ends with an error (xdg-open when nothing is set up for the file), is a failure.

// Opens `path` with the desktop's handler for its type.
ViewerResult open_with_system_handler(const std::filesystem::path& path);
// Opens a web address with the desktop's handler for it.
ViewerResult open_address_with_system_handler(const std::string& address);
// Starts `program` (a bare name is looked up on PATH) with `args`.
ViewerResult launch_program(std::string_view program, const std::vector<std::string>& args);

// Shows `path` selected in the file manager (the desktop's FileManager1 service), else opens
// its folder. Blocking.
ViewerResult reveal_in_folder(const std::filesystem::path& path);

}  // namespace vorn::update
