#include "app/controller/maintenance.h"

#include <chrono>
#include <system_error>

namespace vorn::app {

namespace fs = std::filesystem;

FileStamp read_file_stamp(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return {};
  const auto size = fs::file_size(path, ec);
  if (ec) return {};
  const auto written = fs::last_write_time(path, ec);
  if (ec) return {};
  const auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return FileStamp{ns > 0 ? static_cast<std::uint64_t>(ns) : 0, size};
}

bool is_directory_path(const fs::path& path) {
  std::error_code ec;
  // A link to a folder is not followed: a drop of a link must not index what it points to.
  return fs::is_directory(fs::symlink_status(path, ec));
}

}  // namespace vorn::app
