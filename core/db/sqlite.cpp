#include "core/db/sqlite.h"

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/log/log.h"

namespace vorn::db {

namespace {

// The handles whose damage is noted, and what noting it does.
std::mutex g_watched_mutex;
std::unordered_map<sqlite3*, std::function<void()>> g_watched;  // guarded by g_watched_mutex

void note_damage(sqlite3* db, const DbError& e) {
  if (!db || (e.code != SQLITE_CORRUPT && e.code != SQLITE_NOTADB)) return;
  std::function<void()> on_damage;
  {
    std::lock_guard lock(g_watched_mutex);
    auto it = g_watched.find(db);
    if (it == g_watched.end()) return;
    on_damage = it->second;
  }
  const char* name = sqlite3_db_filename(db, "main");
  if (!name || !*name) return;
  const std::string marker = damage_marker_path(name);
  std::error_code ec;
  if (std::filesystem::exists(marker, ec)) return;
  std::ofstream(marker, std::ios::binary) << e.message;
  log::get("vornpdf::db")
      ->error("index damaged ({}); it is set aside and rebuilt at the next start path={}",
              e.message, name);
  if (on_damage) on_damage();
}

// The error SQLite reports on `db`, noted when it is damage.
DbError error_of(sqlite3* db, std::string message) {
  DbError e = DbError::sqlite(sqlite3_extended_errcode(db), std::move(message));
  note_damage(db, e);
  return e;
}

}  // namespace

std::string damage_marker_path(const std::string& database_path) {
  return database_path + ".damaged";
}

// Statements handed out by `Connection::cached` leave the map while in use, so two users of
// the same SQL text never share one prepared statement; they come back when dropped.
struct StatementCache {
  bool open = true;
  std::unordered_multimap<std::string, sqlite3_stmt*> idle;
};

namespace {

const char* kind_text(DbError::Kind kind) {
  switch (kind) {
    case DbError::Kind::Sqlite:
      return "database error";
    case DbError::Kind::PathNotUnicode:
      return "the database path is not valid Unicode";
    case DbError::Kind::PathHasNul:
      return "the database path contains a NUL character";
    case DbError::Kind::NoRow:
      return "query returned no rows";
    case DbError::Kind::WrongType:
      return "a column held a value of an unexpected type";
    case DbError::Kind::UnexpectedRows:
      return "statement returned rows where none were expected";
    case DbError::Kind::WrongParamCount:
      return "wrong number of parameters bound";
    case DbError::Kind::NewerSchema:
      return "the index was made by a newer VornPdf";
    case DbError::Kind::NotAnIndex:
      return "the file is another program's database";
    case DbError::Kind::FileUnreadable:
      return "the database file could not be read";
  }
  return "database error";
}

DbError wrong_type(int column, int type) {
  return DbError::of_kind(DbError::Kind::WrongType, "column " + std::to_string(column) +
                                                        " has SQLite type " + std::to_string(type));
}

}  // namespace

DbError DbError::sqlite(int extended_code, std::string message) {
  DbError e;
  e.kind = Kind::Sqlite;
  e.extended_code = extended_code;
  e.code = extended_code & 0xFF;
  e.message = std::move(message);
  return e;
}

DbError DbError::of_kind(Kind kind, std::string detail) {
  DbError e;
  e.kind = kind;
  e.message = kind_text(kind);
  if (!detail.empty()) e.message += " (" + detail + ")";
  return e;
}

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)),
      db_(other.db_),
      cache_(std::move(other.cache_)),
      sql_(std::move(other.sql_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    db_ = other.db_;
    cache_ = std::move(other.cache_);
    sql_ = std::move(other.sql_);
  }
  return *this;
}

Statement::~Statement() { release(); }

void Statement::release() {
  if (!stmt_) return;
  if (cache_ && cache_->open) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    cache_->idle.emplace(std::move(sql_), stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  cache_.reset();
}

DbResult<void> Statement::check(int rc) const {
  if (rc == SQLITE_OK) return {};
  return fail(error_of(db_, sqlite3_errmsg(db_)));
}

DbResult<void> Statement::check_param_count(int count) const {
  const int expected = sqlite3_bind_parameter_count(stmt_);
  if (expected == count) return {};
  return fail(
      DbError::of_kind(DbError::Kind::WrongParamCount,
                       "expected " + std::to_string(expected) + ", got " + std::to_string(count)));
}

DbResult<void> Statement::bind(int index, std::int64_t value) {
  return check(sqlite3_bind_int64(stmt_, index, value));
}
DbResult<void> Statement::bind(int index, double value) {
  return check(sqlite3_bind_double(stmt_, index, value));
}
DbResult<void> Statement::bind(int index, std::string_view text) {
  // An empty view may carry no pointer, which SQLite would bind as NULL rather than ''.
  return check(sqlite3_bind_text64(stmt_, index, text.empty() ? "" : text.data(), text.size(),
                                   SQLITE_TRANSIENT, SQLITE_UTF8));
}
DbResult<void> Statement::bind(int index, BlobRef bytes) {
  // A zero-length blob must stay a blob, not NULL: give SQLite a non-null pointer.
  static const std::uint8_t kEmpty = 0;
  const void* data = bytes.bytes.empty() ? &kEmpty : bytes.bytes.data();
  return check(sqlite3_bind_blob64(stmt_, index, data, bytes.bytes.size(), SQLITE_TRANSIENT));
}
DbResult<void> Statement::bind(int index, Null) { return check(sqlite3_bind_null(stmt_, index)); }
DbResult<void> Statement::bind_pointer(int index, void* pointer, const char* type) {
  return check(sqlite3_bind_pointer(stmt_, index, pointer, type, nullptr));
}

DbResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  DbError e = error_of(db_, sqlite3_errmsg(db_));
  sqlite3_reset(stmt_);
  return fail(std::move(e));
}

DbResult<std::int64_t> Statement::execute() {
  auto row = step();
  if (!row) return fail(row.error());
  if (*row) {
    sqlite3_reset(stmt_);
    return fail(DbError::of_kind(DbError::Kind::UnexpectedRows));
  }
  const std::int64_t changed = sqlite3_changes64(db_);
  sqlite3_reset(stmt_);
  return changed;
}

DbResult<std::vector<std::int64_t>> read_int64_rows(Statement& stmt) {
  std::vector<std::int64_t> values;
  auto walked = for_each_row<std::int64_t>(stmt, [&](std::int64_t v) { values.push_back(v); });
  if (!walked) return fail(walked.error());
  return values;
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

DbResult<std::int64_t> Statement::get_int64(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_INTEGER) return fail(wrong_type(column, type));
  return sqlite3_column_int64(stmt_, column);
}

DbResult<std::optional<std::int64_t>> Statement::get_opt_int64(int column) const {
  if (is_null(column)) return std::optional<std::int64_t>{};
  auto v = get_int64(column);
  if (!v) return fail(v.error());
  return std::optional<std::int64_t>{*v};
}

DbResult<bool> Statement::get_bool(int column) const {
  auto v = get_int64(column);
  if (!v) return fail(v.error());
  return *v != 0;
}

DbResult<double> Statement::get_double(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return fail(wrong_type(column, type));
  return sqlite3_column_double(stmt_, column);
}

DbResult<std::string> Statement::get_text(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_TEXT) return fail(wrong_type(column, type));
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return std::string(p ? p : "", static_cast<std::size_t>(n));
}

DbResult<std::optional<std::string>> Statement::get_opt_text(int column) const {
  if (is_null(column)) return std::optional<std::string>{};
  auto v = get_text(column);
  if (!v) return fail(v.error());
  return std::optional<std::string>{std::move(*v)};
}

DbResult<std::optional<Bytes>> Statement::get_opt_blob(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type == SQLITE_NULL) return std::optional<Bytes>{};
  if (type != SQLITE_BLOB) return fail(wrong_type(column, type));
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return std::optional<Bytes>{Bytes(p, p + n)};
}

// ---- InterruptHandle ----

void InterruptHandle::interrupt() const {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  if (state_->db) sqlite3_interrupt(state_->db);
}

// ---- Connection ----

Connection::Connection(sqlite3* db)
    : db_(db),
      interrupt_(std::make_shared<InterruptHandle::State>()),
      cache_(std::make_shared<StatementCache>()) {
  interrupt_->db = db;
}

DbResult<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    DbError e = db ? DbError::sqlite(sqlite3_extended_errcode(db), sqlite3_errmsg(db))
                   : DbError::sqlite(rc, sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return fail(std::move(e));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      interrupt_(std::move(other.interrupt_)),
      cache_(std::move(other.cache_)),
      attached_(std::move(other.attached_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    interrupt_ = std::move(other.interrupt_);
    cache_ = std::move(other.cache_);
    attached_ = std::move(other.attached_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  attached_.clear();
  if (!db_) return;
  if (interrupt_) {
    std::lock_guard lock(interrupt_->mutex);
    interrupt_->db = nullptr;
  }
  if (cache_) {
    cache_->open = false;
    for (auto& [sql, stmt] : cache_->idle) sqlite3_finalize(stmt);
    cache_->idle.clear();
  }
  {
    std::lock_guard lock(g_watched_mutex);
    g_watched.erase(db_);
  }
  // close_v2 defers the close until statements still held elsewhere are finalized.
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

DbError Connection::last_error() const { return error_of(db_, sqlite3_errmsg(db_)); }

void Connection::watch_for_damage(std::function<void()> on_damage) {
  if (!db_) return;
  std::lock_guard lock(g_watched_mutex);
  g_watched[db_] = std::move(on_damage);
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(last_error());
  return Statement(stmt, db_, nullptr, {});
}

DbResult<Statement> Connection::cached(const std::string& sql) {
  if (auto it = cache_->idle.find(sql); it != cache_->idle.end()) {
    sqlite3_stmt* stmt = it->second;
    cache_->idle.erase(it);
    return Statement(stmt, db_, cache_, sql);
  }
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(last_error());
  return Statement(stmt, db_, cache_, sql);
}

DbResult<void> Connection::exec_batch(const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  DbError e = error_of(db_, message ? message : sqlite3_errstr(rc));
  sqlite3_free(message);
  return fail(std::move(e));
}

std::int64_t Connection::total_changes() const { return sqlite3_total_changes64(db_); }

void Connection::set_busy_timeout(int ms) { sqlite3_busy_timeout(db_, ms); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

bool Connection::in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

namespace {

// How many virtual machine steps a statement runs between two looks at the stop switch.
constexpr int kStopCheckSteps = 100;

int stop_when_set(void* stop) {
  return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

}  // namespace

void Connection::stop_statements_when(const std::atomic<bool>* stop) const {
  if (!db_) return;
  if (stop) {
    sqlite3_progress_handler(db_, kStopCheckSteps, &stop_when_set,
                             const_cast<std::atomic<bool>*>(stop));
  } else {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
  }
}

InterruptHandle Connection::interrupt_handle() const {
  InterruptHandle h;
  h.state_ = interrupt_;
  return h;
}

// ---- Transaction ----

namespace {
// Inside an open transaction a transaction is a savepoint: its rollback undoes only its own
// writes, and its commit keeps them for the enclosing transaction's commit.
constexpr std::string_view kSavepoint = "vorn_nested";
}  // namespace

DbResult<Transaction> Transaction::begin_nested(Connection& conn) {
  if (auto r = conn.exec_batch("SAVEPOINT " + std::string(kSavepoint)); !r) {
    return fail(r.error());
  }
  return Transaction(&conn, true);
}

DbResult<Transaction> Transaction::begin_immediate(Connection& conn) {
  if (conn.in_transaction()) return begin_nested(conn);
  if (auto r = conn.exec_batch("BEGIN IMMEDIATE"); !r) return fail(r.error());
  return Transaction(&conn, false);
}

DbResult<Transaction> Transaction::begin(Connection& conn) {
  if (conn.in_transaction()) return begin_nested(conn);
  if (auto r = conn.exec_batch("BEGIN DEFERRED"); !r) return fail(r.error());
  return Transaction(&conn, false);
}

Transaction::~Transaction() { drop(); }

std::string Transaction::undo_sql() const {
  const std::string name(kSavepoint);
  return nested_ ? "ROLLBACK TO " + name + "; RELEASE " + name : "ROLLBACK";
}

void Transaction::drop() {
  // An error such as a full disk may have ended the whole transaction already.
  if (conn_ && conn_->in_transaction()) (void)conn_->exec_batch(undo_sql());
  conn_ = nullptr;
}

DbResult<void> Transaction::roll_back() {
  if (!conn_) return {};
  const std::string undo = undo_sql();
  Connection* conn = std::exchange(conn_, nullptr);
  return conn->exec_batch(undo);
}

DbResult<void> Transaction::commit() {
  if (!conn_) return {};
  if (nested_ && !conn_->in_transaction()) {
    conn_ = nullptr;
    return fail(
        DbError::sqlite(SQLITE_ABORT, "the enclosing transaction ended before this part of it"));
  }
  if (auto r = conn_->exec_batch(nested_ ? "RELEASE " + std::string(kSavepoint) : "COMMIT"); !r) {
    drop();
    return r;
  }
  conn_ = nullptr;
  return {};
}

}  // namespace vorn::db
