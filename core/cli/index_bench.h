#pragma once
// The index benchmark mode: one folder indexed from scratch into a throw-away database with the
// application's own engine, every background pass driven until no work is left, and a short
// report of the times, the runs and the size of the result on standard output.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace vorn::cli {

struct IndexBenchTotal {
  double seconds = 0;
  std::uint64_t runs = 0;
};

struct IndexBenchFigures {
  std::int64_t files = 0;
  std::int64_t pages = 0;
  std::int64_t processed = 0;  // pages whose figure layout is done
  double tier1_seconds = 0;
  IndexBenchTotal info, embed, ocr, figures;
  std::filesystem::path db_path;
  std::vector<std::filesystem::path> unreadable_folders;
  std::vector<std::filesystem::path> changing_files;
  std::uint64_t store_failures = 0;
};

// The seven report lines, with a line per unreadable folder, a line per file left out because it
// kept changing while read and the count of results that could not be stored before the last
// one when there are any.
std::string format_index_report(const IndexBenchFigures& figures);

// The folder must exist; a relative one is taken from the current folder. Fails, after the
// report, when results could not be stored or files were left out for changing while read. Without
// `db_path` the database goes to "bench-index/index.db" in the local data folder, or, when that
// folder is unknown, into a new private folder in the temporary folder.
Result<void> run_index_benchmark(const std::filesystem::path& folder,
                                 const std::optional<std::filesystem::path>& db_path);

// Whether an index benchmark is at work on the database at `db`: it holds "<db>.lock" for the
// whole run.
bool index_benchmark_running(const std::filesystem::path& db);

}  // namespace vorn::cli
