#pragma once
// Page vectors for search by meaning: the pages still to embed, storing their chunk vectors,
// and the model and coverage of what is stored.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"

namespace vorn::db {

inline constexpr std::size_t kEmbeddingHeaderMaxChars = 160;

struct PageToEmbed {
  std::int64_t rowid = 0;
  std::string body;    // exactly as stored, so byte ranges refer to the stored text
  std::string header;  // title (or file name) and innermost section, at most 160 characters
};

struct ChunkVector {
  std::int64_t start_byte = 0;
  std::int64_t end_byte = 0;
  Bytes vec;  // the packed chunk vector blob
};

struct PageVectors {
  std::int64_t page_rowid = 0;
  std::vector<ChunkVector> chunks;
};

// Pages after `after_rowid` without vectors and not waiting for OCR, in rowid order.
DbResult<std::vector<PageToEmbed>> load_pages_to_embed(Connection& conn, std::int64_t after_rowid,
                                                       std::int64_t limit);
// Maps one row (rowid, body, title or file name, context) of the query above.
DbResult<PageToEmbed> build_embedding_input(const Statement& row);
DbResult<void> store_page_vectors(Connection& conn, const std::string& model_id,
                                  const std::vector<PageVectors>& pages);
DbResult<void> clear_embeddings(Connection& conn);
DbResult<std::optional<std::string>> read_index_embedding_model(Connection& conn);
// (pages with vectors, all pages)
DbResult<std::pair<std::int64_t, std::int64_t>> read_embedding_coverage(Connection& conn);

}  // namespace vorn::db
