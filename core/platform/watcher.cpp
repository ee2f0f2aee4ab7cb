#include "core/platform/watcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
  };
  std::unordered_map<int, Watch> watches;  // guarded by `mutex`
  std::vector<fs::path> roots;             // guarded by `mutex`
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

  // Adds watches for `folder` and every folder below it on the same device. Folders that vanish
  // or cannot be read meanwhile are passed over; the watch limit, other failures of the kernel
  // and a stop request stop the walk. The lock is held by the caller.
  std::expected<void, FsWatchError> add_tree(const fs::path& folder, const fs::path& root,
                                             std::stop_token stop = {}) {
    struct stat top {};
    if (::lstat(folder.c_str(), &top) != 0 || !S_ISDIR(top.st_mode)) return {};
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
      if (stop.stop_requested()) return std::unexpected(FsWatchError{false, root, "stopped"});
      fs::path dir = std::move(stack.back());
      stack.pop_back();
      const int wd = ::inotify_add_watch(inotify_fd, dir.c_str(), kWatchMask);
      if (wd < 0) {
        const int err = errno;
        // A folder below that went or may not be read is passed over; the root itself, never:
        // a root left without its watch would look watched while nothing reports from it.
        const bool passing = err == ENOENT || err == EACCES || err == ENOTDIR || err == ELOOP;
        if (passing && dir != root) continue;
        return std::unexpected(FsWatchError{err == ENOSPC, root, errno_text(err)});
      }
      watches[wd] = Watch{dir, root};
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

  // Ends the watches of `folder` and everything below it. The lock is held by the caller.
  void drop_tree(const fs::path& folder) {
    for (auto it = watches.begin(); it != watches.end();) {
      if (is_within(it->second.path, folder)) {
        ::inotify_rm_watch(inotify_fd, it->first);
        it = watches.erase(it);
      } else {
        ++it;
      }
    }
  }

  bool is_root(const fs::path& path) const {
    for (const auto& r : roots) {
      if (r == path) return true;
    }
    return false;
  }

  // The root's folder went away: its watches end and it stops being a root of this watcher, so
  // that watching it again later starts afresh. The lock is held by the caller.
  void end_root(const fs::path& root, FsEventKind kind, std::vector<FsNotification>& out) {
    drop_tree(root);
    std::erase(roots, root);
    out.push_back(FsEvent{kind, {root}, false, true});
  }

  void handle_event(const inotify_event& ev, std::vector<FsNotification>& out) {
    if (ev.mask & IN_Q_OVERFLOW) {
      out.push_back(FsEvent{FsEventKind::Other, {}, true});
      return;
    }
    std::lock_guard lock(mutex);
    auto it = watches.find(ev.wd);
    if (it == watches.end()) return;
    const Watch watch = it->second;
    const bool own_root_watch = ev.len == 0 && watch.path == watch.root && is_root(watch.path);
    if (ev.mask & IN_IGNORED) {
      // The kernel ended the watch by itself (the file system went away under it).
      if (own_root_watch) {
        end_root(watch.root, FsEventKind::Remove, out);
      } else {
        watches.erase(it);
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
      if (is_dir) drop_tree(path);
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
  if (!S_ISDIR(st.st_mode)) {  // links are never followed, not even for a root
    return std::unexpected(FsWatchError{false, root, errno_text(ENOTDIR)});
  }
  auto added = state_->add_tree(root, root, stop);
  if (!added) {
    state_->drop_tree(root);
    return added;
  }
  state_->roots.push_back(root);
  return {};
}

std::size_t RecursiveWatcher::watch_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->watches.size();
}

}  // namespace vorn::platform
