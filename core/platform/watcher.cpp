#include "core/platform/watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vorn::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                     IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

bool is_within(const fs::path& candidate, const fs::path& folder) {
  auto c = candidate.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++c) {
    if (f->empty() && std::next(f) == folder.end()) return true;  // trailing separator
    if (c == candidate.end() || *c != *f) return false;
  }
  return true;
}

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace

struct RecursiveWatcher::State {
  int inotify_fd = -1;
  int stop_fd = -1;
  FsHandler handler;
  mutable std::mutex mutex;
  struct Watch {
    fs::path path;
    fs::path root;
    friend bool operator==(const Watch&, const Watch&) = default;
  };
  // The kernel gives one watch to a folder however often it is watched: a folder reached from
  // two roots (one of them through a link) is reported under both of its paths.
  std::unordered_map<int, std::vector<Watch>> watches;  // guarded by `mutex`
  std::vector<fs::path> roots;                          // guarded by `mutex`
  // A root that is a link to a folder is watched through the folder it leads to, and the folder
  // holding the link is watched for the link's own name: the link removed, replaced or made to
  // lead elsewhere ends the root as its folder going away does.
  struct LinkWatch {
    int wd = -1;       // the watch of the folder holding the link
    std::string name;  // the link's name in it
    fs::path root;
  };
  std::vector<LinkWatch> links;  // guarded by `mutex`
  std::thread thread;

  ~State() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] auto n = ::write(stop_fd, &one, sizeof one);
      thread.join();
    }
    if (inotify_fd >= 0) ::close(inotify_fd);
    if (stop_fd >= 0) ::close(stop_fd);
  }

  // Adds watches for `folder` and every folder below it on the same device. A root that is a
  // link is followed to its folder; no link below it is. Folders that vanish or cannot be read
  // meanwhile are passed over; the watch limit, other failures of the kernel and a stop request
  // stop the walk. The lock is held by the caller.
  std::expected<void, FsWatchError> add_tree(const fs::path& folder, const fs::path& root,
                                             std::stop_token stop = {}) {
    struct stat top {};
    const bool at_root = folder == root;
    if ((at_root ? ::stat(folder.c_str(), &top) : ::lstat(folder.c_str(), &top)) != 0 ||
        !S_ISDIR(top.st_mode)) {
      return {};
    }
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
      if (stop.stop_requested()) return std::unexpected(FsWatchError{false, root, "stopped"});
      fs::path dir = std::move(stack.back());
      stack.pop_back();
      const std::uint32_t mask = dir == root ? kWatchMask & ~IN_DONT_FOLLOW : kWatchMask;
      const int wd = ::inotify_add_watch(inotify_fd, dir.c_str(), mask);
      if (wd < 0) {
        const int err = errno;
        // A folder below that went or may not be read is passed over; the root itself, never:
        // a root left without its watch would look watched while nothing reports from it.
        const bool passing = err == ENOENT || err == EACCES || err == ENOTDIR || err == ELOOP;
        if (passing && dir != root) continue;
        return std::unexpected(FsWatchError{err == ENOSPC, root, errno_text(err)});
      }
      std::vector<Watch>& list = watches[wd];
      // A folder met again in the same tree (mounted into itself) is walked once.
      if (std::any_of(list.begin(), list.end(), [&](const Watch& w) { return w.root == root; })) {
        continue;
      }
      list.push_back(Watch{dir, root});
      DIR* d = ::opendir(dir.c_str());
      if (d == nullptr) continue;
      while (const dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
        fs::path child = dir / name;
        struct stat st {};
        if (::lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        if (st.st_dev != top.st_dev) continue;  // a mount point: another file system
        stack.push_back(std::move(child));
      }
      ::closedir(d);
    }
    return {};
  }

  // Ends the kernel's watch of `wd` once nothing here uses it any more. The lock is held by the
  // caller.
  void release(int wd) {
    const auto it = watches.find(wd);
    if (it != watches.end() && !it->second.empty()) return;
    if (std::any_of(links.begin(), links.end(), [&](const LinkWatch& l) { return l.wd == wd; })) {
      return;
    }
    if (it != watches.end()) watches.erase(it);
    ::inotify_rm_watch(inotify_fd, wd);
  }

  // Ends the watches of `folder` and everything below it, as reached from `root`. The lock is
  // held by the caller.
  void drop_tree(const fs::path& folder, const fs::path& root) {
    std::vector<int> emptied;
    for (auto& [wd, list] : watches) {
      const auto before = list.size();
      std::erase_if(list,
                    [&](const Watch& w) { return w.root == root && is_within(w.path, folder); });
      if (list.size() != before && list.empty()) emptied.push_back(wd);
    }
    for (int wd : emptied) release(wd);
  }

  // Watches the folder holding `root`, a link, for the link's name, and so on along the chain
  // when the link leads to another link: any of them made to lead elsewhere moves the root. The
  // lock is held by the caller.
  std::expected<void, FsWatchError> add_link_watch(const fs::path& root) {
    fs::path link = root;
    // The system follows at most this many links in one path.
    constexpr int kMaxLinks = 40;
    for (int followed = 0; followed < kMaxLinks; ++followed) {
      if (link.filename().empty()) link = link.parent_path();  // a trailing separator
      fs::path holder = link.parent_path();
      if (holder.empty()) holder = ".";
      const int wd = ::inotify_add_watch(inotify_fd, holder.c_str(), kWatchMask & ~IN_DONT_FOLLOW);
      if (wd < 0) {
        const int err = errno;
        return std::unexpected(FsWatchError{err == ENOSPC, root, errno_text(err)});
      }
      links.push_back(LinkWatch{wd, link.filename().string(), root});
      std::error_code ec;
      const fs::path target = fs::read_symlink(link, ec);
      if (ec) break;
      const fs::path next = target.is_absolute() ? target : holder / target;
      struct stat st {};
      if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
      link = next;
    }
    return {};
  }

  // Ends the link watches of `root`. The lock is held by the caller.
  void drop_link_watches(const fs::path& root) {
    std::vector<int> freed;
    std::erase_if(links, [&](const LinkWatch& l) {
      if (l.root != root) return false;
      freed.push_back(l.wd);
      return true;
    });
    for (int wd : freed) release(wd);
  }

  // The roots whose link an event of the link's folder changes or removes: every link in the
  // folder when the folder itself went.
  std::vector<fs::path> roots_of_changed_links(const inotify_event& ev) const {
    std::vector<fs::path> out;
    const bool folder_gone = (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
    const bool name_changed =
        ev.len > 0 && (ev.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) != 0;
    if (!folder_gone && !name_changed) return out;
    for (const LinkWatch& l : links) {
      if (l.wd != ev.wd) continue;
      if (folder_gone || l.name == std::string_view(ev.name)) out.push_back(l.root);
    }
    return out;
  }

  bool is_root(const fs::path& path) const {
    for (const auto& r : roots) {
      if (r == path) return true;
    }
    return false;
  }

  // The root's folder went away, or its link changed: its watches end and it stops being a root
  // of this watcher, so that watching it again later starts afresh. The lock is held by the
  // caller.
  void end_root(const fs::path& root, FsEventKind kind, std::vector<FsNotification>& out) {
    drop_link_watches(root);
    drop_tree(root, root);
    std::erase(roots, root);
    out.push_back(FsEvent{kind, {root}, false, true});
  }

  void handle_event(const inotify_event& ev, std::vector<FsNotification>& out) {
    if (ev.mask & IN_Q_OVERFLOW) {
      out.push_back(FsEvent{FsEventKind::Other, {}, true});
      return;
    }
    std::lock_guard lock(mutex);
    for (const fs::path& root : roots_of_changed_links(ev)) {
      end_root(root,
               ev.mask & (IN_CREATE | IN_MOVED_TO) ? FsEventKind::Create : FsEventKind::Remove,
               out);
    }
    auto it = watches.find(ev.wd);
    if (it == watches.end()) return;
    // A copy: handling one path may add or drop watches.
    const std::vector<Watch> list = it->second;
    for (const Watch& watch : list) handle_event_at(ev, watch, out);
  }

  // One event of a folder, as reached by `watch`. The lock is held by the caller.
  void handle_event_at(const inotify_event& ev, const Watch& watch,
                       std::vector<FsNotification>& out) {
    const bool own_root_watch = ev.len == 0 && watch.path == watch.root && is_root(watch.path);
    if (ev.mask & IN_IGNORED) {
      // The kernel ended the watch by itself (the file system went away under it).
      if (own_root_watch) {
        end_root(watch.root, FsEventKind::Remove, out);
      } else if (auto it = watches.find(ev.wd); it != watches.end()) {
        std::erase(it->second, watch);
        if (it->second.empty()) watches.erase(it);
      }
      return;
    }
    const fs::path path = ev.len > 0 ? watch.path / ev.name : watch.path;
    const bool is_dir = (ev.mask & IN_ISDIR) != 0;
    const auto emit = [&](FsEventKind kind) { out.push_back(FsEvent{kind, {path}, false}); };

    if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      // A folder below a root is reported by its parent; only a root reports itself. A root
      // moved away keeps its watches on the folder wherever it went, under paths that no longer
      // hold; a folder made at the root's path later has none.
      if (own_root_watch) {
        end_root(watch.root, ev.mask & IN_MOVE_SELF ? FsEventKind::RenameFrom : FsEventKind::Remove,
                 out);
      }
      return;
    }
    if (ev.mask & IN_CREATE) {
      if (is_dir) {
        if (auto added = add_tree(path, watch.root); !added) out.push_back(added.error());
      }
      emit(FsEventKind::Create);
    } else if (ev.mask & IN_MOVED_TO) {
      if (is_dir) {
        if (auto added = add_tree(path, watch.root); !added) out.push_back(added.error());
      }
      emit(FsEventKind::RenameTo);
    } else if (ev.mask & IN_MOVED_FROM) {
      // The watches would follow the folder wherever it went, under paths that no longer hold.
      if (is_dir) drop_tree(path, watch.root);
      emit(FsEventKind::RenameFrom);
    } else if (ev.mask & IN_DELETE) {
      emit(FsEventKind::Remove);
    } else if (ev.mask & (IN_MODIFY | IN_CLOSE_WRITE)) {
      emit(FsEventKind::ModifyContent);
    } else if (ev.mask & IN_ATTRIB) {
      emit(FsEventKind::ModifyMetadata);
    }
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      const ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        handler({FsWatchError{false, {}, errno_text(errno)}});
        return;
      }
      std::vector<FsNotification> out;
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + off);
        handle_event(*ev, out);
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
      if (!out.empty()) handler(std::move(out));
    }
  }
};

std::expected<std::unique_ptr<RecursiveWatcher>, std::string> RecursiveWatcher::create(
    FsHandler handler) {
  auto state = std::make_unique<State>();
  state->handler = std::move(handler);
  state->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state->inotify_fd < 0) return std::unexpected(errno_text(errno));
  state->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (state->stop_fd < 0) return std::unexpected(errno_text(errno));
  State* raw = state.get();
  state->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<RecursiveWatcher>(new RecursiveWatcher(std::move(state)));
}

RecursiveWatcher::RecursiveWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

RecursiveWatcher::~RecursiveWatcher() = default;

std::expected<void, FsWatchError> RecursiveWatcher::watch_recursively(const fs::path& root,
                                                                      std::stop_token stop) {
  std::lock_guard lock(state_->mutex);
  struct stat st {};
  if (::lstat(root.c_str(), &st) != 0) {
    return std::unexpected(FsWatchError{false, root, errno_text(errno)});
  }
  const bool link = S_ISLNK(st.st_mode);
  if (link && ::stat(root.c_str(), &st) != 0) {
    return std::unexpected(FsWatchError{false, root, errno_text(errno)});
  }
  if (!S_ISDIR(st.st_mode)) return std::unexpected(FsWatchError{false, root, errno_text(ENOTDIR)});
  auto added = link ? state_->add_link_watch(root) : std::expected<void, FsWatchError>{};
  if (added) added = state_->add_tree(root, root, stop);
  if (!added) {
    state_->drop_link_watches(root);
    state_->drop_tree(root, root);
    return added;
  }
  state_->roots.push_back(root);
  return {};
}

std::size_t RecursiveWatcher::watch_count() const {
  std::lock_guard lock(state_->mutex);
  std::size_t n = 0;
  for (const auto& [wd, list] : state_->watches) n += list.size();
  return n;
}

}  // namespace vorn::platform
