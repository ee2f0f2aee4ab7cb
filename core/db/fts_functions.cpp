#include "core/db/fts_functions.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "core/db/fts_rank.h"

namespace vorn::db {
namespace {

// A word of ASCII letters and digits only lies inside a token of the unicode61 tokenizer, so a
// column without tokens cannot hold it.
bool is_token_word(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

void column_holds(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int count,
                  sqlite3_value** args) {
  if (count != 2) {
    sqlite3_result_error(ctx, "wrong number of arguments to vorn_column_holds", -1);
    return;
  }
  const int column = sqlite3_value_int(args[0]);
  if (column < 0 || column >= api->xColumnCount(fts)) {
    sqlite3_result_error(ctx, "no such column in vorn_column_holds", -1);
    return;
  }
  const auto* word_data = sqlite3_value_text(args[1]);
  if (!word_data) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const std::string_view word(reinterpret_cast<const char*>(word_data),
                              static_cast<std::size_t>(sqlite3_value_bytes(args[1])));
  int holds = 0;
  if (const int rc = column_text_holds(api, fts, column, word, std::nullopt, holds);
      rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  sqlite3_result_int(ctx, holds);
}

// The full-text module hands its API out through a pointer bound to "SELECT fts5(?1)".
DbResult<fts5_api*> find_fts5_api(Connection& conn) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(conn.handle(), "SELECT fts5(?1)", -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return fail(conn.last_error());
  }
  fts5_api* api = nullptr;
  sqlite3_bind_pointer(raw, 1, &api, "fts5_api_ptr", nullptr);
  sqlite3_step(raw);
  sqlite3_finalize(raw);
  if (!api || api->iVersion < 2) {
    return fail(DbError::sqlite(SQLITE_ERROR, "the full-text module is not available"));
  }
  return api;
}

}  // namespace

int column_text_holds(const Fts5ExtensionApi* api, Fts5Context* fts, int column,
                      std::string_view word, std::optional<int> column_tokens, int& holds) {
  holds = 0;
  if (is_token_word(word)) {
    int tokens = 0;
    if (column_tokens) {
      tokens = *column_tokens;
    } else if (const int rc = api->xColumnSize(fts, column, &tokens); rc != SQLITE_OK) {
      return rc;
    }
    if (tokens == 0) return SQLITE_OK;
  }
  const char* text = nullptr;
  int length = 0;
  if (const int rc = api->xColumnText(fts, column, &text, &length); rc != SQLITE_OK) return rc;
  // instr() of a NULL column is NULL, which no comparison passes.
  if (!text) return SQLITE_OK;
  const std::string_view haystack(text, static_cast<std::size_t>(length));
  holds = haystack.find(word) != std::string_view::npos ? 1 : 0;
  return SQLITE_OK;
}

DbResult<void> ensure_fts_functions(Connection& conn) {
  const std::string probe = "SELECT " + std::string(kColumnHoldsFunction) + "(pages_fts, 0, ''), " +
                            std::string(kRankFunction) + "(pages_fts, NULL) FROM pages_fts WHERE 0";
  {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(conn.handle(), probe.c_str(), -1, &raw, nullptr);
    sqlite3_finalize(raw);
    if (rc == SQLITE_OK) return {};
  }
  auto api = find_fts5_api(conn);
  if (!api) return fail(api.error());
  const std::string name(kColumnHoldsFunction);
  if ((*api)->xCreateFunction(*api, name.c_str(), nullptr, column_holds, nullptr) != SQLITE_OK) {
    return fail(conn.last_error());
  }
  return register_rank_function(conn, *api);
}

}  // namespace vorn::db
