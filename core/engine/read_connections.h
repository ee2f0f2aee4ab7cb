#pragma once
// Read-only connections to the index, one per calling thread, opened on first use and kept
// until the owner goes away. Readers never take the index writer's lock: in WAL mode a reader
// sees the last committed state while the writer works.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/db/sqlite.h"
#include "core/error.h"

namespace vorn::engine {

class ReadConnections {
 public:
  // `on_damage` runs when a connection finds the index damaged (see watch_for_damage).
  explicit ReadConnections(std::filesystem::path index_path, std::function<void()> on_damage = {});
  ReadConnections(const ReadConnections&) = delete;
  ReadConnections& operator=(const ReadConnections&) = delete;

  // The calling thread's connection; use it on this thread only. Stays valid as long as the
  // owner lives.
  Result<db::Connection*> for_this_thread();
  const std::filesystem::path& index_path() const { return index_path_; }

 private:
  std::filesystem::path index_path_;
  std::function<void()> on_damage_;
  std::mutex mutex_;
  std::unordered_map<std::thread::id, std::unique_ptr<db::Connection>> connections_;
};

}  // namespace vorn::engine
