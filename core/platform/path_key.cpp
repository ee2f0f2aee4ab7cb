#include "core/platform/path_key.h"

namespace vorn::platform {

std::string path_key_text(const std::filesystem::path& path) { return path.native(); }

std::string path_key_of_text(std::string_view native_path) { return std::string(native_path); }

PathKey make_path_key(const std::filesystem::path& path) {
  return PathKey{path, path_key_text(path)};
}

bool check_path_key_within(std::string_view key, std::string_view root_key) {
  if (key == root_key) return true;
  if (root_key.ends_with('/')) return key.starts_with(root_key);
  return key.size() > root_key.size() && key.starts_with(root_key) && key[root_key.size()] == '/';
}

}  // namespace vorn::platform
