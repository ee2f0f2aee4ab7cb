#pragma once
// The file-system identity (device and inode) of the file behind each `files` row, as it was
// when the row was written. Move recognition compares it with the identity of a file found at a
// new place, so that another file of the same size and modification time never takes over a
// row. Rows written before identities were kept have none.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/db/paths.h"
#include "core/db/sqlite.h"
#include "core/platform/file_identity.h"
#include "core/platform/path_key.h"

namespace vorn::db {

// Records the identity of the file whose row has this key; an absent identity forgets it.
DbResult<void> remember_file_identity(Connection& conn, const platform::PathKey& file,
                                      const std::optional<platform::FileIdentity>& identity);

// The row whose file had this identity when it was written; none when no row or more than one
// has it.
DbResult<std::optional<FileRow>> find_file_row_by_identity(Connection& conn,
                                                           const platform::FileIdentity& identity);

// The recorded identities of the given rows; rows without one are missing from the map.
DbResult<std::unordered_map<std::int64_t, platform::FileIdentity>> read_file_identities(
    Connection& conn, const std::vector<std::int64_t>& file_ids);

}  // namespace vorn::db
