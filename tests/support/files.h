#pragma once
// Files for tests: a fresh temporary folder, whole-file reads and writes, and files of a given
// size whose content does not matter.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::testing {

inline std::filesystem::path make_temp_folder(std::string_view tag) {
  std::string pattern = (std::filesystem::temp_directory_path() /
                         (std::string("vorn-") + std::string(tag) + "-XXXXXX"))
                            .string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file of `size` zero bytes, made without writing them.
inline void make_sized_file(const std::filesystem::path& path, std::uint64_t size) {
  write_file(path, "");
  std::filesystem::resize_file(path, size);
}

}  // namespace vorn::testing
