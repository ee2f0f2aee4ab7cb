#pragma once
// Whole-index operations: routine upkeep (full-text merge, planner statistics, checkpoint and,
// when much of the file is free, VACUUM) and clearing the index.
#include <cstdint>

#include "core/db/sqlite.h"

namespace vorn::db {

struct MaintenanceReport {
  bool checkpoint_busy = false;      // the passive checkpoint could not complete
  std::int64_t checkpoint_log = 0;   // frames in the WAL file
  std::int64_t checkpoint_done = 0;  // frames checkpointed into the database
  bool vacuumed = false;             // VACUUM and the truncating checkpoint ran
};

DbResult<MaintenanceReport> optimize_index_db(Connection& conn, std::uint64_t min_free_bytes);

// The VACUUM rule of upkeep: enough free bytes in absolute terms and at least a quarter of the
// file.
bool should_vacuum(std::uint64_t free_bytes, std::uint64_t file_bytes,
                   std::uint64_t min_free_bytes);

// Empties the index; chunk ids keep growing after the largest id the file ever handed out.
DbResult<void> clear_index_db(Connection& conn);

DbResult<std::int64_t> read_db_page_count(Connection& conn);
DbResult<std::int64_t> read_db_freelist_count(Connection& conn);
DbResult<void> restore_chunk_id_sequence(Connection& conn, std::int64_t seq);

}  // namespace vorn::db
