#pragma once
// The troubleshooting report that "Copy diagnostics" puts on the clipboard: version and
// platform, index counts, database sizes, the main settings, a sample of skipped files and the
// tails of the two logs. It names files only: no folder of the user leaves the machine in it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/settings.h"
#include "core/db/sqlite.h"
#include "core/db/stats.h"
#include "core/embed/model_catalogue.h"

namespace vorn::app {

inline constexpr std::uint64_t kDiagnosticsProblemLimit = 10;
inline constexpr std::uint64_t kLogTailBytes = 8192;
inline constexpr std::size_t kLogTailLines = 40;

inline constexpr std::string_view kDiagnosticsCopiedToast = "Diagnostics copied to clipboard";

struct DiagnosticsPaths {
  std::filesystem::path database;  // the WAL file is this path followed by "-wal"
  std::filesystem::path app_log;
  std::filesystem::path worker_log;
};

// Everything the report shows, read once.
struct DiagnosticsFacts {
  db::IndexStats stats;
  std::int64_t embedded_pages = 0;
  std::int64_t all_pages = 0;
  std::vector<db::ProblemFile> problems;  // encrypted first, then by file name; ≤10
  double database_mb = 0.0;
  double wal_mb = 0.0;
  std::string app_log_tail;
  std::string worker_log_tail;
  config::AppSettings settings;
  std::optional<embed::EmbeddingModel> model;  // none: the index holds no model
};

// Reads the facts; every part that cannot be read becomes zero or empty. `conn` may be null.
DiagnosticsFacts collect_diagnostics(db::Connection* conn, const DiagnosticsPaths& paths,
                                     config::AppSettings settings,
                                     std::optional<embed::EmbeddingModel> model);

// The report text; absolute paths in log lines and error texts are reduced (see redact_paths).
std::string format_diagnostics_report(const DiagnosticsFacts& facts,
                                      const std::filesystem::path& home);

// The last lines of a log: at most the last 8,192 bytes (the first, possibly cut, line dropped
// when the file is longer) and of them the last 40 lines, joined by line feeds. Empty when the
// file cannot be read.
std::string read_file_tail(const std::filesystem::path& path);

// Every absolute path in `text` reduced to its file name: "~/…/name" below the home folder
// ("~/name" directly in it, "~" for the home folder itself), the last component elsewhere.
std::string redact_paths(std::string_view text, const std::filesystem::path& home);

}  // namespace vorn::app
