#pragma once
// Which of its five modes one process of the executable runs, read from its command line.
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "core/error.h"

namespace vorn::startup {

enum class ProcessMode {
  kWorker,          // "--worker"
  kSelfCheck,       // "--selfcheck"
  kOcrBenchmark,    // "--bench-ocr"
  kIndexBenchmark,  // "--bench-index" folder, optionally "--db" path
  kGui,             // none of the above
};

struct ModeChoice {
  ProcessMode mode = ProcessMode::kGui;
  // Index benchmark only: the argument right after the first "--bench-index", whatever its text.
  std::string folder;
  // Index benchmark only: the argument right after the first "--db" anywhere in the list; nothing
  // when "--db" is absent or last, and the benchmark then uses its own default.
  std::optional<std::string> db_path;
};

inline constexpr const char* kMissingBenchFolder = "Missing folder after --bench-index";

// `args` holds every argument, the program path first. Switches are whole arguments compared
// exactly (case and all) at any position, the first included; the first mode switch in the order
// of ProcessMode wins. The only error is a "--bench-index" without a folder after it.
Result<ModeChoice> choose_process_mode(std::span<const std::string> args);

// The text of the start-up failure message box: the error and, when the log file is known, where
// to find it.
std::string startup_failure_text(std::string_view error,
                                 const std::optional<std::filesystem::path>& main_log_path);

}  // namespace vorn::startup
