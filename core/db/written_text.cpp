#include "core/db/written_text.h"

#include "core/unicode/cjk.h"

namespace vorn::db {

bool keeps_written_body(std::string_view written) { return unicode::has_folded_chars(written); }

DbResult<void> store_written_body(Connection& conn, std::int64_t rowid, std::string_view written,
                                  bool replace) {
  if (replace) {
    if (auto r = conn.execute("DELETE FROM pages_written WHERE rowid = ?1", rowid); !r) {
      return fail(r.error());
    }
  }
  if (!keeps_written_body(written)) return {};
  if (auto r =
          conn.execute("INSERT INTO pages_written(rowid, body) VALUES (?1, ?2)", rowid, written);
      !r) {
    return fail(r.error());
  }
  return {};
}

}  // namespace vorn::db
