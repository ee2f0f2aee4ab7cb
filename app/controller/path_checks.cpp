#include "app/controller/path_checks.h"

#include <system_error>

namespace vorn::app {

bool is_directory_path(const std::filesystem::path& path) {
  std::error_code ec;
  // Links are followed: a dropped link to a folder (a home folder's Documents pointing to
  // another disk) is that folder, as it is when picked with "Add folder".
  return std::filesystem::is_directory(std::filesystem::status(path, ec));
}

}  // namespace vorn::app
