#pragma once
// Small read-only index queries around a search result: the copies of a document, the file
// behind a path, citations for copied quotes, newest-first order, a page's OCR word boxes and
// its stored text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/protocol/records.h"
#include "core/query/search_hit.h"

namespace vorn::query {

// Display paths of every indexed copy, the file asked about included, preferred copy first.
db::DbResult<std::vector<std::string>> find_duplicates_of_file(db::Connection& conn,
                                                               const std::filesystem::path& path);
db::DbResult<std::vector<std::string>> find_duplicate_files(
    db::Connection& conn, std::int64_t file_id, std::string_view file_name, std::int64_t size_bytes,
    std::int64_t page_count, std::string_view content_hash);

// File id -> number of indexed copies (itself included), only for files that have copies.
db::DbResult<std::unordered_map<std::int64_t, std::size_t>> find_duplicates_for_hits(
    db::Connection& conn, const std::vector<std::int64_t>& file_ids);

db::DbResult<std::optional<std::pair<std::int64_t, std::string>>> find_file_by_path_key(
    db::Connection& conn, std::string_view path_key);

// "Title (Author, Year), p. N, § Section"; falls back to what it can read, never fails.
std::string make_page_citation(db::Connection& conn, std::int64_t file_id,
                               const std::filesystem::path& path, std::uint32_t page_num,
                               std::string_view section);
std::string format_quote_with_citation(std::string_view text, std::string_view citation);

// Newest file first; hits of one file keep their order.
db::DbResult<void> sort_hits_by_file_mtime(db::Connection& conn, std::vector<SearchHit>& hits);

bool compare_hits_by_file_score(const std::unordered_map<std::int64_t, float>& file_scores,
                                const std::unordered_map<std::int64_t, std::size_t>& first_seen,
                                const SearchHit& a, const SearchHit& b);

struct PageOcrBoxes {
  std::vector<protocol::OcrWordBox> boxes;
  bool text_layer = false;  // the page text came from the PDF, not from OCR
};

// None when the page has no stored boxes or they do not decode.
db::DbResult<std::optional<PageOcrBoxes>> load_page_ocr_boxes(db::Connection& conn,
                                                              std::int64_t file_id,
                                                              std::uint32_t page_num);

// The text the index stores for a page read from its PDF (its running headers and footers
// after the rest); none for a page it does not hold or one whose text came from OCR.
db::DbResult<std::optional<std::string>> load_page_text(db::Connection& conn, std::int64_t file_id,
                                                        std::uint32_t page_num);

}  // namespace vorn::query
