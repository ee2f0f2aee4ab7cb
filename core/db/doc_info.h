#pragma once
// Document information (author, creation time, title) and the English mark of indexed files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/db/text_services.h"
#include "core/protocol/records.h"

namespace vorn::db {

inline constexpr std::size_t kLanguageSampleBytes = 20000;

// One file's information. `info` is none when it could not be read (the worker failed or could
// not open the file): the file is then set aside as "read failed" instead of being marked read
// for good, and is asked again after the next start or when it is stored again.
struct DocumentInfoItem {
  std::int64_t file_id = 0;
  std::optional<protocol::PdfInfo> info;
};

// Uses `services.is_meaningful_title`.
DbResult<void> store_document_info(Connection& conn, const std::vector<DocumentInfoItem>& items,
                                   const TextServices& services);

// Up to `limit` (file id, path) pairs of indexed files whose information is still to be read.
DbResult<std::vector<std::pair<std::int64_t, std::filesystem::path>>> list_files_missing_info(
    Connection& conn, std::int64_t limit);

// Gives failed reads another chance; the writer runs it when it opens the index.
DbResult<void> retry_failed_info_reads(Connection& conn);

// 1 English, 0 not English, -1 too little text, from a sample of at most 20,000 bytes.
// Uses `services.detect_english_text`.
std::int64_t language_mark(const std::vector<std::string>& texts, const TextServices& services);

// Marks up to `limit` files whose English mark is unknown; returns how many it examined.
DbResult<std::int64_t> detect_english_files(Connection& conn, std::int64_t limit,
                                            const TextServices& services);

}  // namespace vorn::db
