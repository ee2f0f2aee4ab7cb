#include "core/engine/read_connections.h"

#include "core/db/connection.h"

namespace vorn::engine {

ReadConnections::ReadConnections(std::filesystem::path index_path, std::function<void()> on_damage)
    : index_path_(std::move(index_path)), on_damage_(std::move(on_damage)) {}

Result<db::Connection*> ReadConnections::for_this_thread() {
  const auto id = std::this_thread::get_id();
  {
    std::lock_guard lock(mutex_);
    if (auto it = connections_.find(id); it != connections_.end()) return it->second.get();
  }
  // Opened outside the lock: only this thread can add its own entry.
  auto opened = db::open_read_only_index_db(index_path_, on_damage_);
  if (!opened) return make_error("cannot open the index for reading: " + opened.error().message);
  auto conn = std::make_unique<db::Connection>(std::move(*opened));
  std::lock_guard lock(mutex_);
  return connections_.emplace(id, std::move(conn)).first->second.get();
}

}  // namespace vorn::engine
