#pragma once
// A thin RAII layer over the SQLite C API: connections, prepared statements with positional
// binds and checked column reads, a statement cache, transactions and an interrupt handle.
// A connection is opened without SQLite's own mutex; its owner keeps it on one thread at a time.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vorn::db {

using Bytes = std::vector<std::uint8_t>;

// The error of every index operation.
struct DbError {
  enum class Kind {
    Sqlite,           // SQLite failed: `code`, `extended_code` and SQLite's message are set
    PathNotUnicode,   // the database path is not valid UTF-8
    PathHasNul,       // the database path contains a NUL character
    NoRow,            // a query that must return one row returned none
    WrongType,        // a column held a value of another type than expected
    UnexpectedRows,   // a statement returned rows where none were expected
    WrongParamCount,  // the number of bound parameters does not match the statement
    NewerSchema,      // the index was made by a newer version of the program
    NotAnIndex,       // the file is another program's database, which is never written into
    FileUnreadable,   // a file at the database path could not be examined
  };
  Kind kind = Kind::Sqlite;
  int code = 0;           // primary result code (low eight bits of the extended code)
  int extended_code = 0;  // extended result code
  std::string message;    // SQLite's message, or a plain description of the kind

  static DbError sqlite(int extended_code, std::string message);
  static DbError of_kind(Kind kind, std::string detail = {});
  bool is_sqlite_code(int primary) const { return kind == Kind::Sqlite && code == primary; }
};

template <typename T>
using DbResult = std::expected<T, DbError>;

inline std::unexpected<DbError> fail(DbError e) { return std::unexpected<DbError>(std::move(e)); }

// Explicit NULL and blob markers for binds.
struct Null {};
struct BlobRef {
  std::span<const std::uint8_t> bytes;
};
inline BlobRef blob(const Bytes& b) { return BlobRef{std::span<const std::uint8_t>(b)}; }

class Connection;
struct StatementCache;

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binds every parameter at once, ?1 first; the count must match the statement's.
  template <typename... Args>
  DbResult<void> bind_all(const Args&... args) {
    if (auto r = check_param_count(sizeof...(Args)); !r) return r;
    int index = 0;
    DbResult<void> result;
    ((result = result ? bind(++index, args) : result), ...);
    return result;
  }

  DbResult<void> bind(int index, std::int64_t value);
  DbResult<void> bind(int index, int value) { return bind(index, std::int64_t{value}); }
  DbResult<void> bind(int index, unsigned value) { return bind(index, std::int64_t{value}); }
  DbResult<void> bind(int index, double value);
  DbResult<void> bind(int index, std::string_view text);
  DbResult<void> bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  DbResult<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  DbResult<void> bind(int index, BlobRef bytes);
  DbResult<void> bind(int index, Null);
  // Hands `pointer` to SQL functions that ask for pointers of `type` (a string that outlives the
  // statement); SQL itself sees NULL.
  DbResult<void> bind_pointer(int index, void* pointer, const char* type);
  template <typename T>
  DbResult<void> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, Null{});
    return bind(index, *value);
  }

  // Steps once: true when a row is ready, false when the statement is done.
  DbResult<bool> step();
  // Steps to the end; a row is an error (UnexpectedRows). Returns the number of changed rows.
  DbResult<std::int64_t> execute();
  void reset();

  bool is_null(int column) const;
  DbResult<std::int64_t> get_int64(int column) const;
  DbResult<std::optional<std::int64_t>> get_opt_int64(int column) const;
  DbResult<bool> get_bool(int column) const;  // an integer column, non-zero is true
  DbResult<double> get_double(int column) const;
  DbResult<std::string> get_text(int column) const;
  DbResult<std::optional<std::string>> get_opt_text(int column) const;
  DbResult<std::optional<Bytes>> get_opt_blob(int column) const;

  // The row's first columns read in order as `T...`, each one of the types the getters above
  // give. Every column is read; the error is that of the first column that could not be.
  template <typename... T>
  DbResult<std::tuple<T...>> get_row() const {
    return get_columns<T...>(std::index_sequence_for<T...>{});
  }

 private:
  template <typename T>
  DbResult<T> get_column(int column) const {
    if constexpr (std::is_same_v<T, std::int64_t>)
      return get_int64(column);
    else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
      return get_opt_int64(column);
    else if constexpr (std::is_same_v<T, bool>)
      return get_bool(column);
    else if constexpr (std::is_same_v<T, double>)
      return get_double(column);
    else if constexpr (std::is_same_v<T, std::string>)
      return get_text(column);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
      return get_opt_text(column);
    else if constexpr (std::is_same_v<T, std::optional<Bytes>>)
      return get_opt_blob(column);
    else
      static_assert(sizeof(T) == 0, "no getter reads this column type");
  }
  template <typename... T, std::size_t... I>
  DbResult<std::tuple<T...>> get_columns(std::index_sequence<I...>) const {
    std::tuple<DbResult<T>...> columns{get_column<T>(static_cast<int>(I))...};
    const DbError* error = nullptr;
    const auto note = [&error](const auto& column) {
      if (!error && !column) error = &column.error();
    };
    (note(std::get<I>(columns)), ...);
    if (error) return fail(*error);
    return std::tuple<T...>{std::move(*std::get<I>(columns))...};
  }

  friend class Connection;
  Statement(sqlite3_stmt* stmt, sqlite3* db, std::shared_ptr<StatementCache> cache, std::string sql)
      : stmt_(stmt), db_(db), cache_(std::move(cache)), sql_(std::move(sql)) {}
  DbResult<void> check_param_count(int count) const;
  DbResult<void> check(int rc) const;
  void release();

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
  // Set for cached statements, which go back to their connection's cache, reset.
  std::shared_ptr<StatementCache> cache_;
  std::string sql_;
};

namespace detail {
template <typename Call>
DbResult<void> as_db_result(Call&& call) {
  if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
    std::forward<Call>(call)();
    return {};
  } else {
    return std::forward<Call>(call)();
  }
}
}  // namespace detail

// Steps a bound statement to its end and calls `visit` at each row: with the statement when no
// column types are given, else with the row's first columns read as `T...` (see get_row). `visit`
// returns nothing or a DbResult<void>; the first failed step, read or visit ends the walk and is
// what it returns.
template <typename... T, typename Visit>
DbResult<void> for_each_row(Statement& stmt, Visit&& visit) {
  while (true) {
    auto row = stmt.step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    DbResult<void> visited;
    if constexpr (sizeof...(T) == 0) {
      visited = detail::as_db_result([&] { return visit(std::as_const(stmt)); });
    } else {
      auto columns = stmt.get_row<T...>();
      if (!columns) return fail(columns.error());
      visited = detail::as_db_result([&] { return std::apply(visit, std::move(*columns)); });
    }
    if (!visited) return visited;
  }
}

// Steps a bound statement to its end and returns its first column, an integer, of every row.
DbResult<std::vector<std::int64_t>> read_int64_rows(Statement& stmt);

// Stops the running statement of a connection from another thread. Safe to call after the
// connection was closed (then it does nothing).
class InterruptHandle {
 public:
  void interrupt() const;

 private:
  friend class Connection;
  struct State {
    std::mutex mutex;
    sqlite3* db = nullptr;
  };
  std::shared_ptr<State> state_;
};

// "<database path>.damaged": left by a watched connection that met damage; holds SQLite's text.
std::string damage_marker_path(const std::string& database_path);

class Connection {
 public:
  // sqlite3_open_v2 with `flags` and the default VFS; the handle is closed on failure.
  static DbResult<Connection> open(const std::string& path, int flags);

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  bool is_open() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }
  // From now on, SQLite reporting the file corrupt or not a database on this connection leaves
  // the damage marker beside it (`damage_marker_path`), so that the next open sets the file
  // aside: damage inside a file often shows only long after it was opened. `on_damage` runs
  // (on the failing thread) when this connection leaves the marker.
  void watch_for_damage(std::function<void()> on_damage = {});

  DbResult<Statement> prepare(std::string_view sql);
  // A statement from the connection's cache, prepared on first use; it is reset when dropped.
  DbResult<Statement> cached(const std::string& sql);
  // Runs a batch of statements; rows they return are ignored.
  DbResult<void> exec_batch(const std::string& sql);

  // Prepares `sql` (kept in the statement cache), binds `args` as ?1, ?2, ... and walks its rows
  // with `visit` as `for_each_row` does.
  template <typename... T, typename Visit, typename... Args>
  DbResult<void> for_each_row(const std::string& sql, Visit&& visit, const Args&... args) {
    auto stmt = cached(sql);
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(args...); !b) return fail(b.error());
    return db::for_each_row<T...>(*stmt, std::forward<Visit>(visit));
  }

  // Prepares, binds and runs one statement that returns no rows.
  template <typename... Args>
  DbResult<std::int64_t> execute(std::string_view sql, const Args&... args) {
    auto stmt = prepare(sql);
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(args...); !b) return fail(b.error());
    return stmt->execute();
  }
  // The first row's first columns read as `T...` (see Statement::get_row); NoRow when there is
  // no row.
  template <typename... T, typename... Args>
  DbResult<std::tuple<T...>> query_row(std::string_view sql, const Args&... args) {
    auto stmt = prepare(sql);
    if (!stmt) return fail(stmt.error());
    if (auto b = stmt->bind_all(args...); !b) return fail(b.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return fail(DbError::of_kind(DbError::Kind::NoRow));
    return stmt->get_row<T...>();
  }
  // The first column of the first row as an integer; NoRow when there is none.
  template <typename... Args>
  DbResult<std::int64_t> query_int64(std::string_view sql, const Args&... args) {
    auto row = query_row<std::int64_t>(sql, args...);
    if (!row) return fail(row.error());
    return std::get<0>(*row);
  }
  // The first two columns of the first row as integers, such as two counts; NoRow when there is
  // no row.
  template <typename... Args>
  DbResult<std::pair<std::int64_t, std::int64_t>> query_int64_pair(std::string_view sql,
                                                                   const Args&... args) {
    auto row = query_row<std::int64_t, std::int64_t>(sql, args...);
    if (!row) return fail(row.error());
    return std::pair{std::get<0>(*row), std::get<1>(*row)};
  }

  void set_busy_timeout(int ms);
  std::int64_t last_insert_rowid() const;
  bool in_transaction() const;  // not in autocommit mode
  // Rows changed through this connection since it opened: equal counts mean it wrote nothing.
  std::int64_t total_changes() const;
  InterruptHandle interrupt_handle() const;
  // While `stop` is set, every statement on this connection fails as interrupted within a few
  // steps, also one that starts after it was set (an interrupt only reaches the statements
  // running at that moment). Null stops looking. `stop` must outlive the setting.
  void stop_statements_when(const std::atomic<bool>* stop) const;
  DbError last_error() const;

  // State that higher layers keep with this connection between operations, one value per type,
  // made on first use and dropped when the connection closes. Its owner decides when it is stale.
  template <typename T>
  T& attached() {
    auto& slot = attached_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  explicit Connection(sqlite3* db);
  void close();

  sqlite3* db_ = nullptr;
  std::shared_ptr<InterruptHandle::State> interrupt_;
  std::shared_ptr<StatementCache> cache_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> attached_;
};

// "BEGIN DEFERRED" on construction through `begin`; "ROLLBACK" when dropped before `commit`
// while the connection is still inside a transaction (an error of the rollback is ignored).
// A transaction begun while the connection is inside another one is a savepoint of it: its
// rollback undoes only its own writes, its commit leaves them to the enclosing commit. A batch
// of several files' writes then keeps each file all or nothing.
class Transaction {
 public:
  static DbResult<Transaction> begin(Connection& conn);
  // "BEGIN IMMEDIATE": the write lock is taken at once, so the transaction never has to upgrade
  // a read to a write half-way.
  static DbResult<Transaction> begin_immediate(Connection& conn);
  Transaction(Transaction&& other) noexcept : conn_(other.conn_), nested_(other.nested_) {
    other.conn_ = nullptr;
  }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  // A failed commit is rolled back before its error is returned.
  DbResult<void> commit();
  // Ends the transaction with "ROLLBACK" now: how a read ends, since it has nothing to keep.
  DbResult<void> roll_back();

 private:
  Transaction(Connection* conn, bool nested) : conn_(conn), nested_(nested) {}
  static DbResult<Transaction> begin_nested(Connection& conn);
  // The statements that undo this transaction: a savepoint's own, or the whole one's.
  std::string undo_sql() const;
  void drop();
  Connection* conn_;
  bool nested_;
};

}  // namespace vorn::db
