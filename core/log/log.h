#pragma once
// Named loggers and the process's log set-up. Every module logs through the logger of its target
// ("vornpdf", "vornpdf::controller", ...); the set-up decides where the records go and which
// levels pass for each target.
#include <spdlog/formatter.h>
#include <spdlog/logger.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn::log {

// The logger for `target`, created on first use with the process's current sinks and level.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Log files, all in the logs folder of the local data folder.
inline constexpr std::string_view kMainLogFile = "vornpdf.log";
inline constexpr std::string_view kMainOldLogFile = "vornpdf.old.log";
inline constexpr std::string_view kWorkerLogFile = "vornpdf-worker.log";
inline constexpr std::string_view kWorkerOldLogFile = "vornpdf-worker.old.log";

// The environment variable with the level directives: a comma-separated list of "level" (every
// target) and "target=level" (that target and the targets below it, such as "vornpdf::db" under
// "vornpdf"). Levels: trace, debug, info, warn, warning, error, err, critical, off.
inline constexpr const char* kLevelEnvVar = "SPDLOG_LEVEL";

class LevelFilter {
 public:
  explicit LevelFilter(spdlog::level::level_enum fallback) : global_(fallback) {}

  // Nothing when any directive is malformed or there is none: a half-understood filter would
  // silently hide records.
  static std::optional<LevelFilter> parse(std::string_view directives,
                                          spdlog::level::level_enum fallback);

  // The level of the most specific directive that covers `target`.
  spdlog::level::level_enum level_for(std::string_view target) const;

 private:
  spdlog::level::level_enum global_;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> targets_;
};

// The directives of the environment variable when it is set and parses, else `fallback` alone.
LevelFilter build_log_filter(spdlog::level::level_enum fallback);
LevelFilter build_worker_log_filter();  // fallback "warn"
LevelFilter build_gui_log_filter();     // fallback "info"

// One line per record: "2025-01-31T08:05:09.012345Z  INFO vornpdf::db: message", in UTC and
// without colours.
std::unique_ptr<spdlog::formatter> make_line_formatter();

// Points every logger of the process, present and future, at `sinks` (given the line format) with
// the levels of `filter`. Meant for start-up, before other threads log.
void install_logging(std::vector<spdlog::sink_ptr> sinks, const LevelFilter& filter);

enum class LogDestination { kFile, kStandardError, kStandardOutput };

// A worker appends to the shared worker log; when the folder or the file cannot be used it logs
// to standard error, which the GUI process routes into the same file.
LogDestination setup_worker_logging(const std::optional<std::filesystem::path>& logs_dir);

// The GUI starts both logs afresh, keeping the previous run's logs as the old generation; when
// the folder or the file cannot be used it logs to standard output.
LogDestination setup_gui_logging(const std::optional<std::filesystem::path>& logs_dir);

}  // namespace vorn::log
