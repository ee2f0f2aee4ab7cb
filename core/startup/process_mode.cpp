#include "core/startup/process_mode.h"

#include <algorithm>
#include <string_view>

namespace vorn::startup {
namespace {

using Args = std::span<const std::string>;

Args::iterator find_switch(Args args, std::string_view name) {
  return std::ranges::find(args, name);
}

bool has_switch(Args args, std::string_view name) { return find_switch(args, name) != args.end(); }

// The argument right after the first occurrence of `name`.
std::optional<std::string> value_after(Args args, std::string_view name) {
  auto it = find_switch(args, name);
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

}  // namespace

Result<ModeChoice> choose_process_mode(std::span<const std::string> args) {
  ModeChoice choice;
  if (has_switch(args, "--worker")) {
    choice.mode = ProcessMode::kWorker;
  } else if (has_switch(args, "--selfcheck")) {
    choice.mode = ProcessMode::kSelfCheck;
  } else if (has_switch(args, "--bench-ocr")) {
    choice.mode = ProcessMode::kOcrBenchmark;
  } else if (has_switch(args, "--bench-index")) {
    auto folder = value_after(args, "--bench-index");
    if (!folder) return make_error(kMissingBenchFolder);
    choice.mode = ProcessMode::kIndexBenchmark;
    choice.folder = std::move(*folder);
    choice.db_path = value_after(args, "--db");
  }
  return choice;
}

std::string startup_failure_text(std::string_view error,
                                 const std::optional<std::filesystem::path>& main_log_path) {
  std::string text = "VornPdf encountered an error during startup:\n\n";
  text += error;
  if (main_log_path) text += "\n\nLogs: " + main_log_path->string();
  return text;
}

}  // namespace vorn::startup
