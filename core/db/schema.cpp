#include "core/db/schema.h"

#include <set>

namespace vorn::db {
namespace {

// `files` holds only its first fifteen columns here; the rest are added as missing columns so
// that new and upgraded files go through the same path.
constexpr char kTableScript[] = R"sql(
CREATE TABLE IF NOT EXISTS files (
  id INTEGER PRIMARY KEY,
  path_key TEXT UNIQUE NOT NULL,
  display_path TEXT NOT NULL,
  file_name TEXT NOT NULL,
  mtime_secs INTEGER NOT NULL,
  size_bytes INTEGER NOT NULL,
  page_count INTEGER NOT NULL DEFAULT 0,
  scanned_pages INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL CHECK(status IN ('indexed', 'partial_ocr', 'cloud_only', 'encrypted', 'error')),
  error_msg TEXT,
  path_raw BLOB,
  fail_count INTEGER NOT NULL DEFAULT 0,
  extract_version INTEGER NOT NULL DEFAULT 0,
  chrome_keys TEXT NOT NULL DEFAULT '',
  content_hash TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS pages_meta (
  rowid INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  page_num INTEGER NOT NULL,
  source TEXT NOT NULL CHECK(source IN ('native', 'ocr')),
  ocr_boxes_blob BLOB,
  layout_done INTEGER NOT NULL DEFAULT 0,
  kind INTEGER NOT NULL DEFAULT 0,
  UNIQUE(file_id, page_num)
);
CREATE INDEX IF NOT EXISTS idx_pages_meta_file ON pages_meta(file_id);
CREATE INDEX IF NOT EXISTS idx_pages_meta_ocr ON pages_meta(file_id) WHERE source = 'ocr';
CREATE TABLE IF NOT EXISTS pages_written (
  rowid INTEGER PRIMARY KEY REFERENCES pages_meta(rowid) ON DELETE CASCADE,
  body TEXT,
  context TEXT,
  chrome TEXT
);
CREATE TABLE IF NOT EXISTS ocr_queue (
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  page_num INTEGER NOT NULL,
  priority INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  regions BLOB,
  PRIMARY KEY (file_id, page_num)
);
CREATE TABLE IF NOT EXISTS page_embeddings (
  page_rowid INTEGER PRIMARY KEY REFERENCES pages_meta(rowid) ON DELETE CASCADE,
  model TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS chunk_vectors (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  page_rowid INTEGER NOT NULL REFERENCES pages_meta(rowid) ON DELETE CASCADE,
  start_byte INTEGER NOT NULL,
  end_byte INTEGER NOT NULL,
  vec BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chunk_vectors_page ON chunk_vectors(page_rowid);
CREATE TABLE IF NOT EXISTS figures (
  id INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  page_num INTEGER NOT NULL,
  label TEXT NOT NULL,
  x0 REAL NOT NULL,
  y0 REAL NOT NULL,
  x1 REAL NOT NULL,
  y1 REAL NOT NULL,
  caption TEXT NOT NULL DEFAULT '',
  text TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_figures_page ON figures(file_id, page_num);
CREATE TABLE IF NOT EXISTS acronyms (
  file_id INTEGER NOT NULL REFERENCES files(id) ON DELETE CASCADE,
  short TEXT NOT NULL,
  long TEXT NOT NULL,
  PRIMARY KEY(file_id, short, long)
);
CREATE INDEX IF NOT EXISTS idx_acronyms_short ON acronyms(short COLLATE NOCASE);
CREATE INDEX IF NOT EXISTS idx_acronyms_long ON acronyms(long COLLATE NOCASE);
)sql";

// These indexes name columns that older files only get from the column step.
constexpr char kIndexScript[] = R"sql(
CREATE INDEX IF NOT EXISTS idx_ocr_queue_next ON ocr_queue(priority DESC, size_bytes, page_num);
CREATE INDEX IF NOT EXISTS idx_files_size ON files(size_bytes, page_count);
CREATE INDEX IF NOT EXISTS idx_files_content_hash ON files(content_hash);
CREATE INDEX IF NOT EXISTS idx_files_info_missing ON files(id)
  WHERE info_read = 0 AND status IN ('indexed', 'partial_ocr');
CREATE INDEX IF NOT EXISTS idx_files_english_unknown ON files(id)
  WHERE english IS NULL AND status IN ('indexed', 'partial_ocr');
CREATE INDEX IF NOT EXISTS idx_pages_meta_layout_todo ON pages_meta(file_id, page_num)
  WHERE layout_done = 0;
CREATE INDEX IF NOT EXISTS idx_acronyms_long_norm ON acronyms(replace(long, '-', ' ') COLLATE NOCASE);
)sql";

// Created after the tables above, with the options of pages_fts_options_sql.
constexpr char kFtsColumns[] = "body, context, chrome, file_name, tags, figure";

DbResult<bool> query_bool(Connection& conn, std::string_view sql) {
  auto v = conn.query_int64(sql);
  if (!v) return fail(v.error());
  return *v != 0;
}

}  // namespace

std::string pages_fts_options_sql() {
  std::string quoted;
  for (const char c : kPagesFtsTokenizer) {
    if (c == '\'') quoted.push_back('\'');
    quoted.push_back(c);
  }
  return "tokenize = '" + quoted + "', prefix = '2 3'";
}

DbResult<std::vector<std::string>> add_missing_columns(
    Connection& conn, std::string_view table,
    const std::vector<std::pair<std::string, std::string>>& columns) {
  std::set<std::string> present;
  {
    auto stmt = conn.prepare("PRAGMA table_info(" + std::string(table) + ")");
    if (!stmt) return fail(stmt.error());
    auto walked = for_each_row(*stmt, [&](const Statement& row) -> DbResult<void> {
      auto name = row.get_text(1);
      if (!name) return fail(name.error());
      present.insert(std::move(*name));
      return {};
    });
    if (!walked) return fail(walked.error());
  }
  std::vector<std::string> added;
  for (const auto& [name, definition] : columns) {
    if (present.contains(name)) continue;
    auto r = conn.exec_batch("ALTER TABLE " + std::string(table) + " ADD COLUMN " + name + " " +
                             definition);
    if (!r) return fail(r.error());
    added.push_back(name);
  }
  return added;
}

DbResult<void> create_index_schema(Connection& conn) {
  if (auto r = conn.exec_batch(kTableScript); !r) return r;
  const std::string fts = std::string("CREATE VIRTUAL TABLE IF NOT EXISTS pages_fts USING fts5(") +
                          kFtsColumns + ", " + pages_fts_options_sql() +
                          ");\n"
                          "CREATE VIRTUAL TABLE IF NOT EXISTS pages_vocab USING "
                          "fts5vocab(pages_fts, 'row');";
  if (auto r = conn.exec_batch(fts); !r) return r;
  auto files = add_missing_columns(conn, "files",
                                   {{"author", "TEXT"},
                                    {"created_secs", "INTEGER"},
                                    {"info_read", "INTEGER NOT NULL DEFAULT 0"},
                                    {"english", "INTEGER"},
                                    {"path_raw", "BLOB"},
                                    {"fail_count", "INTEGER NOT NULL DEFAULT 0"},
                                    {"extract_version", "INTEGER NOT NULL DEFAULT 0"},
                                    {"chrome_keys", "TEXT NOT NULL DEFAULT ''"},
                                    {"title", "TEXT"},
                                    {"ocr_version", "INTEGER NOT NULL DEFAULT 0"},
                                    {"content_hash", "TEXT NOT NULL DEFAULT ''"}});
  if (!files) return fail(files.error());
  auto meta = add_missing_columns(
      conn, "pages_meta",
      {{"kind", "INTEGER NOT NULL DEFAULT 0"}, {"layout_done", "INTEGER NOT NULL DEFAULT 0"}});
  if (!meta) return fail(meta.error());
  auto queue = add_missing_columns(conn, "ocr_queue",
                                   {{"attempts", "INTEGER NOT NULL DEFAULT 0"},
                                    {"size_bytes", "INTEGER NOT NULL DEFAULT 0"},
                                    {"regions", "BLOB"}});
  if (!queue) return fail(queue.error());
  for (const auto& name : *queue) {
    if (name != "size_bytes") continue;
    auto r = conn.exec_batch(
        "UPDATE ocr_queue SET size_bytes = (SELECT size_bytes FROM files WHERE files.id = "
        "ocr_queue.file_id)");
    if (!r) return r;
  }
  return conn.exec_batch(kIndexScript);
}

DbResult<bool> check_table_exists(Connection& conn, std::string_view name) {
  auto v = conn.query_int64("SELECT COUNT(*) FROM sqlite_master WHERE name = ?1", name);
  if (!v) return fail(v.error());
  return *v > 0;
}

DbResult<bool> check_fts_context_column(Connection& conn) {
  return query_bool(
      conn, "SELECT EXISTS (SELECT 1 FROM pragma_table_info('pages_fts') WHERE name = 'context')");
}

DbResult<bool> check_fts_figure_column(Connection& conn) {
  return query_bool(
      conn, "SELECT EXISTS (SELECT 1 FROM pragma_table_info('pages_fts') WHERE name = 'figure')");
}

}  // namespace vorn::db
