#pragma once
// The JSON files of the configuration folder: strict reading, the common load that never fails
// (defaults, with damaged files moved aside), and the common save that replaces a file whole.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/app_folders.h"
#include "core/error.h"
#include "core/platform/files.h"

namespace vorn::config {

using Json = nlohmann::ordered_json;

// The one way a file that other readers use is replaced (see core/platform/files.h).
using platform::write_file_atomically;

// Says whether an object may repeat a key. It receives the keys leading to the object from the
// top, with "[]" standing for an array element; without it no object may repeat a key.
using DuplicateKeysAllowed = std::function<bool(const std::vector<std::string>& object_path)>;

// One JSON value and nothing after it but blanks, tabs and line ends. A byte-order mark and a
// key given twice in one object are errors; errors name the problem with line and column.
Result<Json> parse_json_text(std::string_view text, const DuplicateKeysAllowed& allow = {});

// Two-space pretty form, one key per line, no line end after the last brace. Text that is
// not valid UTF-8 cannot be written: "invalid data: ...".
Result<std::string> serialize_json(const Json& value);

// The largest configuration file read. Favourites have no limit of their own, so the room is
// generous for a list of paths, yet far below what could hurt the machine.
inline constexpr std::uintmax_t kMaxConfigFileBytes = 16u << 20;

// The common load of `config_dir`/`file_name`. `read` turns the file's bytes into the record
// or says why it cannot. Returns true when `read` accepted the file; false means the caller
// keeps its default: the file was missing, unreadable (left in place, with a warning; anything
// but a regular file of at most kMaxConfigFileBytes is unreadable) or
// unparsable (moved aside as "<file>.corrupt-<Unix seconds>", with a warning).
bool load_config_file(const AppFolders& folders, std::string_view file_name,
                      const std::function<Result<void>(std::string_view bytes)>& read);

// The name this process last set the file at `path` aside under (a load that could not
// parse it, or the first save over a file that could not be read), given out once; none when
// the file was not set aside.
std::optional<std::filesystem::path> take_set_aside_name(const std::filesystem::path& path);

// The common save: serialises `value` and replaces `config_dir`/`file_name` atomically.
// A file that the last load of this process could not read, or could not move aside, is
// moved aside first, so a default record never silently takes the place of the user's file;
// when that move fails the save is refused and the file stays as it is.
Result<void> save_config_file(const AppFolders& folders, std::string_view file_name,
                              const Json& value);

// The common load for a record type with its reader and the default kept on failure.
template <typename T, typename Reader>
T load_config_record(const AppFolders& folders, std::string_view file_name, Reader reader,
                     T fallback) {
  load_config_file(folders, file_name, [&](std::string_view bytes) -> Result<void> {
    Result<T> parsed = reader(bytes);
    if (!parsed) return std::unexpected(parsed.error());
    fallback = std::move(*parsed);
    return {};
  });
  return fallback;
}

}  // namespace vorn::config
