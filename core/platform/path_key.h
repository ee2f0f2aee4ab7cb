#pragma once
// The comparison text of a path. Linux file systems tell apart letter case, backslashes and
// Unicode spellings, so folding any of them would let two real files share one key; the key is
// therefore the path's own bytes. (A case-insensitive system would lower-case, turn
// backslashes into slashes and compose here.)
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn::platform {

std::string path_key_text(const std::filesystem::path& path);
// The key of a path given as its own text (the bytes a path object would hold).
std::string path_key_of_text(std::string_view native_path);

// A path together with its key, the text every comparison of paths uses.
struct PathKey {
  std::filesystem::path path;
  std::string key;
  friend bool operator==(const PathKey&, const PathKey&) = default;
};

PathKey make_path_key(const std::filesystem::path& path);

// Whether `key` is `root_key` itself or lies below it (whole path components only).
bool check_path_key_within(std::string_view key, std::string_view root_key);

}  // namespace vorn::platform
