#include "core/indexer/moved_files.h"

#include <map>
#include <unordered_set>

#include "core/db/file_identity.h"
#include "core/db/files.h"
#include "core/db/sqlite.h"
#include "core/log/log.h"
#include "core/platform/dir_list.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {
namespace {

using Identity = std::pair<std::int64_t, std::int64_t>;  // size, modification time

// The old path counts as gone only when it lies outside the excluded folders and its metadata
// read fails because it is not there; any other failure may be passing.
bool is_missing_outside_excluded(const platform::PathKey& key,
                                 const std::vector<platform::PathKey>& excluded_keys) {
  for (const auto& ex : excluded_keys) {
    if (platform::check_path_key_within(key.key, ex.key)) return false;
  }
  auto facts = platform::read_entry_facts(key.path);
  return !facts && facts.error().not_found;
}

}  // namespace

std::vector<MovePair> pair_moved_files(const std::vector<db::FileRow>& vanished_rows,
                                       const std::vector<ScannedFile>& files) {
  std::map<Identity, std::vector<const platform::PathKey*>> rows;
  for (const auto& r : vanished_rows) rows[{r.size_bytes, r.mtime_secs}].push_back(&r.path);
  std::map<Identity, std::vector<const platform::PathKey*>> found;
  for (const auto& f : files) {
    found[{static_cast<std::int64_t>(f.size_bytes), f.mtime_secs}].push_back(&f.path);
  }
  std::vector<MovePair> pairs;
  for (const auto& [identity, olds] : rows) {
    auto it = found.find(identity);
    if (it == found.end()) continue;
    if (olds.size() == 1 && it->second.size() == 1) pairs.push_back({*olds[0], *it->second[0]});
    found.erase(it);
  }
  return pairs;
}

std::pair<std::vector<ScannedFile>, bool> keep_moved_file_row(
    IndexerHandle& handle, std::vector<ScannedFile> files,
    const std::vector<db::FileRow>& vanished_rows, std::vector<platform::PathKey>& deletion_list,
    const std::vector<platform::PathKey>& excluded_keys) {
  if (vanished_rows.empty() || files.empty()) return {std::move(files), false};
  std::unordered_set<std::string> moved_new;
  std::unordered_set<std::string> moved_old;
  auto logger = log::get("vornpdf::indexer");
  {
    auto writer = handle.db()->lock();
    // Size and time alone do not tell two files apart: the file found at the new place must
    // also be the very file (device and inode) that the old row was written from.
    std::unordered_map<std::string, std::int64_t> row_ids;
    std::vector<std::int64_t> ids;
    for (const auto& r : vanished_rows) {
      row_ids.emplace(r.path.key, r.id);
      ids.push_back(r.id);
    }
    const auto identities = db::read_file_identities(writer.conn(), ids);
    const auto same_file = [&](const MovePair& pair) {
      if (!identities) return false;
      const auto id = row_ids.find(pair.from.key);
      if (id == row_ids.end()) return false;
      const auto recorded = identities->find(id->second);
      if (recorded == identities->end()) return false;
      return platform::read_file_identity(pair.to.path) == recorded->second;
    };
    // The moves of one batch are one write: a search meanwhile finds the folder's PDFs where they
    // were or where they went, never some of each (those not yet moved would be left out of the
    // results, as missing on disk).
    auto batch = db::Transaction::begin(writer.conn());
    for (const auto& pair : pair_moved_files(vanished_rows, files)) {
      if (!is_missing_outside_excluded(pair.from, excluded_keys)) continue;
      if (!same_file(pair)) continue;
      auto renamed = db::rename_indexed_file(writer.conn(), pair.from, pair.to);
      if (!renamed) {
        logger->warn("moving an index row failed: {}", renamed.error().message);
      } else if (*renamed) {
        logger->debug("file moved; keeping its index row from={} to={}",
                      db::path_display_text(pair.from.path), db::path_display_text(pair.to.path));
        moved_new.insert(pair.to.key);
        moved_old.insert(pair.from.key);
      }
    }
    if (batch) {
      if (auto committed = batch->commit(); !committed) {
        logger->warn("moving index rows failed: {}", committed.error().message);
        moved_new.clear();
        moved_old.clear();
      }
    }
  }
  if (moved_new.empty()) return {std::move(files), false};
  std::erase_if(files, [&](const ScannedFile& f) { return moved_new.contains(f.path.key); });
  std::erase_if(deletion_list,
                [&](const platform::PathKey& k) { return moved_old.contains(k.key); });
  return {std::move(files), true};
}

}  // namespace vorn::indexer
