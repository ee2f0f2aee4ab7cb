#pragma once
// Helpers of the settings-file tests: a temporary home with its application folders, the
// listing of the configuration folder, and a capture of the configuration module's warnings.
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config/app_folders.h"
#include "core/log/log.h"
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

class CapturedWarnings {
 public:
  CapturedWarnings()
      : logger_(log::get("vornpdf::config")),
        sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    sink_->set_pattern("%v");
    logger_->sinks().push_back(sink_);
    level_ = logger_->level();
    logger_->set_level(spdlog::level::trace);
  }
  CapturedWarnings(const CapturedWarnings&) = delete;
  CapturedWarnings& operator=(const CapturedWarnings&) = delete;
  ~CapturedWarnings() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    logger_->set_level(level_);
  }
  std::vector<std::string> lines() const { return sink_->last_formatted(); }

 private:
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
  spdlog::level::level_enum level_;
};

}  // namespace vorn::config
