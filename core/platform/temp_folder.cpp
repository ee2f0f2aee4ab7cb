#include "core/platform/temp_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vorn::platform {

namespace fs = std::filesystem;

Result<fs::path> make_unique_folder(const fs::path& parent, std::string_view prefix) {
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp creates the folder with mode 0700 and fails rather than reuse an existing name.
  if (::mkdtemp(buffer.data()) == nullptr) {
    return make_error("cannot create a temporary folder in " + parent.string() + ": " +
                      std::strerror(errno));
  }
  return fs::path(buffer.data());
}

Result<TempFolder> TempFolder::create() {
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return make_error("no temporary folder: " + ec.message());
  auto made = make_unique_folder(base, ".tmp");
  if (!made) return std::unexpected(made.error());
  return TempFolder(std::move(*made));
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TempFolder::~TempFolder() { remove(); }

void remove_folder_tree(const fs::path& folder) {
  std::error_code ec;
  for (int round = 0; round < 5 && fs::exists(fs::symlink_status(folder, ec)); ++round) {
    fs::remove_all(folder, ec);
  }
}

void TempFolder::remove() {
  if (path_.empty()) return;
  remove_folder_tree(path_);
  path_.clear();
}

Result<fs::path> current_executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return make_error("cannot find the running executable: " + ec.message());
  return exe;
}

}  // namespace vorn::platform
