#include "core/indexer/walk.h"

#include <condition_variable>
#include <exception>
#include <thread>

#include "core/db/stats.h"
#include "core/indexer/roots.h"
#include "core/platform/dir_list.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(200);
// Open folders a walk keeps for opening the folders in them; past this the folders met are
// opened by their paths. Enough for the depth of any usual tree on every walk thread, and far
// from the descriptors the rest of the program needs.
constexpr int kHeldFolderLimit = 256;

void report_progress(WalkProgress& progress) {
  std::unique_lock lock(progress.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const auto now = progress.clock->now();
  if (now < progress.last_report || now - progress.last_report < kProgressInterval) return;
  progress.last_report = now;
  progress.sender.send(event::ScanProgress{progress.folders.load(), progress.pdfs.load()});
}

bool is_unchanged(const db::FileRow& row, const EntryKind& kind) {
  if (row.mtime_secs != kind.mtime_secs) return false;
  if (row.size_bytes < 0 || static_cast<std::uint64_t>(row.size_bytes) != kind.size_bytes) {
    return false;
  }
  return row.extract_version >= db::kExtractVersion || row.status == db::FileStatus::CloudOnly ||
         row.status == db::FileStatus::Encrypted || row.status == db::FileStatus::Error;
}

void append_result(WalkResult& into, WalkResult&& from) {
  into.seen.merge(from.seen);
  into.unreadable.insert(into.unreadable.end(), std::make_move_iterator(from.unreadable.begin()),
                         std::make_move_iterator(from.unreadable.end()));
  into.files.insert(into.files.end(), std::make_move_iterator(from.files.begin()),
                    std::make_move_iterator(from.files.end()));
}

// A folder waiting to be listed. Its path is kept as text: a path object holds each of its
// components apart, and a walk that made one per folder would pay for the depth of each.
struct PendingFolder {
  std::string path;
  // The folder above, still open, to open this one from by name; none for a root and for folders
  // met past the limit of held folders.
  std::shared_ptr<const platform::FolderHandle> parent;
  std::size_t name_at = 0;  // where the folder's own name starts in `path`
  bool priority = false;    // its path names downloads, the desktop or documents
};

struct WalkContext {
  const KnownFiles& known;
  const std::vector<platform::PathKey>& root_keys;
  const std::vector<platform::PathKey>& excluded;
  const std::atomic<bool>& cancel;
  WalkProgress& progress;
  std::atomic<int> held_folders{0};
};

// The open folder kept for the sub-folders of a listing, when the limit allows one more.
std::shared_ptr<const platform::FolderHandle> hold_folder(const platform::DirListing& listing,
                                                          WalkContext& context) {
  if (context.held_folders.fetch_add(1) >= kHeldFolderLimit) {
    context.held_folders.fetch_sub(1);
    return nullptr;
  }
  std::unique_ptr<platform::FolderHandle> handle = listing.keep_handle();
  if (!handle) {
    context.held_folders.fetch_sub(1);
    return nullptr;
  }
  std::atomic<int>* held = &context.held_folders;
  return std::shared_ptr<const platform::FolderHandle>(handle.release(),
                                                       [held](const platform::FolderHandle* h) {
                                                         delete h;
                                                         held->fetch_sub(1);
                                                       });
}

// Lists one folder: adds its PDFs to `result` and returns its sub-folders in listing order.
// `is_root`: the folder is a chosen root, listed even when it is a link to a folder.
std::vector<PendingFolder> list_folder_entries(const PendingFolder& folder, bool at_drive_root,
                                               WalkContext& context, WalkResult& result,
                                               bool is_root = false) {
  context.progress.folders.fetch_add(1);
  report_progress(context.progress);
  std::vector<PendingFolder> subs;
  auto listing = folder.parent
                     ? platform::DirListing::open_in(
                           *folder.parent, std::string_view(folder.path).substr(folder.name_at))
                     : platform::DirListing::open(std::filesystem::path(folder.path), is_root);
  if (!listing) {
    result.unreadable.push_back(platform::make_path_key(std::filesystem::path(folder.path)));
    return subs;
  }
  const std::int32_t priority = folder.priority ? 10 : 0;
  std::shared_ptr<const platform::FolderHandle> held;
  bool tried_to_hold = false;
  std::string full;
  while (auto item = listing->next()) {
    if (!*item) continue;
    if (context.cancel.load()) break;
    const platform::DirEntry& entry = **item;
    full = folder.path;
    if (!full.ends_with('/')) full += '/';
    const std::size_t name_at = full.size();
    full += entry.name;
    const EntryKind kind = classify_folder_entry(*listing, entry, full, at_drive_root);
    switch (kind.kind) {
      case EntryKind::Folder:
        if (!context.excluded.empty() && is_path_excluded(platform::path_key_of_text(full),
                                                          context.root_keys, context.excluded)) {
          break;
        }
        if (!std::exchange(tried_to_hold, true)) held = hold_folder(*listing, context);
        subs.push_back(PendingFolder{std::move(full), held, name_at,
                                     folder.priority || names_priority_folder(db::path_display_text(
                                                            std::filesystem::path(entry.name)))});
        full.clear();
        break;
      case EntryKind::Pdf: {
        platform::PathKey key = platform::make_path_key(std::filesystem::path(full));
        result.seen.insert(key.key);
        context.progress.pdfs.fetch_add(1);
        report_progress(context.progress);
        if (!context.known.empty()) {
          auto it = context.known.find(key.key);
          if (it != context.known.end() && is_unchanged(it->second, kind)) break;
        }
        result.files.push_back(
            ScannedFile{std::move(key), kind.mtime_secs, kind.size_bytes, priority});
        break;
      }
      case EntryKind::CloudOnly:
        result.seen.insert(
            platform::make_path_key(resolve_placeholder_name(std::filesystem::path(full))).key);
        context.progress.pdfs.fetch_add(1);
        report_progress(context.progress);
        break;
      case EntryKind::Skip:
        break;
    }
  }
  return subs;
}

PendingFolder pending_root(const std::filesystem::path& folder) {
  return PendingFolder{folder.native(), nullptr, 0,
                       names_priority_folder(db::path_display_text(folder))};
}

struct WalkShared {
  WalkContext& context;
  std::mutex stack_mutex;
  std::condition_variable stack_cv;
  std::vector<PendingFolder> stack;
  std::size_t busy = 0;
  std::mutex result_mutex;
  WalkResult result;
  bool failed = false;  // guarded by result_mutex
};

void run_folder_walk_thread(WalkShared& shared) {
  WalkResult own;
  bool failed = false;
  std::unique_lock lock(shared.stack_mutex);
  for (;;) {
    if (!shared.stack.empty()) {
      PendingFolder folder = std::move(shared.stack.back());
      shared.stack.pop_back();
      ++shared.busy;
      lock.unlock();
      std::vector<PendingFolder> subs;
      try {
        subs = list_folder_entries(folder, false, shared.context, own);
      } catch (...) {
        failed = true;
      }
      // The folder above is let go as soon as nothing waits to be opened from it.
      folder.parent.reset();
      lock.lock();
      --shared.busy;
      for (auto& s : subs) shared.stack.push_back(std::move(s));
      shared.stack_cv.notify_all();
      continue;
    }
    if (shared.busy == 0) break;
    shared.stack_cv.wait(lock);
  }
  lock.unlock();
  std::lock_guard result_lock(shared.result_mutex);
  append_result(shared.result, std::move(own));
  shared.failed = shared.failed || failed;
}

Result<WalkResult> walk_folder_tree(std::vector<PendingFolder> stack, WalkContext& context,
                                    WalkResult result) {
  if (stack.empty()) return result;
  WalkShared shared{context, {}, {}, std::move(stack), 0, {}, std::move(result), false};
  const unsigned count = walk_thread_count(platform::count_processors());
  bool start_failed = false;
  {
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads.emplace_back([&shared] { run_folder_walk_thread(shared); });
      } catch (const std::exception&) {
        // The threads already started still finish the walk; the result is refused below.
        start_failed = true;
        break;
      }
    }
  }
  if (start_failed || shared.failed) return make_error("a walk thread failed");
  return std::move(shared.result);
}

std::vector<platform::PathKey> keys_of(const std::vector<std::filesystem::path>& roots) {
  std::vector<platform::PathKey> keys;
  keys.reserve(roots.size());
  for (const auto& root : roots) keys.push_back(platform::make_path_key(root));
  return keys;
}

}  // namespace

unsigned walk_thread_count(unsigned processors) {
  if (processors == 0) return 4;
  return processors > 16 ? 16 : processors;
}

void send_final_progress(WalkProgress& progress) {
  {
    std::lock_guard lock(progress.mutex);
    progress.last_report = progress.clock->now();
  }
  progress.sender.send(event::ScanProgress{progress.folders.load(), progress.pdfs.load()});
}

Result<WalkResult> walk_folder_roots(const std::vector<std::filesystem::path>& roots,
                                     const KnownFiles& known,
                                     const std::vector<platform::PathKey>& excluded_keys,
                                     const std::atomic<bool>& cancel, WalkProgress& progress) {
  WalkResult result;
  const std::vector<platform::PathKey> root_keys = keys_of(roots);
  WalkContext context{known, root_keys, excluded_keys, cancel, progress};
  std::vector<PendingFolder> stack;
  for (const auto& root : roots) {
    if (cancel.load()) break;
    platform::PathKey key = platform::make_path_key(root);
    if (is_path_excluded(key.key, root_keys, excluded_keys)) continue;
    {
      auto listing = platform::DirListing::open(root, true);
      if (!listing) {
        result.unreadable.push_back(std::move(key));
        continue;
      }
      bool has_known = false;
      for (const auto& [k, row] : known) {
        if (platform::check_path_key_within(k, key.key)) {
          has_known = true;
          break;
        }
      }
      // An empty root that the index holds files under is taken for one that cannot be seen
      // (an unmounted disk leaves its empty mount folder behind), not for one whose files
      // were all deleted.
      if (has_known && !listing->next()) {
        result.unreadable.push_back(std::move(key));
        continue;
      }
    }
    auto subs = list_folder_entries(pending_root(root), is_drive_root(root), context, result, true);
    for (auto& s : subs) stack.push_back(std::move(s));
  }
  return walk_folder_tree(std::move(stack), context, std::move(result));
}

Result<WalkResult> walk_single_folder(const std::filesystem::path& folder, const KnownFiles& known,
                                      const std::vector<std::filesystem::path>& roots,
                                      const std::vector<platform::PathKey>& excluded_keys,
                                      const std::atomic<bool>& cancel, WalkProgress& progress) {
  WalkResult result;
  if (cancel.load()) return result;
  // Links are not followed here: a folder that is a link is never walked.
  auto facts = platform::read_entry_facts(folder);
  if (!facts || facts->type != platform::DirEntryType::Folder) return result;
  const std::vector<platform::PathKey> root_keys = keys_of(roots);
  WalkContext context{known, root_keys, excluded_keys, cancel, progress};
  auto subs = list_folder_entries(pending_root(folder), false, context, result);
  return walk_folder_tree(std::move(subs), context, std::move(result));
}

}  // namespace vorn::indexer
