#include "core/db/migrate.h"

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/schema.h"
#include "core/unicode/cjk.h"

namespace vorn::db {
namespace {

constexpr std::int64_t kBatchRows = 500;

// Replaces `pages_fts` by a table of the given columns, filled from the old one in one
// statement with the same rowids, and recreates the vocabulary table over it.
DbResult<void> rebuild_fts(Connection& conn, const std::string& new_name,
                           const std::string& columns, const std::string& select_list) {
  const std::string script = "DROP TABLE IF EXISTS " + new_name + ";\n" + "CREATE VIRTUAL TABLE " +
                             new_name + " USING fts5(" + columns + ", " + pages_fts_options_sql() +
                             ");\n" + "INSERT INTO " + new_name + "(rowid, " + columns +
                             ") SELECT rowid, " + select_list + " FROM pages_fts;\n" +
                             "DROP TABLE IF EXISTS pages_vocab;\n" + "DROP TABLE pages_fts;\n" +
                             "ALTER TABLE " + new_name + " RENAME TO pages_fts;\n" +
                             "CREATE VIRTUAL TABLE pages_vocab USING fts5vocab(pages_fts, 'row');";
  return conn.exec_batch(script);
}

struct FtsRow {
  std::int64_t rowid = 0;
  std::vector<std::string> texts;  // one for each column asked for, in their order
};

// Calls `visit` for every row of `pages_fts` in rowid order with the texts of `columns`, one
// fully read batch at a time, so that the visitor may write to the table it reads. The columns
// are the step's own, as the table stood at its version.
template <typename Visit>
DbResult<void> for_each_fts_batch(Connection& conn, std::span<const std::string_view> columns,
                                  Visit visit) {
  std::string sql = "SELECT rowid";
  for (const std::string_view column : columns) sql += ", " + std::string(column);
  sql += " FROM pages_fts WHERE rowid > ?1 ORDER BY rowid LIMIT ?2";
  std::int64_t after = std::numeric_limits<std::int64_t>::min();
  while (true) {
    std::vector<FtsRow> batch;
    {
      auto stmt = conn.prepare(sql);
      if (!stmt) return fail(stmt.error());
      if (auto b = stmt->bind_all(after, kBatchRows); !b) return b;
      while (true) {
        auto row = stmt->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        FtsRow r;
        auto id = stmt->get_int64(0);
        if (!id) return fail(id.error());
        r.rowid = *id;
        for (int c = 1; c <= static_cast<int>(columns.size()); ++c) {
          // Stored texts may be NULL in a damaged or hand-made index; treat them as empty.
          auto text = stmt->get_opt_text(c);
          if (!text) return fail(text.error());
          r.texts.push_back(text->value_or(""));
        }
        batch.push_back(std::move(r));
      }
    }
    if (batch.empty()) return {};
    after = batch.back().rowid;
    for (const auto& row : batch) {
      if (auto r = visit(row); !r) return r;
    }
  }
}

// The columns of the table's first versions.
constexpr std::string_view kBodyAndName[] = {"body", "file_name"};

DbResult<void> step_0_to_1(Connection& conn) {
  return rebuild_fts(conn, "pages_fts_v1", "body, file_name", "body, file_name");
}

DbResult<void> step_1_to_2(Connection& conn) {
  bool rebuild = true;
  {
    auto stmt = conn.prepare(
        "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'chunk_vectors'");
    if (!stmt) return fail(stmt.error());
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (*row) {
      auto sql = stmt->get_opt_text(0);
      if (!sql) return fail(sql.error());
      rebuild = !(*sql && sql->value().find("AUTOINCREMENT") != std::string::npos);
    }
  }
  if (rebuild) {
    auto r = conn.exec_batch(R"sql(
DROP TABLE IF EXISTS chunk_vectors_v2;
CREATE TABLE chunk_vectors_v2 (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  page_rowid INTEGER NOT NULL REFERENCES pages_meta(rowid) ON DELETE CASCADE,
  start_byte INTEGER NOT NULL,
  end_byte INTEGER NOT NULL,
  vec BLOB NOT NULL
);
INSERT INTO chunk_vectors_v2(id, page_rowid, start_byte, end_byte, vec)
  SELECT id, page_rowid, start_byte, end_byte, vec FROM chunk_vectors;
DROP TABLE chunk_vectors;
ALTER TABLE chunk_vectors_v2 RENAME TO chunk_vectors;
CREATE INDEX IF NOT EXISTS idx_chunk_vectors_page ON chunk_vectors(page_rowid);
)sql");
    if (!r) return r;
  }
  auto split = for_each_fts_batch(conn, kBodyAndName, [&](const FtsRow& row) -> DbResult<void> {
    std::string body = unicode::split_cjk_for_fts(row.texts[0]);
    if (body == row.texts[0]) return {};
    auto r = conn.execute("UPDATE pages_fts SET body = ?1 WHERE rowid = ?2", body, row.rowid);
    if (!r) return fail(r.error());
    return {};
  });
  if (!split) return split;
  return conn.exec_batch(
      "CREATE INDEX IF NOT EXISTS idx_pages_meta_ocr ON pages_meta(file_id) WHERE source = 'ocr'");
}

DbResult<void> step_2_to_3(Connection& conn) {
  return for_each_fts_batch(conn, kBodyAndName, [&](const FtsRow& row) -> DbResult<void> {
    const std::string& body = row.texts[0];
    const std::string& file_name = row.texts[1];
    std::string name = unicode::split_cjk_for_fts(file_name);
    if (name != file_name) {
      auto r =
          conn.execute("UPDATE pages_fts SET file_name = ?1 WHERE rowid = ?2", name, row.rowid);
      if (!r) return fail(r.error());
    }
    if (unicode::has_cjk_char(body)) {
      // Vectors made from the unsplit text no longer match what the page holds.
      auto a = conn.execute("DELETE FROM chunk_vectors WHERE page_rowid = ?1", row.rowid);
      if (!a) return fail(a.error());
      auto b = conn.execute("DELETE FROM page_embeddings WHERE page_rowid = ?1", row.rowid);
      if (!b) return fail(b.error());
    }
    return {};
  });
}

DbResult<void> step_3_to_4(Connection& conn) {
  return rebuild_fts(conn, "pages_fts_v4", "body, context, chrome, file_name, tags",
                     "body, '', '', file_name, ''");
}

DbResult<void> step_4_to_5(Connection& conn) {
  return rebuild_fts(conn, "pages_fts_v5", "body, context, chrome, file_name, tags, figure",
                     "body, context, chrome, file_name, tags, ''");
}

// The texts the index cuts into words, as the current cut makes them: each row whose text it
// changes is written again.
DbResult<void> split_fts_texts_again(Connection& conn) {
  static constexpr std::string_view kColumns[] = {"body", "context", "chrome", "file_name",
                                                  "figure"};
  return for_each_fts_batch(conn, kColumns, [&](const FtsRow& row) -> DbResult<void> {
    for (std::size_t c = 0; c < row.texts.size(); ++c) {
      const std::string split = unicode::split_cjk_for_fts(row.texts[c]);
      if (split == row.texts[c]) continue;
      auto r = conn.execute(
          "UPDATE pages_fts SET " + std::string(kColumns[c]) + " = ?1 WHERE rowid = ?2", split,
          row.rowid);
      if (!r) return fail(r.error());
    }
    return {};
  });
}

// The tokenizer keeps the marks a word is spelt with, and a compound the dictionary finds whole
// is cut into its words as well: the table is built anew from its own texts, which hold every
// letter and mark the new tokenizer reads, so no file has to be read again.
DbResult<void> step_5_to_6(Connection& conn) {
  const std::string columns = "body, context, chrome, file_name, tags, figure";
  if (auto r = rebuild_fts(conn, "pages_fts_v6", columns, columns); !r) return r;
  return split_fts_texts_again(conn);
}

DbResult<void> run_step(Connection& conn, std::int64_t version) {
  switch (version) {
    case 0:
      return step_0_to_1(conn);
    case 1:
      return step_1_to_2(conn);
    case 2:
      return step_2_to_3(conn);
    case 3:
      return step_3_to_4(conn);
    case 4:
      return step_4_to_5(conn);
    case 5:
      return step_5_to_6(conn);
    default:
      return {};
  }
}

}  // namespace

DbResult<std::int64_t> read_schema_version(Connection& conn) {
  return conn.query_int64("PRAGMA user_version");
}

DbResult<void> migrate_index_db(Connection& conn) {
  while (true) {
    auto version = read_schema_version(conn);
    if (!version) return fail(version.error());
    if (*version >= kSchemaVersion) return {};
    auto tx = Transaction::begin(conn);
    if (!tx) return fail(tx.error());
    if (auto r = run_step(conn, *version); !r) return r;
    if (auto r = conn.exec_batch("PRAGMA user_version = " + std::to_string(*version + 1)); !r) {
      return r;
    }
    if (auto r = tx->commit(); !r) return r;
  }
}

}  // namespace vorn::db
