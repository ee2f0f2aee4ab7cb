#include "core/update/external_viewer.h"

#include <cstdlib>

#include "core/log/log.h"
#include "core/platform/detached_process.h"
#include "core/platform/process.h"
#include "core/unicode/unicode.h"

namespace vorn::update {

namespace fs = std::filesystem;

namespace {

// Linux viewers that open a document at a page, in the order they are looked for, and how each
// is told the page.
struct KnownViewer {
  std::string_view program;
  std::vector<std::string> (*arguments)(const std::string& page, const std::string& path);
};

const KnownViewer kKnownViewers[] = {
    {"evince",
     [](const std::string& page, const std::string& path) -> std::vector<std::string> {
       return {"--page-index=" + page, path};
     }},
    {"okular",
     [](const std::string& page, const std::string& path) -> std::vector<std::string> {
       return {"-p", page, path};
     }},
    {"zathura",
     [](const std::string& page, const std::string& path) -> std::vector<std::string> {
       return {"-P", page, path};
     }},
    {"atril",
     [](const std::string& page, const std::string& path) -> std::vector<std::string> {
       return {"--page-index=" + page, path};
     }},
};

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

ViewerFailure other_failure(std::string message) {
  return {ViewerFailure::Kind::Other, std::move(message)};
}

void log_launch_failure(const fs::path& program, const platform::LaunchFailure& failure) {
  log::get("vornpdf::controller")
      ->warn("outside program failed: {} program={}", failure.message, program.string());
}

// Every outside program is started here, and its early end with an error is a failure.
ViewerResult start(const fs::path& program, const std::vector<std::string>& args) {
  auto started = platform::launch_and_check(program, args);
  if (!started) {
    log_launch_failure(program, started.error());
    return std::unexpected(other_failure(started.error().message));
  }
  return {};
}

// xdg-open's exit statuses, in the words a user can act on.
std::string xdg_open_failure(const platform::LaunchFailure& failure) {
  switch (failure.exit_status) {
    case 2:
      return "it does not exist";
    case 3:
      return "no program is set up to open it";
    case 4:
      return "the program set up to open it did not start";
    default:
      return failure.message;
  }
}

std::string path_value() {
  const char* value = std::getenv("PATH");
  return value && unicode::is_valid_utf8(value) ? value : "";
}

// The desktop's handler for a file or an address.
ViewerResult start_xdg_open(const std::string& target) {
  const auto opener = platform::find_on_path("xdg-open", path_value());
  if (!opener) return std::unexpected(other_failure("xdg-open is not installed"));
  auto started = platform::launch_and_check(*opener, {target});
  if (!started) {
    log_launch_failure(*opener, started.error());
    return std::unexpected(other_failure(xdg_open_failure(started.error())));
  }
  return {};
}

std::string file_uri(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path.string()) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri.push_back(static_cast<char>(c));
    } else {
      uri.push_back('%');
      uri.push_back(kHex[c >> 4]);
      uri.push_back(kHex[c & 15]);
    }
  }
  return uri;
}

}  // namespace

std::vector<std::string> build_viewer_command(std::string_view args_template, std::string_view path,
                                              std::uint32_t page) {
  std::vector<std::string> words;
  std::string word;
  bool started = false;
  char32_t quote = 0;
  for (std::size_t i = 0; i < args_template.size();) {
    const std::size_t at = i;
    const char32_t c = unicode::decode_utf8(args_template, i);
    const std::string_view raw = args_template.substr(at, i - at);
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word.append(raw);
      }
    } else if (unicode::is_white_space(c)) {
      if (started) words.push_back(std::exchange(word, {}));
      started = false;
    } else if (c == U'"' || c == U'\'') {
      quote = c;
      started = true;
    } else {
      word.append(raw);
      started = true;
    }
  }
  if (started) words.push_back(std::move(word));

  const std::string page_text = std::to_string(page == 0 ? 1 : page);
  const std::string path_text(path);
  bool has_path = false;
  for (std::string& w : words) {
    if (w.find("{path}") != std::string::npos) has_path = true;
    // "{page}" goes first, so a "{page}" inside the path itself is left as it is.
    replace_all(w, "{page}", page_text);
    replace_all(w, "{path}", path_text);
  }
  if (!has_path) words.push_back(path_text);
  return words;
}

std::vector<ViewerLaunch> find_detected_viewers(std::string_view path_list, const fs::path& pdf,
                                                std::uint32_t page) {
  const std::string page_text = std::to_string(page == 0 ? 1 : page);
  std::vector<ViewerLaunch> found;
  for (const KnownViewer& viewer : kKnownViewers) {
    if (auto program = platform::find_on_path(viewer.program, path_list)) {
      found.push_back({*program, viewer.arguments(page_text, pdf.string())});
    }
  }
  return found;
}

std::optional<ViewerLaunch> find_detected_viewer(std::string_view path_list, const fs::path& pdf,
                                                 std::uint32_t page) {
  auto found = find_detected_viewers(path_list, pdf, page);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

ViewerResult open_with_system_handler(const fs::path& path) {
  return start_xdg_open(path.string());
}

ViewerResult open_address_with_system_handler(const std::string& address) {
  return start_xdg_open(address);
}

ViewerResult launch_program(std::string_view program, const std::vector<std::string>& args) {
  fs::path exe(program);
  if (program.find('/') == std::string_view::npos) {
    auto found = platform::find_on_path(program, path_value());
    if (!found) {
      return std::unexpected(
          ViewerFailure{ViewerFailure::Kind::NotFound, std::string(program) + " is not installed"});
    }
    exe = *found;
  }
  return start(exe, args);
}

ViewerResult open_in_external_viewer(config::ExternalViewerMode mode,
                                     std::string_view custom_viewer_path,
                                     std::string_view custom_viewer_args, const fs::path& pdf,
                                     std::uint32_t page) {
  switch (mode) {
    case config::ExternalViewerMode::Custom: {
      const std::string_view program = unicode::trim(custom_viewer_path);
      if (program.empty()) {
        return std::unexpected(
            ViewerFailure{ViewerFailure::Kind::InvalidInput, std::string(kNoCustomViewerMessage)});
      }
      // A bare program name is looked up on PATH; no fallback to another viewer.
      fs::path exe(program);
      if (program.find('/') == std::string_view::npos) {
        if (auto found = platform::find_on_path(program, path_value())) exe = *found;
      }
      return start(exe, build_viewer_command(custom_viewer_args, pdf.string(), page));
    }
    case config::ExternalViewerMode::AutoDetect:
      // A viewer that cannot be started is passed over for the next one found.
      for (const ViewerLaunch& viewer : find_detected_viewers(path_value(), pdf, page)) {
        if (start(viewer.program, viewer.args)) return {};
      }
      // No page-jumping viewer could be started: the desktop's handler opens the file, without
      // the page.
      return open_with_system_handler(pdf);
    case config::ExternalViewerMode::SystemDefault:
      break;
  }
  return open_with_system_handler(pdf);
}

ViewerResult reveal_in_folder(const fs::path& path) {
  if (auto dbus = platform::find_on_path("dbus-send", path_value())) {
    auto code = platform::run_process_to_end(
        *dbus,
        {"--session", "--print-reply", "--reply-timeout=5000",
         "--dest=org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
         "org.freedesktop.FileManager1.ShowItems", "array:string:" + file_uri(path), "string:"});
    if (code && *code == 0) return {};
  }
  return open_with_system_handler(path.has_parent_path() ? path.parent_path() : path);
}

}  // namespace vorn::update
