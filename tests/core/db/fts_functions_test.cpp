#include "core/db/fts_functions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db_fixture.h"

namespace vorn::db {
namespace {

using testing::DbTest;
using testing::must;

class FtsFunctions : public DbTest {};

TEST_F(FtsFunctions, ColumnHoldsAgreesWithInstrOnEveryKindOfTagText) {
  const std::optional<std::string> tags[] = {std::nullopt, "",    "figure figures", "prefigured",
                                             "Figure",     "- -", "caf\u00e9",      "tables",
                                             "table",      "x",   "FIGURE"};
  for (const auto& t : tags) {
    auto stmt =
        must(conn_.prepare("INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) "
                           "VALUES ('page', '', '', '', ?1, '')"));
    must(stmt.bind_all(t));
    must(stmt.execute());
  }
  must(ensure_fts_functions(conn_));
  must(ensure_fts_functions(conn_));  // a second call finds the function in place
  const int tags_column =
      static_cast<int>(count("SELECT cid FROM pragma_table_info('pages_fts') WHERE name = 'tags'"));
  const std::string sql = "SELECT rowid, tags, " + std::string(kColumnHoldsFunction) +
                          "(pages_fts, ?1, ?2), COALESCE(instr(tags, ?2) > 0, 0) "
                          "FROM pages_fts WHERE pages_fts MATCH 'body : page'";
  const char* words[] = {"figure", "table", "Figure", "\u00e9", "", "-", "ure", "FIGURE"};
  for (const char* word : words) {
    auto stmt = must(conn_.prepare(sql));
    must(stmt.bind_all(tags_column, word));
    int rows = 0;
    while (must(stmt.step())) {
      ++rows;
      EXPECT_EQ(must(stmt.get_int64(2)), must(stmt.get_int64(3)))
          << "word '" << word << "' tags '" << must(stmt.get_opt_text(1)).value_or("NULL") << "'";
    }
    EXPECT_EQ(rows, static_cast<int>(std::size(tags)));
  }
}

}  // namespace
}  // namespace vorn::db
