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

// The program's options; those marked take the next argument as their value, whatever its text.
struct KnownOption {
  std::string_view name;
  bool takes_value;
};
constexpr KnownOption kProgramOptions[] = {
    {"--worker", false},     {"--selfcheck", false},
    {"--semantic", false},   {"--bench-ocr", false},
    {"--bench-index", true}, {"--db", true},
    {"--query", true},       {"--query-clipboard", false},
    {"--minimized", false},  {"--wait-for-exit", false},
    {"--help", false},
};

// Qt's own command-line options (QGuiApplication, QApplication, the X11 platform and the QML
// debugger), which it also takes with two dashes, some with "=" and a value.
constexpr KnownOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowicon", true},
    {"icon", true},
    {"qwindowtitle", true},
    {"title", true},
    {"reverse", false},
    {"session", true},
    {"testability", false},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"qmljsdebugger", false},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"nograb", false},
    {"dograb", false},
};

const KnownOption* find_option(std::span<const KnownOption> options, std::string_view name) {
  const auto it = std::ranges::find(options, name, &KnownOption::name);
  return it == options.end() ? nullptr : &*it;
}

// Qt's option that `arg` ("-name", "--name" or either with "=value") is, if any; `inline_value`
// tells whether the value came with it.
const KnownOption* qt_option(std::string_view arg, bool& inline_value) {
  if (!arg.starts_with('-')) return nullptr;
  arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
  const std::size_t equals = arg.find('=');
  inline_value = equals != std::string_view::npos;
  return find_option(kQtOptions, arg.substr(0, equals));
}

}  // namespace

CommandLineRequest check_command_line(std::span<const std::string> args) {
  CommandLineRequest request;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    bool inline_value = false;
    if (const KnownOption* qt = qt_option(arg, inline_value)) {
      if (qt->takes_value && !inline_value) ++i;
      continue;
    }
    if (arg == "-q") {
      ++i;
      continue;
    }
    // Options of the program's own form; a lone "--" and single-dash ones are not.
    if (!arg.starts_with("--") || arg.size() == 2 || arg.starts_with("--query=")) continue;
    const KnownOption* own = find_option(kProgramOptions, arg);
    if (!own) {
      request.unknown_option = std::string(arg);
      return request;
    }
    if (arg == "--help") request.help = true;
    if (own->takes_value) ++i;
  }
  return request;
}

std::string usage_text() {
  return "Usage: vornpdf [options]\n"
         "\n"
         "Without a mode, VornPdf opens its search window (or brings the running one to the\n"
         "front).\n"
         "\n"
         "Modes:\n"
         "  --selfcheck [--semantic]       check indexing, search and OCR on a made-up PDF;\n"
         "                                 --semantic adds search by meaning\n"
         "  --bench-index FOLDER [--db FILE]\n"
         "                                 index FOLDER from scratch and print the timings;\n"
         "                                 the index is FILE, by default bench-index/index.db\n"
         "                                 in the local data folder\n"
         "  --bench-ocr                    time OCR of one scanned page\n"
         "  --worker                       a worker process (VornPdf starts these itself)\n"
         "\n"
         "Window options:\n"
         "  -q TEXT, --query TEXT, --query=TEXT\n"
         "                                 search for TEXT\n"
         "  --query-clipboard              search for the text on the clipboard\n"
         "  --minimized                    start in the tray without showing the window\n"
         "  --wait-for-exit                wait for a running VornPdf to end rather than hand\n"
         "                                 over to it\n"
         "  --help                         print this help and exit\n"
         "\n"
         "Qt's own options, such as -platform offscreen, are passed to Qt.\n";
}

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
