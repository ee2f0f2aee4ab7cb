// The executable's entry: one binary serves the GUI, the worker processes, the self-check and the
// two benchmarks. The command line picks the mode; the mode's outcome becomes the exit code
// (0 success, 1 error, 101 for a fatal error caught by the panic hook). "--help" prints the usage;
// an option the program does not know prints it too and ends with 2, before any mode starts.
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "app/controller/update.h"
#include "app/launcher.h"
#include "core/cli/index_bench.h"
#include "core/cli/ocr_bench.h"
#include "core/cli/selfcheck.h"
#include "core/config/app_folders.h"
#include "core/error.h"
#include "core/log/log.h"
#include "core/log/panic.h"
#include "core/startup/process_mode.h"
#include "core/worker/worker_main.h"

namespace vorn::app {
namespace {

using startup::ProcessMode;

Result<void> run_worker_mode() {
  log::setup_worker_logging(config::find_logs_dir());
  log::install_panic_hook();
  // The loop ends normally when the parent closes our input; a broken frame stream is logged
  // by the loop itself and still ends the worker quietly.
  worker::run_worker_main();
  return {};
}

}  // namespace

Result<void> dispatch_process_mode(std::span<const std::string> args) {
  auto choice = startup::choose_process_mode(args);
  if (!choice) return std::unexpected(choice.error());
  switch (choice->mode) {
    case ProcessMode::kWorker:
      return run_worker_mode();
    case ProcessMode::kSelfCheck:
      return cli::run_selfcheck(cli::has_semantic_flag(args));
    case ProcessMode::kOcrBenchmark:
      return cli::run_ocr_benchmark();
    case ProcessMode::kIndexBenchmark:
      return cli::run_index_benchmark(
          choice->folder,
          choice->db_path ? std::optional<std::filesystem::path>(*choice->db_path) : std::nullopt);
    case ProcessMode::kGui:
      break;  // run by main: it owns its exit code and error reporting
  }
  return {};
}

}  // namespace vorn::app

Q_IMPORT_QML_PLUGIN(VornPdfPlugin)

int main(int argc, char** argv) {
  vorn::log::install_panic_report();
  // Records go nowhere until a mode sets its logging up: the command-line modes own their output.
  vorn::log::install_logging({}, vorn::log::LevelFilter(spdlog::level::off));
  const std::vector<std::string> args(argv, argv + argc);
  const auto request = vorn::startup::check_command_line(args);
  if (request.unknown_option) {
    std::fprintf(stderr, "vornpdf: unknown option %s\n\n%s", request.unknown_option->c_str(),
                 vorn::startup::usage_text().c_str());
    return vorn::startup::kUsageExitCode;
  }
  if (request.help) {
    std::fputs(vorn::startup::usage_text().c_str(), stdout);
    return 0;
  }
  auto choice = vorn::startup::choose_process_mode(args);
  if (choice && choice->mode == vorn::startup::ProcessMode::kGui) {
    // Self-update around the GUI: what an earlier run left half-done in the install folder is
    // finished or undone first; after a "Restart now" the staged release is swapped in last.
    vorn::app::finish_update_at_start(args);
    const int code = vorn::app::run_gui_app(argc, argv);
    vorn::app::finish_update_at_exit();
    return code;
  }
  auto outcome = vorn::app::dispatch_process_mode(args);
  if (!outcome) {
    std::fprintf(stderr, "Error: %s\n", outcome.error().message.c_str());
    return 1;
  }
  return 0;
}
