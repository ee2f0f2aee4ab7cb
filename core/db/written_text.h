#pragma once
// Page bodies as the page writes them, kept beside the full-text index for the pages whose index
// text leaves something out: the index holds a word's letters only (Arabic vowels, Hebrew points
// and the Persian half-space fold away for search), while snippets show the word as written.
#include <cstdint>
#include <string_view>

#include "core/db/sqlite.h"

namespace vorn::db {

// A page's body as written, for a query in which `m` names the page's pages_meta row; NULL when
// the index text is the body as written.
inline constexpr std::string_view kWrittenBodySql =
    "(SELECT body FROM pages_written w WHERE w.rowid = m.rowid)";

// Whether `written` needs keeping beside its index text: the index text leaves some of it out.
bool keeps_written_body(std::string_view written);

// Records `written` as the body of the page `rowid` when the index text leaves some of it out,
// in place of what the page held; without `replace` the page is known to hold none yet.
DbResult<void> store_written_body(Connection& conn, std::int64_t rowid, std::string_view written,
                                  bool replace);

}  // namespace vorn::db
