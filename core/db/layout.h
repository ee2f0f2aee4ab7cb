#pragma once
// The figure-layout pass: batches of pages waiting for layout detection, and storing what the
// detection found.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/db/sqlite.h"
#include "core/db/text_services.h"
#include "core/protocol/records.h"

namespace vorn::db {

struct LayoutBatchPage {
  std::int64_t rowid = 0;
  std::uint32_t page_num = 0;
  bool context_has_line_break = false;
  bool from_ocr = false;
  std::vector<protocol::OcrWordBox> words;
};

// Waiting pages of one file, ascending, never empty.
struct LayoutBatch {
  std::filesystem::path path;
  std::vector<LayoutBatchPage> pages;
  std::int64_t file_id = 0;
};

// Marks waiting pages of kinds that get no layout pass as done, then returns the next batch of
// the file with the smallest id, or none. Claims nothing.
DbResult<std::optional<LayoutBatch>> take_layout_batch(Connection& conn, std::int64_t max_pages);

// Writes the figures, the figure text and the new tags of every batch page and marks them done.
// Uses the layout members of `services` and `services.parse_caption_label`.
DbResult<void> store_layout_results(Connection& conn, const LayoutBatch& batch,
                                    const std::vector<protocol::PageFigures>& figures,
                                    const TextServices& services);

DbResult<void> mark_pages_layout_done(Connection& conn, const std::vector<std::int64_t>& rowids);

DbResult<std::int64_t> count_layout_todo(Connection& conn);

}  // namespace vorn::db
