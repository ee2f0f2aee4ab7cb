#pragma once
// Opening the index database: the one writer connection, which creates the file and its schema,
// and read-only connections for queries.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/db/sqlite.h"

namespace vorn::db {

inline constexpr char kIndexDbFileName[] = "index_v2.db";

// Opens or creates the database for writing and creates whatever of the schema is missing.
// A new file is stamped with the current schema version; an older file keeps its version.
DbResult<Connection> open_index_db(const std::filesystem::path& path);

// What lies at an index path, or beside it, that is not this program's index.
struct ForeignIndexFiles {
  // What the path holds instead, in plain words ("a link to another file", which is never
  // followed; "not a file"; "not a database"; "another program's database"); empty when it
  // holds an index of this program, an empty file or nothing.
  std::string database;
  // The "-wal" and "-shm" files beside it that SQLite did not make for an index there: links,
  // files of another format, or journals beside no database.
  std::vector<std::string> companions;
  bool any() const { return !database.empty() || !companions.empty(); }
};

// Looks at the files before SQLite opens any for writing: opening alone would write journals
// beside a link's target and may replay or delete a companion. A database is looked into
// read-only, and only once its companions proved SQLite's. A file that cannot be examined, or a
// database whose schema cannot be read, is an error.
DbResult<ForeignIndexFiles> find_foreign_index_files(const std::filesystem::path& path);

// What an open of the index set aside before it could open one.
struct IndexSetAside {
  std::string reason;             // in plain words, such as "a link to another file"
  std::filesystem::path kept_as;  // the database's new name; empty when only companions moved
};

// Creates the folder and opens the writer. What is not this program's index (a link at the
// path, another program's database, companions that are links or not SQLite's) is set aside
// first, and when SQLite reports the file corrupt or not a database, it is moved aside with its
// "-wal" and "-shm" files and a fresh one is opened once. `set_aside`, when given, learns what
// was set aside (the last of it).
DbResult<Connection> open_index_db_or_reset(const std::filesystem::path& path,
                                            std::optional<IndexSetAside>* set_aside = nullptr);

// Renames the database and its companions to "<path>.corrupt-<Unix seconds><companion>" (links
// themselves, never their targets) and returns the database's new name, empty when it was not
// moved. Never fails; problems are logged.
std::filesystem::path move_corrupt_db_aside(const std::filesystem::path& path);

// Opens an existing database for queries only; never creates the file. With `on_damage`, the
// connection watches for damage from its first statement on (`Connection::watch_for_damage`).
DbResult<Connection> open_read_only_index_db(
    const std::filesystem::path& path,
    std::optional<std::function<void()>> on_damage = std::nullopt);

}  // namespace vorn::db
