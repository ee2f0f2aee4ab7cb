#include "app/single_instance.h"

#include <atomic>
#include <system_error>

#include "core/log/log.h"
#include "core/platform/files.h"

namespace vorn::app {

namespace fs = std::filesystem;

namespace {

constexpr qsizetype kQueryLimit = 200;  // characters (code points)

std::atomic<std::uint64_t> claim_counter{0};

}  // namespace

std::optional<std::string> normalize_query(std::string_view text) {
  const QString simplified = QString::fromUtf8(text.data(), qsizetype(text.size())).simplified();
  // Cut at 200 code points, never inside a surrogate pair.
  QString cut;
  qsizetype points = 0;
  for (qsizetype i = 0; i < simplified.size() && points < kQueryLimit; ++i, ++points) {
    cut += simplified[i];
    if (simplified[i].isHighSurrogate() && i + 1 < simplified.size()) cut += simplified[++i];
  }
  const QString trimmed = cut.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed.toStdString();
}

GuiSwitches read_gui_switches(std::span<const std::string> args,
                              const std::function<std::optional<std::string>()>& read_clipboard) {
  GuiSwitches switches;
  std::optional<std::string> query;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--wait-for-exit") switches.wait_for_exit = true;
    if (arg == "--minimized") switches.minimized = true;
    if (i == 0) continue;  // the program path is a switch at most, never part of the query
    if (arg == "-q" || arg == "--query") {
      query = i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
      ++i;
    } else if (arg.starts_with("--query=")) {
      query = arg.substr(8);
    } else if (arg == "--query-clipboard") {
      query = read_clipboard ? read_clipboard() : std::nullopt;
    }
  }
  if (query) switches.query = normalize_query(*query);
  return switches;
}

Result<void> write_show_request(const fs::path& folder, std::string_view query) {
  return platform::write_file_atomically(folder / kShowRequestFile, query);
}

std::optional<std::string> claim_show_request(const fs::path& folder) {
  const fs::path request = folder / kShowRequestFile;
  const fs::path taken = folder / ("show-window." + std::to_string(++claim_counter) + ".taken");
  std::error_code ec;
  fs::rename(request, taken, ec);
  if (ec) return std::nullopt;  // no request, or another claimer took it
  auto text = platform::read_whole_file(taken);
  fs::remove(taken, ec);
  if (!text) return std::nullopt;
  return *text;
}

void remove_leftover_requests(const fs::path& folder) {
  std::error_code ec;
  fs::remove(folder / kShowRequestFile, ec);
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("show-window") && name.ends_with(".taken")) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

ShowRequestWatcher::ShowRequestWatcher(fs::path folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { claim_now(); });
  if (!watcher_.addPath(QString::fromStdString(folder_.string()))) {
    log::get("vornpdf::controller")
        ->warn("show-request watcher unavailable, falling back to poll: cannot watch {}",
               folder_.string());
    connect(&poll_, &QTimer::timeout, this, [this] { claim_now(); });
    poll_.start(250);
  }
}

void ShowRequestWatcher::claim_now() {
  if (auto text = claim_show_request(folder_)) emit requested(QString::fromStdString(*text));
}

}  // namespace vorn::app
