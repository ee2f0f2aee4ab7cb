#pragma once
// The in-memory copy of the chunk vectors of one embedding model, laid out for a linear scan:
// parallel arrays, one row per chunk in ascending chunk id order, and every vector's bytes in one
// contiguous block. The store follows the `chunk_vectors` table by itself (refresh_vector_store)
// and is not thread-safe: a store that several threads search is a SharedVectorStore.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/embed/vector_blob.h"

namespace vorn::query {

inline constexpr std::size_t kStoreDimension = embed::kVectorDimension;

struct VectorStore {
  std::string model_id;                 // empty in a new store
  std::vector<std::int64_t> chunk_ids;  // strictly ascending
  std::vector<std::int64_t> page_rowids;
  std::vector<std::int64_t> file_ids;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byte_ranges;
  std::vector<float> scales;
  std::vector<std::int8_t> values;  // kStoreDimension per row, row after row
  // The highest chunk id read so far; 0 in a new store and after a rebuild.
  std::int64_t last_id = 0;
  // Chunk ids at or below `last_id` that the table holds but the store does not (vectors of
  // another model, unusable blobs, chunks of pages without an embedding row), ascending. They
  // are counted in when the store is compared with the table, so they cost nothing again.
  std::vector<std::int64_t> skipped_ids;

  std::size_t size() const { return chunk_ids.size(); }
  const std::int8_t* row(std::size_t i) const { return values.data() + i * kStoreDimension; }
};

// A store that several threads search: every use runs under its lock, so a search sees the
// store as one refresh left it, and emptying it waits for the search that uses it.
class SharedVectorStore {
 public:
  template <typename Use>
  decltype(auto) use(Use&& use_store) {
    std::lock_guard lock(mutex_);
    return std::forward<Use>(use_store)(store_);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    store_ = VectorStore{};
  }

 private:
  std::mutex mutex_;
  VectorStore store_;
};

// Brings the store in line with the `chunk_vectors` rows of `model_id` as the connection sees
// them: nothing when nothing changed, appends new rows, prunes vanished ones, and rebuilds when
// the model differs or the counts cannot be reconciled. Rows read before a failure stay.
db::DbResult<void> refresh_vector_store(VectorStore& store, db::Connection& conn,
                                        std::string_view model_id);

// Appends every loadable row of `store.model_id` with a chunk id above `store.last_id`.
db::DbResult<void> load_vector_rows(VectorStore& store, db::Connection& conn);

// Drops every held (and every skipped) row whose chunk id is no longer in the table.
db::DbResult<void> load_vector_ids(VectorStore& store, db::Connection& conn);

}  // namespace vorn::query
