#include "core/indexer/watch.h"

#include <chrono>
#include <string>

#include "core/indexer/roots.h"
#include "core/indexer/run_loop.h"
#include "core/log/log.h"
#include "core/platform/dir_list.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {

namespace fs = std::filesystem;

namespace {

bool ends_with_ascii_nocase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// True when `prefix` is `path`'s first components, compared component by component.
std::optional<fs::path> strip_component_prefix(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q) {
    if (q->empty() && std::next(q) == prefix.end()) break;  // trailing separator
    if (p == path.end() || *p != *q) return std::nullopt;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

}  // namespace

WatchEventQueue::WatchEventQueue(std::size_t capacity, std::function<void()> on_send)
    : capacity_(capacity == 0 ? 1 : capacity), on_send_(std::move(on_send)) {}

void WatchEventQueue::send(WatchEvent event) {
  std::vector<WatchEvent> events;
  events.push_back(std::move(event));
  send_all(std::move(events));
}

void WatchEventQueue::send_all(std::vector<WatchEvent> events) {
  if (events.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    for (auto& event : events) add(std::move(event));
  }
  if (on_send_) on_send_();
}

void WatchEventQueue::add(WatchEvent event) {
  switch (event.kind) {
    case WatchEvent::Kind::Rescan:
      rescan_ = true;
      break;
    case WatchEvent::Kind::RootUnwatched:
      rescan_ = true;
      if (std::find(unwatched_.begin(), unwatched_.end(), event.path) == unwatched_.end()) {
        unwatched_.push_back(event.path);
      }
      break;
    case WatchEvent::Kind::RootGone:
      if (std::find(gone_roots_.begin(), gone_roots_.end(), event.path) == gone_roots_.end()) {
        gone_roots_.push_back(event.path);
      }
      break;
    case WatchEvent::Kind::Changed: {
      auto it = index_.find(event.path.native());
      if (it != index_.end()) {
        changed_[it->second].gone = event.gone;
      } else if (changed_.size() >= capacity_) {
        // Too many distinct paths to keep: a full scan sees every one of them anyway.
        changed_.clear();
        index_.clear();
        rescan_ = true;
      } else {
        index_.emplace(event.path.native(), changed_.size());
        changed_.push_back(std::move(event));
      }
      break;
    }
  }
}

std::vector<WatchEvent> WatchEventQueue::take_all() {
  std::lock_guard lock(mutex_);
  std::vector<WatchEvent> out = std::move(changed_);
  changed_.clear();
  index_.clear();
  for (auto& root : unwatched_) {
    out.push_back(WatchEvent{WatchEvent::Kind::RootUnwatched, std::move(root), false});
  }
  unwatched_.clear();
  for (auto& root : gone_roots_) {
    out.push_back(WatchEvent{WatchEvent::Kind::RootGone, std::move(root), false});
  }
  gone_roots_.clear();
  if (rescan_) out.push_back(WatchEvent{WatchEvent::Kind::Rescan, {}, false});
  rescan_ = false;
  return out;
}

void WatchEventQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.clear();
  index_.clear();
  unwatched_.clear();
  gone_roots_.clear();
  rescan_ = false;
}

FolderWatcher start_folder_watcher(const std::vector<fs::path>& roots,
                                   std::shared_ptr<WatchEventQueue> sender, std::stop_token stop) {
  auto logger = log::get("vornpdf::indexer");
  FolderWatcher result;
  auto watcher =
      platform::RecursiveWatcher::create([sender](std::vector<platform::FsNotification> notes) {
        forward_watcher_events(*sender, notes);
      });
  if (!watcher) {
    logger->warn("filesystem watcher unavailable: {}", watcher.error());
    result.unwatched = roots;
    return result;
  }
  for (const auto& root : roots) {
    if (stop.stop_requested()) {
      result.unwatched.push_back(root);
      continue;
    }
    if (is_drive_root(root)) {
      logger->warn("skipping recursive filesystem watcher for drive root {}",
                   db::path_display_text(root));
      result.unwatched.push_back(root);
      continue;
    }
    // A root that is a link is watched through the folder it leads to, as the walk lists it;
    // the watcher tells when the link is removed, replaced or made to lead elsewhere.
    auto target = platform::read_target_facts(root);
    if (!target || target->type != platform::DirEntryType::Folder) {
      result.unwatched.push_back(root);
      continue;
    }
    if (auto watched = (*watcher)->watch_recursively(root, stop); !watched) {
      if (stop.stop_requested()) {
        // The result is no longer wanted: nothing to say.
      } else if (watched.error().watch_limit) {
        logger->warn("{}", watch_limit_warning(root));
      } else {
        logger->warn("filesystem watcher could not watch {}: {}", db::path_display_text(root),
                     watched.error().message);
      }
      result.unwatched.push_back(root);
    }
  }
  result.watcher = std::move(*watcher);
  return result;
}

std::string watch_limit_warning(const fs::path& root) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(kPeriodicRescan).count();
  return "filesystem watcher could not watch " + db::path_display_text(root) +
         ": the system's limit of watched folders (fs.inotify.max_user_watches) is reached; the "
         "folder is rescanned every " +
         std::to_string(minutes) + " minutes instead";
}

namespace {

// The watch events of one notification, appended to `out`.
void append_watch_events(const platform::FsNotification& note, std::vector<WatchEvent>& out) {
  if (const auto* error = std::get_if<platform::FsWatchError>(&note)) {
    if (error->watch_limit) {
      // Folders below this root went unwatched: a scan now, and periodic ones from then on.
      if (error->root.empty()) {
        out.push_back(WatchEvent{WatchEvent::Kind::Rescan, {}, false});
      } else {
        out.push_back(WatchEvent{WatchEvent::Kind::RootUnwatched, error->root, false});
      }
      return;
    }
    log::get("vornpdf::indexer")->debug("filesystem watcher error: {}", error->message);
    return;
  }
  const auto& event = std::get<platform::FsEvent>(note);
  if (event.rescan) {
    out.push_back(WatchEvent{WatchEvent::Kind::Rescan, {}, false});
    return;
  }
  bool gone = false;
  switch (event.kind) {
    case platform::FsEventKind::Create:
    case platform::FsEventKind::ModifyContent:
    case platform::FsEventKind::ModifyMetadata:
    case platform::FsEventKind::RenameTo:
      gone = false;
      break;
    case platform::FsEventKind::Remove:
    case platform::FsEventKind::RenameFrom:
      gone = true;
      break;
    case platform::FsEventKind::Access:
    case platform::FsEventKind::Other:
      return;
  }
  for (const auto& path : event.paths) {
    out.push_back(WatchEvent{WatchEvent::Kind::Changed, path, gone});
    if (event.root_gone) out.push_back(WatchEvent{WatchEvent::Kind::RootGone, path, false});
  }
}

}  // namespace

void forward_watcher_events(WatchEventQueue& sender,
                            const std::vector<platform::FsNotification>& notes) {
  std::vector<WatchEvent> events;
  for (const auto& note : notes) append_watch_events(note, events);
  sender.send_all(std::move(events));
}

bool has_pdf_extension(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty()) return false;
  return ends_with_ascii_nocase(db::path_display_text(name), ".pdf");
}

std::optional<fs::path> watch_event_pdf_path(const fs::path& path) {
  fs::path resolved = resolve_placeholder_name(path);
  if (!has_pdf_extension(resolved)) return std::nullopt;
  return resolved;
}

bool is_relevant_watch_path(const fs::path& path, bool gone, const std::vector<fs::path>& roots,
                            const std::vector<platform::PathKey>& excluded_keys, bool when_present,
                            bool when_gone) {
  if (!is_path_under_roots(path, roots, excluded_keys)) return false;
  if (has_pdf_extension(resolve_placeholder_name(path))) return true;
  return gone ? when_gone : when_present;
}

std::optional<fs::path> rebase_path_to_root(
    const fs::path& path, const std::vector<fs::path>& roots,
    const std::vector<std::optional<fs::path>>& alternatives) {
  const std::size_t n = std::min(roots.size(), alternatives.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!alternatives[i]) continue;
    if (auto rest = strip_component_prefix(path, *alternatives[i])) {
      return rest->empty() ? roots[i] : roots[i] / *rest;
    }
  }
  return std::nullopt;
}

bool path_is_gone(const fs::path& path, bool gone) {
  if (gone) return true;
  auto facts = platform::read_entry_facts(path);
  return !facts && facts.error().not_found;
}

bool is_missing_outside_excluded(const platform::PathKey& key,
                                 const std::vector<platform::PathKey>& excluded_keys) {
  for (const auto& ex : excluded_keys) {
    if (platform::check_path_key_within(key.key, ex.key)) return false;
  }
  return path_is_gone(key.path, false);
}

bool folder_has_entries(const fs::path& path) {
  auto listing = platform::DirListing::open(path);
  if (!listing) return false;
  return listing->next().has_value();
}

SettledWatchEvents take_settled_watch_events(PendingWatchEvents& pending,
                                             SteadyClock::time_point now) {
  SettledWatchEvents settled;
  for (auto it = pending.begin(); it != pending.end();) {
    const auto& entry = it->second;
    if (entry.last_event <= now && now - entry.last_event >= kWatchSettleTime) {
      settled.emplace(it->first, SettledWatchEvent{entry.path, entry.gone});
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
  return settled;
}

std::optional<SteadyClock::duration> next_wakeup_delay(
    SteadyClock::time_point now, const PendingWatchEvents& pending,
    std::optional<SteadyClock::time_point> idle_since, bool busy, bool periodic_rescan,
    SteadyClock::time_point last_scan) {
  std::optional<SteadyClock::duration> delay;
  if (!pending.empty()) {
    for (const auto& [key, entry] : pending) {
      const auto d = time_left(kWatchSettleTime, now, entry.last_event);
      if (!delay || d < *delay) delay = d;
    }
    // The idle step waits for the pending events; only the periodic rescan may come first.
    idle_since.reset();
  }
  auto rest = idle_or_rescan_delay(now, idle_since, busy, periodic_rescan, last_scan);
  if (rest && (!delay || *rest < *delay)) delay = rest;
  return delay;
}

}  // namespace vorn::indexer
