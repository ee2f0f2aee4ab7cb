#pragma once
// Opening the index database: the one writer connection, which creates the file and its schema,
// and read-only connections for queries.
#include <filesystem>
#include <functional>
#include <optional>

#include "core/db/sqlite.h"

namespace vorn::db {

inline constexpr char kIndexDbFileName[] = "index_v2.db";

// Opens or creates the database for writing and creates whatever of the schema is missing.
// A new file is stamped with the current schema version; an older file keeps its version.
DbResult<Connection> open_index_db(const std::filesystem::path& path);

// Creates the folder, opens the writer, and when SQLite reports the file corrupt or not a
// database, moves it aside with its "-wal" and "-shm" files and opens a fresh one once.
DbResult<Connection> open_index_db_or_reset(const std::filesystem::path& path);

// Renames the database and its companions to "<path>.corrupt-<Unix seconds><companion>".
// Never fails; problems are logged.
void move_corrupt_db_aside(const std::filesystem::path& path);

// Opens an existing database for queries only; never creates the file. With `on_damage`, the
// connection watches for damage from its first statement on (`Connection::watch_for_damage`).
DbResult<Connection> open_read_only_index_db(
    const std::filesystem::path& path,
    std::optional<std::function<void()>> on_damage = std::nullopt);

}  // namespace vorn::db
