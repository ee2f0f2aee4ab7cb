#pragma once
// The OCR queue: pages waiting for recognition, whole or by picture regions.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/protocol/records.h"

namespace vorn::db {

// One unit of OCR work. A job with regions always has exactly one page.
struct OcrJob {
  std::filesystem::path path;
  std::vector<std::uint32_t> pages;         // ascending, never empty
  std::vector<protocol::NormRect> regions;  // empty for whole pages
  std::int64_t file_id = 0;
};

// The next job, or none when no page waits. Nothing is claimed: the same job comes back until
// its row is removed, its priority changes or it is given up. Pages given up are not handed out.
DbResult<std::optional<OcrJob>> take_next_ocr_job(Connection& conn, std::uint64_t max_pages);

// Records one failed attempt and why (`reason`). True: the page stays queued (at a lower
// priority). False: it was given up after its third failure (see give_up_ocr_job), or was not
// queued.
DbResult<bool> note_ocr_failure(Connection& conn, std::int64_t file_id, std::uint32_t page_num,
                                std::string_view reason);

// Gives a page up without text: it keeps its queue row, so that its file stays partly read
// ("partial_ocr") and counts it as not read, but is not handed out again until the file is
// indexed anew; the file's error text names the pages given up and the last `reason`. Runs in a
// transaction of its own.
DbResult<void> give_up_ocr_job(Connection& conn, std::int64_t file_id, std::uint32_t page_num,
                               std::string_view reason);

// Takes one page out of the queue without text, in a transaction of its own.
DbResult<void> skip_ocr_job(Connection& conn, std::int64_t file_id, std::uint32_t page_num);

// Deletes one queue row and recounts the file; runs inside the caller's transaction.
DbResult<void> remove_ocr_job(Connection& conn, std::int64_t file_id, std::uint32_t page_num);

// Recomputes `scanned_pages` and the status of an indexed file from its queue rows; returns the
// number of changed file rows.
DbResult<std::int64_t> refresh_file_ocr_status(Connection& conn, std::int64_t file_id);

// (pages read by OCR, pages waiting in the queue, given-up pages left out); a count whose query
// fails reads 0.
std::pair<std::int64_t, std::int64_t> count_ocr_work(Connection& conn);

}  // namespace vorn::db
