#pragma once
// Helpers of the settings-file tests: a temporary home with its application folders, the
// listing of the configuration folder, and a capture of the configuration module's warnings.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config/app_folders.h"
#include "core/log/log.h"
#include "support/captured_log.h"
#include "support/temp_home.h"

namespace vorn::config {

struct ConfigHome {
  testing::TempHome home;
  AppFolders folders = *get_project_dirs();

  std::filesystem::path file(std::string_view name) const { return folders.config_dir / name; }

  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folders.config_dir, ec)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The configuration module's warnings.
struct CapturedWarnings : testing::CapturedLog {
  CapturedWarnings() : CapturedLog("vornpdf::config") {}
};

}  // namespace vorn::config
