#include "core/config/app_folders.h"

#include <fstream>
#include <string>
#include <system_error>

#include "core/log/log.h"
#include "core/platform/folders.h"

namespace vorn::config {
namespace fs = std::filesystem;

namespace {
constexpr const char* kProjectFolder = "VornPdf";
}  // namespace

std::optional<AppFolders> get_project_dirs() {
  auto config_base = platform::user_config_base();
  auto data_base = platform::user_data_base();
  if (!config_base || !data_base) return std::nullopt;
  return AppFolders{*config_base / kProjectFolder, *data_base / kProjectFolder};
}

fs::path get_models_dir(const AppFolders& folders) { return folders.local_data_dir / "models"; }

fs::path get_index_db_path(const AppFolders& folders) {
  return folders.local_data_dir / "index_v2.db";
}

fs::path get_main_log_path(const AppFolders& folders) {
  return folders.local_data_dir / "logs" / log::kMainLogFile;
}

std::optional<fs::path> find_logs_dir() {
  auto folders = get_project_dirs();
  if (!folders) return std::nullopt;
  return get_main_log_path(*folders).parent_path();
}

fs::path get_worker_log_path(const AppFolders& folders) {
  return folders.local_data_dir / "logs" / log::kWorkerLogFile;
}

std::optional<fs::path> get_ocr_gpu_attempts_path() {
  auto folders = get_project_dirs();
  if (!folders) return std::nullopt;
  std::error_code ec;
  fs::create_directories(folders->local_data_dir, ec);
  if (ec) return std::nullopt;
  return folders->local_data_dir / "ocr-gpu-attempts";
}

void write_ocr_gpu_attempts(const fs::path& path, std::string_view stamp, std::uint32_t count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return;
  out << stamp << ' ' << count;
}

}  // namespace vorn::config
