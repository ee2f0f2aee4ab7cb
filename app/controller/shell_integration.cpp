#include "app/controller/shell_integration.h"

#include <QCoreApplication>
#include <system_error>

#include "app/controller/context.h"
#include "core/log/log.h"
#include "core/platform/files.h"
#include "core/platform/folders.h"

namespace vorn::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntryName = "vornpdf.desktop";

fs::path home_path(const char* below) {
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "") / below;
}

fs::path executable_path() {
  const QString path = QCoreApplication::applicationFilePath();
  return path.isEmpty() ? fs::path("vornpdf") : fs::path(path.toStdString());
}

AutostartEntry& process_autostart() {
  static AutostartEntry entry;
  return entry;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The value is a string of the file format: its own escapes apply before the quoting rules.
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string desktop_entry_text(const fs::path& executable, bool autostart) {
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=VornPdf\n"
      "Comment=Find pages in the PDFs on this computer\n"
      "Exec=" +
      quote_exec_argument(executable.string()) + (autostart ? " --minimized" : "") +
      "\n"
      "Icon=vornpdf\n"
      "Terminal=false\n"
      "Categories=Office;Viewer;\n";
  if (autostart) text += "X-GNOME-Autostart-enabled=true\n";
  return text;
}

fs::path autostart_entry_path() {
  const auto base = platform::user_config_base();
  return (base ? *base : home_path(".config")) / "autostart" / kEntryName;
}

fs::path applications_entry_path() {
  const auto base = platform::user_data_base();
  return (base ? *base : home_path(".local/share")) / "applications" / kEntryName;
}

std::uint64_t AutostartEntry::next_generation() {
  std::lock_guard lock(mutex_);
  return ++issued_;
}

Result<void> AutostartEntry::apply(bool on, std::uint64_t generation, const fs::path& executable) {
  std::lock_guard lock(mutex_);
  if (generation <= applied_) return {};  // a newer request was applied already
  applied_ = generation;
  const fs::path path = autostart_entry_path();
  std::error_code ec;
  if (!on) {
    fs::remove(path, ec);
    if (ec) return make_error("could not remove " + path.string() + ": " + ec.message());
    return {};
  }
  fs::create_directories(path.parent_path(), ec);
  if (ec)
    return make_error("could not create " + path.parent_path().string() + ": " + ec.message());
  return platform::write_file_atomically(path, desktop_entry_text(executable, true));
}

void apply_launch_at_login(Controller& controller, bool on) {
  const std::uint64_t generation = process_autostart().next_generation();
  controller.run_blocking([on, generation, exe = executable_path()] {
    if (auto done = process_autostart().apply(on, generation, exe); !done) {
      log::get("vornpdf::controller")->warn("start at login: {}", done.error().message);
    }
  });
}

void set_up_shell_integration(Controller& controller, bool launch_at_login) {
  apply_launch_at_login(controller, launch_at_login);
  controller.run_blocking([exe = executable_path()] {
    const fs::path path = applications_entry_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (auto written = platform::write_file_atomically(path, desktop_entry_text(exe, false));
        !written) {
      log::get("vornpdf::controller")->warn("applications entry: {}", written.error().message);
    }
  });
}

}  // namespace vorn::app
