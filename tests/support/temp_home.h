#pragma once
// A throw-away home folder for tests that touch per-user files: HOME points at a fresh
// temporary folder and the XDG variables are cleared; everything is restored and removed when
// the object goes away.
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/files.h"

namespace vorn::testing {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.contains(name)) {
      const char* old = ::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class TempHome {
 public:
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorn-home-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    env_.set("HOME", root_.string());
    env_.set("XDG_CONFIG_HOME", std::nullopt);
    env_.set("XDG_DATA_HOME", std::nullopt);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome() {
    std::error_code ec;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& path() const { return root_; }
  ScopedEnv& env() { return env_; }

 private:
  ScopedEnv env_;
  std::filesystem::path root_;
};

// The same whole-file write and read as files.h, under the names the settings tests use.
inline void write_text_file(const std::filesystem::path& path, std::string_view text) {
  write_file(path, text);
}

inline std::string read_text_file(const std::filesystem::path& path) { return read_file(path); }

}  // namespace vorn::testing
