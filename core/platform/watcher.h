#pragma once
// A recursive folder watcher on inotify. inotify watches single folders, so every folder below a
// watched root gets a watch of its own, added as folders appear and dropped as they go. The
// handler runs on the watcher's own thread and must not block. It is handed what one read of the
// kernel's queue brought, in order, so that the two sides of a rename come to it together.
//
// Lost notifications are never silent: a kernel queue overflow arrives as an event with the
// `rescan` flag, a watch that cannot be added for a folder that appeared later (the user's
// watch limit) arrives as a `FsWatchError` naming the root it belongs to, and a root whose
// folder went away arrives as an event with the `root_gone` flag.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace vorn::platform {

enum class FsEventKind {
  Create,
  Remove,
  ModifyContent,
  ModifyMetadata,
  RenameFrom,  // the old-name side of a rename
  RenameTo,    // the new-name side of a rename
  Access,
  Other,
};

struct FsEvent {
  FsEventKind kind = FsEventKind::Other;
  std::vector<std::filesystem::path> paths;
  bool rescan = false;  // notifications were lost; nothing else in the event counts
  // The event names a root whose folder was removed, moved away or unmounted, or whose link was
  // removed, replaced or made to lead elsewhere: its watches have ended, and what is at its path
  // later is not watched until it is watched again.
  bool root_gone = false;
};

struct FsWatchError {
  bool watch_limit = false;    // the limit on the number of watches was reached
  std::filesystem::path root;  // the root whose tree is no longer fully watched, when known
  std::string message;
};

using FsNotification = std::variant<FsEvent, FsWatchError>;
using FsHandler = std::function<void(std::vector<FsNotification>)>;

class RecursiveWatcher {
 public:
  // Starts the reading thread; the handler is called on it.
  static std::expected<std::unique_ptr<RecursiveWatcher>, std::string> create(FsHandler handler);
  ~RecursiveWatcher();  // stops the thread and ends every watch
  RecursiveWatcher(const RecursiveWatcher&) = delete;
  RecursiveWatcher& operator=(const RecursiveWatcher&) = delete;

  // Watches a folder and every folder below it (links below it are never followed). A root that
  // is a link to a folder is watched through that folder, under the root's own path; when the
  // link, or a link it leads to on the way to the folder, is removed, replaced or made to lead
  // elsewhere, the root ends as if its folder went away. On failure no watch of this root stays;
  // `watch_limit` tells the watch limit apart from other failures; a root that may not be read
  // cannot be watched. A stop request ends a long walk after the folder at hand, as a failure.
  std::expected<void, FsWatchError> watch_recursively(const std::filesystem::path& root,
                                                      std::stop_token stop = {});

  // The number of folders watched now.
  std::size_t watch_count() const;

  struct State;

 private:
  explicit RecursiveWatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vorn::platform
