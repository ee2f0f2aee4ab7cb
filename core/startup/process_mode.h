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

// What a command line asks beyond its mode: the usage, or nothing at all because one of its
// options is of the program's own form ("--" and a name) but none the program knows (a typo such
// as "--bench-idex" would otherwise start the window). The values of "-q", "--query",
// "--bench-index" and "--db" are never taken for options, nor is the program path. Options of
// Qt's own form ("-platform", "-style=Fusion") are Qt's, and so are Qt's options spelt with two
// dashes ("--platform"), which Qt takes too.
struct CommandLineRequest {
  bool help = false;                          // "--help"
  std::optional<std::string> unknown_option;  // the first unknown option, as written
};
CommandLineRequest check_command_line(std::span<const std::string> args);

// The modes and options, for "--help" (standard output, exit status 0) and after an unknown
// option (standard error, exit status 2, as command-line programs refuse a wrong use).
std::string usage_text();
inline constexpr int kUsageExitCode = 2;

// The text of the start-up failure message box: the error and, when the log file is known, where
// to find it.
std::string startup_failure_text(std::string_view error,
                                 const std::optional<std::filesystem::path>& main_log_path);

}  // namespace vorn::startup
