#pragma once
// The two per-user folders of the application and the names of the files kept in them.
// Looked up afresh on every call: nothing is cached between lookups.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace vorn::config {

// Held locked by the running window, in the local data folder beside its index.
inline constexpr std::string_view kInstanceLockFileName = "instance.lock";

struct AppFolders {
  std::filesystem::path config_dir;      // settings and lists
  std::filesystem::path local_data_dir;  // index, models, logs and markers
};

// Both folders, or nothing when either base folder is unknown. Creates nothing.
std::optional<AppFolders> get_project_dirs();

// These only join names; they create no folder and touch no file.
std::filesystem::path get_models_dir(const AppFolders& folders);
std::filesystem::path get_index_db_path(const AppFolders& folders);
std::filesystem::path get_main_log_path(const AppFolders& folders);
std::filesystem::path get_worker_log_path(const AppFolders& folders);
// The logs folder: the folder of the main log file in the local data folder; nothing when the
// per-user folders are unknown.
std::optional<std::filesystem::path> find_logs_dir();

// The OCR-on-GPU attempt marker in the local data folder, which is created with its missing
// ancestors. Nothing when the folders are unknown or the folder cannot be created.
std::optional<std::filesystem::path> get_ocr_gpu_attempts_path();

// Writes "<stamp> <count>" (no line end) to `path`, where `stamp` is the OCR runtime stamp
// of the caller's runtime. A plain write, not an atomic one; a failure is dropped and leaves
// the previous marker, if any.
void write_ocr_gpu_attempts(const std::filesystem::path& path, std::string_view stamp,
                            std::uint32_t count);

}  // namespace vorn::config
