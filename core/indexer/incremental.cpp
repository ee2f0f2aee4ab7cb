#include "core/indexer/incremental.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/db/file_identity.h"
#include "core/db/files.h"
#include "core/db/stats.h"
#include "core/indexer/index_files.h"
#include "core/indexer/moved_files.h"
#include "core/indexer/roots.h"
#include "core/log/log.h"
#include "core/platform/dir_list.h"
#include "core/platform/file_identity.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {

namespace fs = std::filesystem;

namespace {

bool is_unchanged(const db::FileRowFacts& row, std::int64_t mtime, std::uint64_t size) {
  if (row.mtime_secs != mtime || row.size_bytes != static_cast<std::int64_t>(size)) return false;
  return row.extract_version >= db::kExtractVersion || row.status == db::FileStatus::CloudOnly ||
         row.status == db::FileStatus::Encrypted || row.status == db::FileStatus::Error;
}

}  // namespace

Result<std::optional<WatchChanges>> collect_watch_changes(IndexerHandle& handle,
                                                          const SettledWatchEvents& settled) {
  if (settled.empty() || handle.cancel_requested()) return std::optional<WatchChanges>{};
  std::vector<fs::path> roots;
  std::vector<platform::PathKey> excluded;
  {
    const auto settings = handle.config()->read();
    excluded = compute_folder_path_keys(*settings);
    roots = normalize_folder_roots(settings->roots, excluded);
  }
  WatchChanges changes;
  for (const auto& root : roots) {
    if (!folder_has_entries(root)) changes.empty_roots.push_back(platform::make_path_key(root));
  }

  std::vector<std::pair<platform::PathKey, bool>> changed_folders;
  for (const auto& [key, entry] : settled) {
    fs::path path = entry.path.path;
    platform::PathKey path_key = entry.path;
    if (!is_path_under_roots(path, roots, excluded)) continue;
    fs::path resolved = resolve_placeholder_name(path);
    if (resolved != path) {
      if (!has_pdf_extension(resolved)) continue;
      if (platform::read_entry_facts(resolved)) {
        path = resolved;
        path_key = platform::make_path_key(resolved);
      } else {
        if (!platform::read_entry_facts(path)) {
          changes.removals.push_back(platform::make_path_key(resolved));
        }
        continue;
      }
    }
    if (!has_pdf_extension(path)) {
      changed_folders.emplace_back(path_key, !entry.gone);
      continue;
    }
    auto kind = classify_scan_path(path);
    if (!kind) {
      if (kind.error().not_found) changes.removals.push_back(path_key);
      continue;
    }
    if (kind->kind == EntryKind::Pdf) {
      std::optional<db::FileRowFacts> row;
      {
        auto writer = handle.db()->lock();
        if (auto found = db::find_file_row_by_key(writer.conn(), path_key)) row = *found;
      }
      if (!row || !is_unchanged(*row, kind->mtime_secs, kind->size_bytes)) {
        changes.files.push_back(ScannedFile{path_key, kind->mtime_secs, kind->size_bytes,
                                            default_folder_priority(path.parent_path())});
      }
    } else if (kind->kind == EntryKind::Folder) {
      changed_folders.emplace_back(path_key, !entry.gone);
    }
  }

  std::vector<std::pair<platform::PathKey, KnownFiles>> walk_list;
  if (!changed_folders.empty()) {
    auto writer = handle.db()->lock();
    for (const auto& [folder, present] : changed_folders) {
      auto rows = db::list_files_under_key(writer.conn(), folder);
      if (!rows) continue;
      if (present) {
        KnownFiles known;
        for (auto& r : *rows) {
          std::string k = r.path.key;
          known.emplace(std::move(k), std::move(r));
        }
        walk_list.emplace_back(folder, std::move(known));
      } else {
        for (const auto& r : *rows) changes.removals.push_back(r.path);
      }
    }
  }

  if (!walk_list.empty()) {
    // The walk of a changed folder is no full walk: its own counts would stand for the PDFs
    // of all folders. The PDFs it brings are counted in apply_watch_changes.
    WalkProgress progress(EventSender{}, handle.clock());
    for (const auto& [folder, known] : walk_list) {
      auto walked =
          walk_single_folder(folder.path, known, roots, excluded, handle.cancel_flag(), progress);
      if (!walked) {
        log::get("vornpdf::indexer")->warn("incremental walk failed: {}", walked.error().message);
        continue;
      }
      for (auto& f : walked->files) changes.files.push_back(std::move(f));
      for (auto& k : walked->unreadable) changes.removals.push_back(std::move(k));
    }
  }

  // Each path once, the first occurrence kept.
  std::unordered_set<std::string> seen_files;
  std::erase_if(changes.files,
                [&](const ScannedFile& f) { return !seen_files.insert(f.path.key).second; });

  std::sort(changes.removals.begin(), changes.removals.end(),
            [](const platform::PathKey& a, const platform::PathKey& b) { return a.key < b.key; });
  changes.removals.erase(std::unique(changes.removals.begin(), changes.removals.end(),
                                     [](const platform::PathKey& a, const platform::PathKey& b) {
                                       return a.key == b.key;
                                     }),
                         changes.removals.end());
  std::erase_if(changes.removals, [&](const platform::PathKey& k) {
    if (is_missing_outside_excluded(k, changes.empty_roots)) return false;
    if (path_is_gone(k.path, false)) changes.gone_under_empty_root = true;
    return true;
  });
  return std::optional<WatchChanges>{std::move(changes)};
}

void apply_watch_changes(IndexerHandle& handle, WatchChanges changes) {
  std::vector<db::FileRow> vanished;
  {
    auto writer = handle.db()->lock();
    std::unordered_set<std::string> vanished_keys;
    for (const auto& key : changes.removals) {
      auto row = db::find_file_row_by_key(writer.conn(), key);
      if (!row || !*row) continue;
      vanished.push_back(db::FileRow{key, (*row)->id, (*row)->mtime_secs, (*row)->size_bytes,
                                     (*row)->extract_version, (*row)->status});
      vanished_keys.insert(key.key);
    }
    // A file moved into a folder made a moment before is found by the walk of that folder,
    // which may settle before the event of the file's old path does: the old row then is no
    // removal of this batch. It is the row written from this very file (device and inode),
    // when its path is gone.
    for (const ScannedFile& file : changes.files) {
      auto own = db::find_file_row_by_key(writer.conn(), file.path);
      if (!own || *own) continue;
      const auto identity = platform::read_file_identity(file.path.path);
      if (!identity) continue;
      auto row = db::find_file_row_by_identity(writer.conn(), *identity);
      if (!row || !*row || vanished_keys.contains((*row)->path.key)) continue;
      if (!is_missing_outside_excluded((*row)->path, changes.empty_roots)) continue;
      vanished_keys.insert((*row)->path.key);
      changes.removals.push_back((*row)->path);
      vanished.push_back(std::move(**row));
    }
  }
  auto [files, moved] = keep_moved_file_row(handle, std::move(changes.files), vanished,
                                            changes.removals, changes.empty_roots);
  {
    // The PDFs found follow: files the index has no row for are new, removals of a row go (a
    // moved file's row is kept, and is neither).
    std::unordered_set<std::string> had_rows;
    for (const db::FileRow& row : vanished) had_rows.insert(row.path.key);
    const auto removed = std::ranges::count_if(
        changes.removals, [&](const platform::PathKey& k) { return had_rows.contains(k.key); });
    std::int64_t added = 0;
    {
      auto writer = handle.db()->lock();
      for (const ScannedFile& file : files) {
        auto row = db::find_file_row_by_key(writer.conn(), file.path);
        if (row && !*row) ++added;
      }
    }
    handle.adjust_found_pdfs(added, static_cast<std::int64_t>(removed));
  }
  bool changed = moved;
  if (!changes.removals.empty()) {
    for (std::size_t at = 0; at < changes.removals.size(); at += kRemovalSlice) {
      const auto end = std::min(changes.removals.size(), at + kRemovalSlice);
      std::vector<platform::PathKey> slice(changes.removals.begin() + at,
                                           changes.removals.begin() + end);
      auto writer = handle.db()->lock();
      (void)db::remove_indexed_file(writer.conn(), slice);
    }
    changed = true;
  }
  // Rows that went or moved are told at once: the files that came with them may take a while
  // to read, and results naming the old places would stand until then.
  if (changed) handle.events().send(event::IndexChanged{});
  // Nothing changed in the index, yet a pane may show one of those files.
  if (changes.gone_under_empty_root) handle.events().send(event::FilesGone{});
  index_pdf_files(handle, std::move(files));
}

}  // namespace vorn::indexer
