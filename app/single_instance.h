#pragma once
// One GUI instance per user. The running instance holds an exclusive lock on "instance.lock" in
// the local data folder; a second launch writes its request ("show-window.request": the query, or
// nothing to only show the window) and ends, and the running instance claims the request, shows
// its window and runs the query.
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/config/app_folders.h"
#include "core/error.h"

namespace vorn::app {

inline constexpr std::string_view kInstanceLockFile = config::kInstanceLockFileName;
inline constexpr std::string_view kShowRequestFile = "show-window.request";

// The GUI's own switches and the quick-lookup query of a command line (the program path first).
struct GuiSwitches {
  bool wait_for_exit = false;
  bool minimized = false;
  std::optional<std::string> query;  // normalised; none when absent or empty
};

// "-q"/"--query" take the next argument, "--query=" the rest of the argument,
// "--query-clipboard" the clipboard's text (`read_clipboard`); the last one wins.
GuiSwitches read_gui_switches(std::span<const std::string> args,
                              const std::function<std::optional<std::string>()>& read_clipboard);

// White space collapsed to single blanks, at most 200 characters, trimmed; none when empty.
std::optional<std::string> normalize_query(std::string_view text);

// The second launch's hand-over: the request file, replaced atomically.
Result<void> write_show_request(const std::filesystem::path& folder, std::string_view query);

// Takes the waiting request, if any: renamed to a name of this claim alone, read, deleted. Two
// claimers never share a name, so one claimer never deletes what another has yet to read.
std::optional<std::string> claim_show_request(const std::filesystem::path& folder);

// Requests and claims an earlier run left behind.
void remove_leftover_requests(const std::filesystem::path& folder);

// Watches the folder for requests (polling every 250 ms when the folder cannot be watched) and
// reports each claimed one on the GUI thread.
class ShowRequestWatcher : public QObject {
  Q_OBJECT

 public:
  explicit ShowRequestWatcher(std::filesystem::path folder, QObject* parent = nullptr);
  // Claims once: a request written before the watch began.
  void claim_now();

 signals:
  void requested(const QString& query);

 private:
  std::filesystem::path folder_;
  QFileSystemWatcher watcher_;
  QTimer poll_;
};

}  // namespace vorn::app
