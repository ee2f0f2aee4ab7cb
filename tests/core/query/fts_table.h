#pragma once
// A real SQLite file with the page table of the index, for tests that run built MATCH
// expressions and vocabulary reads against FTS5 itself.
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/schema.h"
#include "core/db/sqlite.h"
#include "core/query/plan.h"

namespace vorn::query::testing {

class FtsTable {
 public:
  FtsTable() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("vorn-query-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".db");
    std::filesystem::remove(path_);
    conn_ = std::move(
        *db::Connection::open(path_.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    db_ = conn_.handle();
    exec(
        "CREATE VIRTUAL TABLE pages_fts USING fts5(body, context, chrome, file_name, tags, "
        "figure, " +
        db::pages_fts_options_sql() +
        ");"
        "CREATE VIRTUAL TABLE pages_vocab USING fts5vocab(pages_fts, 'row');"
        "CREATE TABLE pages_meta(file_id INTEGER, page_num INTEGER);");
  }
  ~FtsTable() {
    conn_ = db::Connection();
    std::filesystem::remove(path_);
  }
  FtsTable(const FtsTable&) = delete;
  FtsTable& operator=(const FtsTable&) = delete;

  db::Connection& db() const { return conn_; }

  void exec(const std::string& sql) { sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); }

  // A page with its body, its file name and, for a page with a figure, the figure's text.
  void add_page(std::string_view body, std::string_view file_name = "",
                std::string_view figure = "") {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO pages_fts(body, file_name, figure) VALUES (?1, ?2, ?3)",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, file_name.data(), static_cast<int>(file_name.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, figure.data(), static_cast<int>(figure.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
    // pages_meta shares its rowids with the page table.
    exec("INSERT INTO pages_meta(rowid, file_id, page_num) VALUES (" +
         std::to_string(sqlite3_last_insert_rowid(db_)) + ", 1, 1)");
  }

  // The number of pages the expression matches, or the SQLite error text when FTS5 rejects it.
  struct Count {
    std::int64_t rows = 0;
    std::optional<std::string> error;
  };
  Count count(std::string_view match) const {
    Count out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, "SELECT count(*) FROM pages_fts WHERE pages_fts MATCH ?1", -1, &st,
                       nullptr);
    sqlite3_bind_text(st, 1, match.data(), static_cast<int>(match.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      out.rows = sqlite3_column_int64(st, 0);
    } else {
      out.error = sqlite3_errmsg(db_);
    }
    sqlite3_finalize(st);
    return out;
  }

 private:
  std::filesystem::path path_;
  mutable db::Connection conn_;
  sqlite3* db_ = nullptr;  // the connection's handle, for the raw calls that fill the table
};

// The full-text expressions a keyword search builds for a plan: one for each mode that plans
// terms (0-2), each column scope with and without file names, and in the any-word mode also
// with the first term left out as a common one.
struct BuiltMatch {
  std::uint8_t mode = 0;
  std::uint8_t column_scope = 0;
  bool file_names = false;
  std::string expression;
  bool first_left_out = false;  // the any-word mode's expression without the first term
};
inline std::vector<BuiltMatch> keyword_match_expressions(const ParsedQuery& parsed,
                                                         std::span<const PlannedTerm> plan) {
  std::vector<BuiltMatch> out;
  if (plan.empty()) return out;
  for (std::uint8_t mode = 0; mode <= 2; ++mode) {
    for (std::uint8_t scope = 0; scope <= 2; ++scope) {
      for (const bool file_names : {false, true}) {
        std::vector<std::vector<bool>> left_outs = {std::vector<bool>(plan.size(), false)};
        if (mode == 2 && plan.size() > 1) {
          left_outs.push_back(left_outs.front());
          left_outs.back()[0] = true;
        }
        for (const auto& left_out : left_outs) {
          out.push_back({mode, scope, file_names,
                         build_keyword_match(parsed, plan, mode, fts_column_set(scope, file_names),
                                             fts_column_set(scope, file_names, true), left_out),
                         left_out[0]});
        }
      }
    }
  }
  return out;
}

}  // namespace vorn::query::testing
