#include "core/db/vectors.h"

#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::db {
namespace {

constexpr std::string_view kSectionSeparator = " \u203A ";
constexpr std::string_view kHeaderDash = " \u2014 ";

std::string first_chars(std::string_view s, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < s.size(); ++n) (void)unicode::decode_utf8(s, i);
  return std::string(s.substr(0, i));
}

}  // namespace

DbResult<PageToEmbed> build_embedding_input(const Statement& row) {
  auto read = row.get_row<std::int64_t, std::string, std::string, std::string>();
  if (!read) return fail(read.error());
  auto& [rowid, body, title, context] = *read;

  std::string_view line = context;
  if (auto nl = line.find('\n'); nl != std::string_view::npos) {
    line = line.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
  }
  std::string_view last = line;
  if (auto at = line.rfind(kSectionSeparator); at != std::string_view::npos) {
    last = line.substr(at + kSectionSeparator.size());
  }
  const std::string_view section = unicode::trim(last);
  std::string header = title;
  if (!section.empty()) {
    header += kHeaderDash;
    header += section;
  }
  header = first_chars(unicode::strip_zero_width_spaces(header), kEmbeddingHeaderMaxChars);
  return PageToEmbed{rowid, std::move(body), std::move(header)};
}

DbResult<std::vector<PageToEmbed>> load_pages_to_embed(Connection& conn, std::int64_t after_rowid,
                                                       std::int64_t limit) {
  auto stmt = conn.cached(
      "SELECT m.rowid, pages_fts.body, COALESCE(NULLIF(f.title, ''), f.file_name), "
      "pages_fts.context\n"
      "  FROM pages_meta m\n"
      "  JOIN pages_fts ON pages_fts.rowid = m.rowid\n"
      "  JOIN files f ON f.id = m.file_id\n"
      "  LEFT JOIN page_embeddings e ON e.page_rowid = m.rowid\n"
      "  WHERE m.rowid > ?1 AND e.page_rowid IS NULL\n"
      "    AND NOT EXISTS (SELECT 1 FROM ocr_queue q\n"
      "                    WHERE q.file_id = m.file_id AND q.page_num = m.page_num)\n"
      "  ORDER BY m.rowid\n"
      "  LIMIT ?2");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind_all(after_rowid, limit); !b) return fail(b.error());
  std::vector<PageToEmbed> out;
  while (true) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) return out;
    auto page = build_embedding_input(*stmt);
    if (!page) return fail(page.error());
    out.push_back(std::move(*page));
  }
}

DbResult<void> store_page_vectors(Connection& conn, const std::string& model_id,
                                  const std::vector<PageVectors>& pages) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  auto drop = conn.prepare("DELETE FROM chunk_vectors WHERE page_rowid = ?1");
  if (!drop) return fail(drop.error());
  auto mark =
      conn.prepare("INSERT OR REPLACE INTO page_embeddings(page_rowid, model) VALUES (?1, ?2)");
  if (!mark) return fail(mark.error());
  auto insert = conn.prepare(
      "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, ?2, ?3, ?4)");
  if (!insert) return fail(insert.error());
  for (const auto& page : pages) {
    if (auto b = drop->bind_all(page.page_rowid); !b) return b;
    if (auto r = drop->execute(); !r) return fail(r.error());
    if (auto b = mark->bind_all(page.page_rowid, model_id); !b) return b;
    if (auto r = mark->execute(); !r) return fail(r.error());
    for (const auto& chunk : page.chunks) {
      auto b = insert->bind_all(page.page_rowid, chunk.start_byte, chunk.end_byte, blob(chunk.vec));
      if (!b) return b;
      if (auto r = insert->execute(); !r) return fail(r.error());
    }
  }
  return tx->commit();
}

DbResult<void> clear_embeddings(Connection& conn) {
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (auto r = conn.exec_batch("DELETE FROM chunk_vectors; DELETE FROM page_embeddings;"); !r) {
    return r;
  }
  return tx->commit();
}

DbResult<std::optional<std::string>> read_index_embedding_model(Connection& conn) {
  auto stmt = conn.prepare("SELECT model FROM page_embeddings LIMIT 1");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::optional<std::string>{};
  auto model = stmt->get_text(0);
  if (!model) return fail(model.error());
  return std::optional<std::string>{std::move(*model)};
}

DbResult<std::pair<std::int64_t, std::int64_t>> read_embedding_coverage(Connection& conn) {
  return conn.query_int64_pair(
      "SELECT (SELECT COUNT(*) FROM page_embeddings), (SELECT COUNT(*) FROM pages_meta)");
}

}  // namespace vorn::db
