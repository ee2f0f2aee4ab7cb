#include "core/db/written_text.h"

#include <optional>

#include "core/unicode/cjk.h"

namespace vorn::db {

std::string written_text_sql(std::string_view column) {
  return "(SELECT w." + std::string(column) + " FROM pages_written w WHERE w.rowid = m.rowid)";
}

std::string written_or_indexed_sql(std::string_view column, std::string_view indexed) {
  return "COALESCE(" + written_text_sql(column) + ", " + std::string(indexed) + ")";
}

bool keeps_written_text(std::string_view written) { return unicode::has_folded_chars(written); }

DbResult<void> store_written_texts(Connection& conn, std::int64_t rowid, const WrittenTexts& texts,
                                   bool replace) {
  if (replace) {
    if (auto r = conn.execute("DELETE FROM pages_written WHERE rowid = ?1", rowid); !r) {
      return fail(r.error());
    }
  }
  auto kept = [](std::string_view text) {
    return keeps_written_text(text) ? std::optional<std::string_view>(text) : std::nullopt;
  };
  const auto body = kept(texts.body), context = kept(texts.context), chrome = kept(texts.chrome);
  if (!body && !context && !chrome) return {};
  if (auto r = conn.execute(
          "INSERT INTO pages_written(rowid, body, context, chrome) VALUES (?1, ?2, ?3, ?4)", rowid,
          body, context, chrome);
      !r) {
    return fail(r.error());
  }
  return {};
}

}  // namespace vorn::db
