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

struct WalkShared {
  const KnownFiles& known;
  const std::vector<platform::PathKey>& root_keys;
  const std::vector<platform::PathKey>& excluded;
  const std::atomic<bool>& cancel;
  WalkProgress& progress;
  std::mutex stack_mutex;
  std::condition_variable stack_cv;
  std::vector<std::filesystem::path> stack;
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
      std::filesystem::path folder = std::move(shared.stack.back());
      shared.stack.pop_back();
      ++shared.busy;
      lock.unlock();
      std::vector<std::filesystem::path> subs;
      try {
        subs = list_folder_entries(folder, false, shared.known, shared.root_keys, shared.excluded,
                                   own, shared.cancel, shared.progress);
      } catch (...) {
        failed = true;
      }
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

Result<WalkResult> walk_folder_tree(std::vector<std::filesystem::path> stack,
                                    const KnownFiles& known,
                                    const std::vector<platform::PathKey>& root_keys,
                                    const std::vector<platform::PathKey>& excluded_keys,
                                    const std::atomic<bool>& cancel, WalkProgress& progress,
                                    WalkResult result) {
  if (stack.empty()) return result;
  WalkShared shared{known, root_keys, excluded_keys,     cancel, progress, {}, {}, std::move(stack),
                    0,     {},        std::move(result), false};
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

std::vector<std::filesystem::path> list_folder_entries(
    const std::filesystem::path& folder, bool at_drive_root, const KnownFiles& known,
    const std::vector<platform::PathKey>& root_keys,
    const std::vector<platform::PathKey>& excluded_keys, WalkResult& result,
    const std::atomic<bool>& cancel, WalkProgress& progress, bool is_root) {
  progress.folders.fetch_add(1);
  report_progress(progress);
  std::vector<std::filesystem::path> subs;
  auto listing = platform::DirListing::open(folder, is_root);
  if (!listing) {
    result.unreadable.push_back(platform::make_path_key(folder));
    return subs;
  }
  const std::int32_t priority = default_folder_priority(folder);
  while (auto item = listing->next()) {
    if (!*item) continue;
    if (cancel.load()) break;
    const platform::DirEntry& entry = **item;
    std::filesystem::path full = folder / entry.name;
    const EntryKind kind = classify_folder_entry(*listing, entry, full, at_drive_root);
    switch (kind.kind) {
      case EntryKind::Folder:
        if (!excluded_keys.empty() &&
            is_path_excluded(platform::make_path_key(full).key, root_keys, excluded_keys)) {
          break;
        }
        subs.push_back(std::move(full));
        break;
      case EntryKind::Pdf: {
        platform::PathKey key = platform::make_path_key(full);
        result.seen.insert(key.key);
        progress.pdfs.fetch_add(1);
        report_progress(progress);
        if (!known.empty()) {
          auto it = known.find(key.key);
          if (it != known.end() && is_unchanged(it->second, kind)) break;
        }
        result.files.push_back(
            ScannedFile{std::move(key), kind.mtime_secs, kind.size_bytes, priority});
        break;
      }
      case EntryKind::CloudOnly:
        result.seen.insert(platform::make_path_key(resolve_placeholder_name(full)).key);
        progress.pdfs.fetch_add(1);
        report_progress(progress);
        break;
      case EntryKind::Skip:
        break;
    }
  }
  return subs;
}

Result<WalkResult> walk_folder_roots(const std::vector<std::filesystem::path>& roots,
                                     const KnownFiles& known,
                                     const std::vector<platform::PathKey>& excluded_keys,
                                     const std::atomic<bool>& cancel, WalkProgress& progress) {
  WalkResult result;
  std::vector<platform::PathKey> root_keys;
  root_keys.reserve(roots.size());
  for (const auto& root : roots) root_keys.push_back(platform::make_path_key(root));
  std::vector<std::filesystem::path> stack;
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
    auto subs = list_folder_entries(root, is_drive_root(root), known, root_keys, excluded_keys,
                                    result, cancel, progress, true);
    for (auto& s : subs) stack.push_back(std::move(s));
  }
  return walk_folder_tree(std::move(stack), known, root_keys, excluded_keys, cancel, progress,
                          std::move(result));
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
  std::vector<platform::PathKey> root_keys;
  root_keys.reserve(roots.size());
  for (const auto& root : roots) root_keys.push_back(platform::make_path_key(root));
  auto subs =
      list_folder_entries(folder, false, known, root_keys, excluded_keys, result, cancel, progress);
  return walk_folder_tree(std::move(subs), known, root_keys, excluded_keys, cancel, progress,
                          std::move(result));
}

}  // namespace vorn::indexer
