#pragma once
// The file checks that window tasks run on the blocking pool: a file's stamp (last write and
// size) to tell whether cached page data is still current, and whether a dropped path is a
// folder. Both read metadata only and never fail: what cannot be read counts as nothing.
//
// The index upkeep (optimize from 64 MiB of free space, migration, the folder watcher and the
// pruning of old model files) belongs to the indexer's own loop, which the engine runs.
#include <cstdint>
#include <filesystem>

namespace vorn::app {

struct FileStamp {
  std::uint64_t modified_ns = 0;  // last write, nanoseconds since 1970-01-01 00:00 UTC
  std::uint64_t size_bytes = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// (0, 0) for a missing or unreadable file; a last write before 1970 gives 0.
FileStamp read_file_stamp(const std::filesystem::path& path);

// True for a folder; false for a file, a link (also one to a folder) and a missing path.
bool is_directory_path(const std::filesystem::path& path);

}  // namespace vorn::app
