#include "core/indexer/scan.h"

#include <algorithm>
#include <unordered_set>

#include "core/db/files.h"
#include "core/indexer/index_files.h"
#include "core/indexer/moved_files.h"
#include "core/indexer/roots.h"
#include "core/log/log.h"
#include "core/platform/dir_list.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {
namespace {

bool within_any(std::string_view key, const std::vector<platform::PathKey>& folders) {
  for (const auto& f : folders) {
    if (platform::check_path_key_within(key, f.key)) return true;
  }
  return false;
}

// Whether a row's file is gone: only a metadata read that fails because nothing is there.
bool file_is_gone(const std::filesystem::path& path) {
  auto facts = platform::read_entry_facts(path);
  return !facts && facts.error().not_found;
}

}  // namespace

std::vector<std::filesystem::path> order_roots_for_walk(std::vector<std::filesystem::path> roots) {
  std::stable_sort(roots.begin(), roots.end(),
                   [](const std::filesystem::path& a, const std::filesystem::path& b) {
                     return default_folder_priority(a) > default_folder_priority(b);
                   });
  return roots;
}

Result<std::optional<ScanCandidates>> gather_scan_candidates(IndexerHandle& handle) {
  handle.clear_cancel();
  ScanCandidates c;
  {
    const auto settings = handle.config()->read();
    c.excluded = compute_folder_path_keys(*settings);
    c.roots = normalize_folder_roots(settings->roots, c.excluded);
  }
  if (c.roots.empty()) return std::optional<ScanCandidates>();
  handle.events().send(event::ScanStarted{});
  c.started = handle.clock().now();
  {
    auto writer = handle.db()->lock();
    // Rows that cannot be read leave the map empty: everything counts as new, nothing is deleted.
    if (auto rows = db::list_indexed_files(writer.conn())) {
      c.known.reserve(rows->size());
      for (auto& row : *rows) {
        std::string key = row.path.key;
        c.known.emplace(std::move(key), std::move(row));
      }
    }
  }
  WalkProgress progress(handle.events(), handle.clock());
  auto walk = walk_folder_roots(order_roots_for_walk(c.roots), c.known, c.excluded,
                                handle.cancel_flag(), progress);
  if (!walk) return make_error("index walk failed: " + walk.error().message);
  send_final_progress(progress);
  c.walk = std::move(*walk);
  {
    // Files under an unreadable folder keep their rows; the folder itself is worth a warning,
    // since nothing below it is indexed until it can be read again.
    std::vector<std::filesystem::path> unreadable;
    std::vector<std::filesystem::path> unreadable_roots;
    for (const platform::PathKey& folder : c.walk.unreadable) {
      log::get("vornpdf::indexer")
          ->warn("cannot read folder {}", db::path_display_text(folder.path));
      unreadable.push_back(folder.path);
      // A root the walk took for unreadable only because it listed empty is not named: the
      // user can open it.
      const bool is_root = std::find(c.roots.begin(), c.roots.end(), folder.path) != c.roots.end();
      if (is_root && !platform::DirListing::open(folder.path, true)) {
        unreadable_roots.push_back(folder.path);
      }
    }
    handle.set_unreadable_folders(std::move(unreadable));
    handle.set_unreadable_roots(std::move(unreadable_roots));
  }
  c.folders = progress.folders.load();
  c.pdfs = progress.pdfs.load();
  handle.set_found_counts(c.folders, c.pdfs);
  return std::optional<ScanCandidates>(std::move(c));
}

void scan_indexed_folders(IndexerHandle& handle, ScanCandidates c) {
  std::vector<ScannedFile> files;
  {
    std::unordered_set<std::string> keys;
    files.reserve(c.walk.files.size());
    for (auto& f : c.walk.files) {
      if (keys.insert(f.path.key).second) files.push_back(std::move(f));
    }
  }
  // A cancelled walk may have missed files: it must never cause deletions.
  if (handle.cancel_requested()) return;

  std::vector<platform::PathKey> root_keys;
  root_keys.reserve(c.roots.size());
  for (const auto& root : c.roots) root_keys.push_back(platform::make_path_key(root));
  std::vector<platform::PathKey> deletions;
  for (const auto& [key, row] : c.known) {
    if (is_path_excluded(key, root_keys, c.excluded)) {
      deletions.push_back(row.path);
    } else if (c.walk.seen.contains(key)) {
      continue;
    } else if (within_any(key, c.walk.unreadable)) {
      continue;
    } else if (!is_path_under_roots(row.path.path, c.roots, c.excluded)) {
      deletions.push_back(row.path);
    } else if (file_is_gone(row.path.path)) {
      deletions.push_back(row.path);
    }
  }
  std::vector<db::FileRow> vanished;
  vanished.reserve(deletions.size());
  for (const auto& k : deletions) vanished.push_back(c.known.at(k.key));

  auto [remaining, moved] = keep_moved_file_row(handle, std::move(files), vanished, deletions, {});

  std::int64_t deleted = 0;
  for (std::size_t i = 0; i < deletions.size(); i += kDeletionBatch) {
    const std::size_t end = std::min(deletions.size(), i + kDeletionBatch);
    std::vector<platform::PathKey> batch(deletions.begin() + static_cast<std::ptrdiff_t>(i),
                                         deletions.begin() + static_cast<std::ptrdiff_t>(end));
    auto writer = handle.db()->lock();
    if (auto n = db::remove_indexed_file(writer.conn(), batch)) deleted += *n;
  }
  if (deleted > 0 || moved) handle.events().send(event::IndexChanged{});

  const auto now = handle.clock().now();
  const auto elapsed_ms =
      now < c.started
          ? 0
          : std::chrono::duration_cast<std::chrono::milliseconds>(now - c.started).count();
  log::get("vornpdf::indexer")
      ->info("scan complete folders={} files={} changed={} deleted={} moved={} elapsed_ms={}",
             c.folders, c.pdfs, remaining.size(), deleted, moved, elapsed_ms);
  index_pdf_files(handle, std::move(remaining));
}

Result<void> run_full_scan(IndexerHandle& handle) {
  auto candidates = gather_scan_candidates(handle);
  if (!candidates) return std::unexpected(candidates.error());
  if (!*candidates) return {};
  scan_indexed_folders(handle, std::move(**candidates));
  return {};
}

}  // namespace vorn::indexer
