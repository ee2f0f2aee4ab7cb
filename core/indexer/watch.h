#pragma once
// Between full scans the index follows the folders through a file-system watcher: a recursive
// watch on each scan root whose notifications become watch events, and the small path tests
// the run loop applies to them (settling, relevance, PDF names, whether a path is gone, and
// when the loop must wake next).
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/db/paths.h"
#include "core/indexer/handle.h"
#include "core/platform/path_key.h"
#include "core/platform/watcher.h"

namespace vorn::indexer {

// Fixed times of the watcher side.
inline constexpr auto kWatchSettleTime = std::chrono::milliseconds(750);

struct WatchEvent {
  enum class Kind {
    Changed,        // something happened at `path`; `gone` when it was removed or renamed away
    Rescan,         // notifications may have been lost: a full scan is needed
    RootUnwatched,  // the watch limit was reached inside `path` (a root): rescan it periodically
    RootGone,       // the folder of `path` (a root) went away: watch it again once it is back
  };
  Kind kind = Kind::Changed;
  std::filesystem::path path;
  bool gone = false;
};

// The channel from the watcher's thread to the run loop. Events for one path collapse into the
// latest one, and the number of distinct paths held is bounded: past the bound the held paths
// are dropped for one rescan item, which covers them all. Sending never blocks.
class WatchEventQueue {
 public:
  explicit WatchEventQueue(std::size_t capacity = 4096, std::function<void()> on_send = {});
  void send(WatchEvent event);
  // Events sent together are taken together: the receiver is woken once, after all of them.
  void send_all(std::vector<WatchEvent> events);
  // Everything waiting, changed paths in arrival order of their first event.
  std::vector<WatchEvent> take_all();
  // The receiver is gone: later sends are dropped.
  void close();

 private:
  void add(WatchEvent event);  // the lock is held by the caller

  std::mutex mutex_;
  std::size_t capacity_;
  std::function<void()> on_send_;
  std::vector<WatchEvent> changed_;
  std::unordered_map<std::string, std::size_t> index_;  // path bytes to position in `changed_`
  std::vector<std::filesystem::path> unwatched_;
  std::vector<std::filesystem::path> gone_roots_;
  bool rescan_ = false;
  bool closed_ = false;
};

struct FolderWatcher {
  std::unique_ptr<platform::RecursiveWatcher> watcher;  // none when no watcher could be made
  std::vector<std::filesystem::path> unwatched;         // roots as written, in root order
};

// Adding the watches of a large tree takes a while. Once `stop` is requested (the result is no
// longer wanted), the roots not yet watched are left unwatched without a warning.
FolderWatcher start_folder_watcher(const std::vector<std::filesystem::path>& roots,
                                   std::shared_ptr<WatchEventQueue> sender,
                                   std::stop_token stop = {});
// The warning for a root left unwatched at the system's limit of watched folders, in plain
// words: what the limit is called and how the folder is kept up to date instead.
std::string watch_limit_warning(const std::filesystem::path& root);

// The watcher's handler: turns the notifications of one read into watch events, sent together
// so that the two sides of a rename settle together.
void forward_watcher_events(WatchEventQueue& sender,
                            const std::vector<platform::FsNotification>& notes);

bool has_pdf_extension(const std::filesystem::path& path);
// The PDF a changed path stands for (a cloud placeholder resolved), when it names one.
std::optional<std::filesystem::path> watch_event_pdf_path(const std::filesystem::path& path);
// Whether a changed path matters; for paths that are not PDFs the caller's answers decide.
bool is_relevant_watch_path(const std::filesystem::path& path, bool gone,
                            const std::vector<std::filesystem::path>& roots,
                            const std::vector<platform::PathKey>& excluded_keys, bool when_present,
                            bool when_gone);
// A path reported under another spelling of a root (its canonical path) moved onto the root.
std::optional<std::filesystem::path> rebase_path_to_root(
    const std::filesystem::path& path, const std::vector<std::filesystem::path>& roots,
    const std::vector<std::optional<std::filesystem::path>>& alternatives);
// Gone when the event says so or the path's own metadata is not found; other read failures
// never count as gone.
bool path_is_gone(const std::filesystem::path& path, bool gone);
bool is_missing_outside_excluded(const platform::PathKey& key,
                                 const std::vector<platform::PathKey>& excluded_keys);
bool folder_has_entries(const std::filesystem::path& path);

struct PendingWatchEvent {
  platform::PathKey path;
  bool gone = false;
  SteadyClock::time_point last_event;
};
using PendingWatchEvents = std::map<std::string, PendingWatchEvent>;  // by path key

struct SettledWatchEvent {
  platform::PathKey path;
  bool gone = false;
};
using SettledWatchEvents = std::map<std::string, SettledWatchEvent>;  // by path key

// Removes and returns the entries whose latest event is at least 750 ms old.
SettledWatchEvents take_settled_watch_events(PendingWatchEvents& pending,
                                             SteadyClock::time_point now);

// How long the loop may sleep: until the first pending event settles, the idle step is due or
// the periodic rescan is due; nothing when none of them is.
std::optional<SteadyClock::duration> next_wakeup_delay(
    SteadyClock::time_point now, const PendingWatchEvents& pending,
    std::optional<SteadyClock::time_point> idle_since, bool busy, bool periodic_rescan,
    SteadyClock::time_point last_scan);

}  // namespace vorn::indexer
