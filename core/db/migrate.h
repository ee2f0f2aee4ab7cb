#pragma once
// Schema versions: an index written by an older release is brought up to the current version
// one committed step at a time.
#include <cstdint>

#include "core/db/sqlite.h"

namespace vorn::db {

// The database's "PRAGMA user_version".
DbResult<std::int64_t> read_schema_version(Connection& conn);

// Runs the version steps until the version is kSchemaVersion. Each step is one transaction together
// with its version bump; a failed step is rolled back and earlier steps stay committed.
DbResult<void> migrate_index_db(Connection& conn);

}  // namespace vorn::db
