#pragma once
// Shaping a finished result list for the user: weaker matches last and, for short queries, the
// pages found by the words first; adjacent pages of one section shown as one hit; the copies of
// each file counted; titles and bylines looked up; and the order by file score.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/parse.h"
#include "core/query/search_hit.h"

namespace vorn::query {

struct FileMeta {
  std::string title;   // trimmed, may be empty
  std::string byline;  // "author · year", either part alone, or empty
};

// Fewer than four planned terms.
bool is_short_query(const ParsedQuery& parsed);
bool is_short_query(std::string_view text);

void order_and_merge_hits(std::vector<SearchHit>& hits, bool short_query);

// File id -> number of indexed files holding the same document, for files with other copies.
db::DbResult<std::unordered_map<std::int64_t, std::uint64_t>> count_duplicates_for_hits(
    db::Connection& conn, const std::vector<SearchHit>& hits);

db::DbResult<std::unordered_map<std::int64_t, FileMeta>> attach_file_metadata(
    db::Connection& conn, const std::vector<SearchHit>& hits);

// Files ranked by best + 0.5 × second + 0.25 × third score of their not-weaker pages.
void order_hits_by_file_score(std::vector<SearchHit>& hits);

}  // namespace vorn::query
