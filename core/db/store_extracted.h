#pragma once
// Storing everything the index keeps about one extracted PDF, in one transaction. The work is
// split so that the writer's lock is held only to read and to write: read what the index holds
// of the file's earlier version (short, under the lock), prepare every row with no lock held
// (the text analysis is the slow part), then write them in one short transaction.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/db/paths.h"
#include "core/db/sqlite.h"
#include "core/db/text_services.h"
#include "core/platform/path_key.h"
#include "core/protocol/records.h"

namespace vorn::db {

inline constexpr std::int64_t kOcrVersion = 1;

// The worker's extraction of one PDF and the file facts the indexer holds.
struct ExtractedFile {
  platform::PathKey path;
  std::int64_t mtime_secs = 0;
  std::int64_t size_bytes = 0;
  std::vector<protocol::ExtractedPage> pages;
  std::vector<protocol::OutlineEntry> outline;
  std::uint32_t ocr_priority = 0;
  // None keeps the earlier author, creation time and information state of the row; pass none
  // when the information could not be read, so the information pass reads it later.
  std::optional<protocol::PdfInfo> info;
  std::string file_hash;
  std::vector<protocol::PageRegions> ocr_regions;
  // Why the text of some pages stops short, kept as the file's error text; empty when every page
  // was read whole.
  std::string cut;
};

// Earlier text of a page of an unchanged file that carries recognised words.
struct KeptPage {
  std::string source;
  std::string body;  // as written where that was kept, else as indexed
  std::optional<Bytes> blob;
};

struct KeptChunk {
  std::int64_t start_byte = 0;
  std::int64_t end_byte = 0;
  Bytes vec;
};

// Earlier vectors of a page, valid while its text, context and the file's title stay the same.
struct KeptVectors {
  std::string body;
  std::string context;
  std::string model;
  std::vector<KeptChunk> chunks;
};

// What the index holds of the file's earlier version (the row is looked up once).
struct EarlierFile {
  std::optional<std::int64_t> id;
  std::optional<std::string> title;
  bool ocr_stale = false;                             // read by an older OCR
  std::unordered_map<std::uint32_t, KeptPage> pages;  // only of a file unchanged on disk
  std::unordered_map<std::uint32_t, KeptVectors> vectors;
  std::int64_t writer_changes = 0;  // the connection's change count when this was read
};

DbResult<EarlierFile> read_earlier_file(Connection& conn, const ExtractedFile& file);

// One page row as it will be written.
struct PreparedPage {
  std::uint32_t page_num = 0;
  std::string body;  // as stored: CJK split for the full-text index
  // The page's texts as written, for the ones whose index text leaves some of them out.
  std::string written_body, written_context, written_chrome;
  std::string context;
  std::string chrome;
  std::string tags;
  std::int64_t kind = 0;
  std::string source;  // "native" or "ocr"
  std::optional<Bytes> words_blob;
  bool ocr_job = false;
  std::int64_t layout_done = 0;
  std::optional<KeptVectors> vectors;  // earlier vectors still valid for this page
};

// Every row of the file, ready to be written.
struct PreparedFile {
  EarlierFile earlier;
  std::string file_name;
  std::string display_path;
  Bytes path_raw;
  std::string fts_file_name;
  std::optional<std::string> title;
  std::string chrome_keys;
  std::string content_hash;
  std::int64_t english = 0;
  std::int64_t scanned_pages = 0;
  std::vector<text::AcronymPair> acronyms;
  std::vector<PreparedPage> pages;  // one per page of the file, in order
};

// The analysis, with no lock held. Every page of the file gets a row: a page the document
// analysis left out is analysed on its own.
// Uses `services.analyze_text_pages`, `analyze_ocr_page`, `extract_acronym_definitions`,
// `is_meaningful_title` and `detect_english_text`.
PreparedFile prepare_extracted_file(const ExtractedFile& file, EarlierFile earlier,
                                    const TextServices& services);

// Writes the file row, its pages, acronyms and OCR jobs in one immediate transaction and
// returns the file id; on failure nothing of the file changes. When the connection wrote
// anything since `prepared` read the earlier version, that version is read and prepared again
// first (under the caller's lock), so the result is as if everything ran under one lock.
DbResult<std::int64_t> write_prepared_file(Connection& conn, const ExtractedFile& file,
                                           PreparedFile prepared, const TextServices& services);

// The write of `write_prepared_file` alone, for a caller that made sure, under its lock, that
// nothing was written since `prepared` read the earlier version. `prepared` stays as it is, so a
// batch that failed as a whole can write it again.
DbResult<std::int64_t> write_prepared_rows(Connection& conn, const ExtractedFile& file,
                                           const PreparedFile& prepared);

// The three steps in a row, for callers that hold the writer's lock throughout. Keeps earlier
// OCR text of an unchanged file and the vectors of unchanged pages.
DbResult<std::int64_t> store_extracted_file(Connection& conn, const ExtractedFile& file,
                                            const TextServices& services);

// The content hash of a document: "t:" and a digest of the page texts when they hold at least
// 40 letters or digits, else "b:" and the file hash, else "".
std::string compute_content_hash(const std::vector<protocol::ExtractedPage>& pages,
                                 const std::string& file_hash);

}  // namespace vorn::db
