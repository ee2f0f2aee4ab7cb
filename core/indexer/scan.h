#pragma once
// A full scan pass: load the indexed rows, walk the scan roots, delete the rows of files that
// are gone, keep the rows of moved files, and index what is new or changed. The run loop runs
// the two halves one after the other; run_full_scan runs both.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/indexer/handle.h"
#include "core/indexer/walk.h"
#include "core/platform/path_key.h"

namespace vorn::indexer {

struct ScanCandidates {
  std::vector<std::filesystem::path> roots;  // the scan roots in configuration order
  std::vector<platform::PathKey> excluded;
  WalkResult walk;
  KnownFiles known;
  std::uint64_t folders = 0;
  std::uint64_t pdfs = 0;
  SteadyClock::time_point started;
};

inline constexpr std::size_t kDeletionBatch = 500;

// Nothing when no folder is configured (then nothing is sent, read or deleted).
Result<std::optional<ScanCandidates>> gather_scan_candidates(IndexerHandle& handle);
void scan_indexed_folders(IndexerHandle& handle, ScanCandidates candidates);
Result<void> run_full_scan(IndexerHandle& handle);

// The walk order of the roots: those naming downloads, the desktop or documents first.
std::vector<std::filesystem::path> order_roots_for_walk(std::vector<std::filesystem::path> roots);

}  // namespace vorn::indexer
