#pragma once
// Page texts as the page writes them, kept beside the full-text index for the pages whose index
// texts leave something out: the index holds a word's letters only (Arabic vowels, Hebrew points
// and the Persian half-space fold away for search), while snippets and headings show the words
// as written.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/db/sqlite.h"

namespace vorn::db {

// A page's body, context and running headers as written.
struct WrittenTexts {
  std::string_view body, context, chrome;
};

// A page's `column` ("body", "context" or "chrome") as written, for a query in which `m` names
// the page's pages_meta row; NULL where the index text is the text as written.
std::string written_text_sql(std::string_view column);
// The same column as written where it was kept, else `indexed` (the pages_fts column).
std::string written_or_indexed_sql(std::string_view column, std::string_view indexed);

// Whether `written` needs keeping beside its index text: the index text leaves some of it out.
bool keeps_written_text(std::string_view written);

// Records the texts of the page `rowid` as written where its index texts leave some of them
// out, in place of what the page held; without `replace` the page is known to hold none yet.
DbResult<void> store_written_texts(Connection& conn, std::int64_t rowid, const WrittenTexts& texts,
                                   bool replace);

}  // namespace vorn::db
