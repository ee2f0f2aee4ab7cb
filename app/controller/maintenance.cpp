#include "app/controller/maintenance.h"

#include <system_error>

namespace vorn::app {

bool is_directory_path(const std::filesystem::path& path) {
  std::error_code ec;
  // A link to a folder is not followed: a drop of a link must not index what it points to.
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

}  // namespace vorn::app
