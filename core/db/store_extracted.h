#pragma once
// Storing everything the index keeps about one extracted PDF, in one transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/db/paths.h"
#include "core/db/sqlite.h"
#include "core/db/text_services.h"
#include "core/protocol/records.h"

namespace vorn::db {

inline constexpr std::int64_t kOcrVersion = 1;

// The worker's extraction of one PDF and the file facts the indexer holds.
struct ExtractedFile {
  PathKey path;
  std::int64_t mtime_secs = 0;
  std::int64_t size_bytes = 0;
  std::vector<worker::ExtractedPage> pages;
  std::vector<worker::OutlineEntry> outline;
  std::uint32_t ocr_priority = 0;
  // None keeps the earlier author, creation time and information state of the row; pass none
  // when the information could not be read, so the information pass reads it later.
  std::optional<worker::PdfInfo> info;
  std::string file_hash;
  std::vector<worker::PageRegions> ocr_regions;
};

// Writes the file row, its pages, acronyms and OCR jobs, keeping earlier OCR text of an
// unchanged file and the vectors of unchanged pages. Returns the file id. On failure nothing
// of the file changes.
// Uses `services.analyze_text_pages`, `analyze_ocr_page`, `extract_acronym_definitions`,
// `is_meaningful_title` and `detect_english_text`.
DbResult<std::int64_t> store_extracted_file(Connection& conn, const ExtractedFile& file,
                                            const TextServices& services);

// The content hash of a document: "t:" and a digest of the page texts when they hold at least
// 40 letters or digits, else "b:" and the file hash, else "".
std::string compute_content_hash(const std::vector<worker::ExtractedPage>& pages,
                                 const std::string& file_hash);

}  // namespace vorn::db
