#pragma once
// Storing the answer to an OCR job.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/db/text_services.h"
#include "core/protocol/records.h"

namespace vorn::db {

// Writes the recognised pages (whole-page text, or the new words of picture regions), takes
// them and `missing_pages` out of the queue and recounts the file, in one transaction.
// Uses `services.analyze_ocr_page`, `services.add_known_words`, `services.next_new_word_box` and
// `services.settle_guessed_breaks`.
DbResult<void> store_ocr_page(Connection& conn, std::int64_t file_id,
                              const std::vector<protocol::OcrPageOutput>& pages,
                              const std::vector<std::uint32_t>& missing_pages,
                              const TextServices& services);

// The word boxes of a page's stored OCR blob; none for a NULL or unreadable blob.
std::vector<protocol::OcrWordBox> decode_stored_word_boxes(const std::optional<Bytes>& blob);

// `text` followed, for each recognised line of `words`, by "\n" and its words apart by spaces.
std::string append_region_texts(std::string_view text,
                                const std::vector<protocol::OcrWordBox>& words);

}  // namespace vorn::db
