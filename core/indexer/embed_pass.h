#pragma once
// The embedding pass: page texts cut into overlapping word windows, embedded by the meaning
// model in the background worker, and stored as quantised vectors per chunk. One call embeds at
// most one batch of pages; before that it picks the model from the languages of the indexed
// files, starts the one-time download of missing model files and clears another model's vectors.
#include <cstdint>

#include "core/indexer/handle.h"

namespace vorn::indexer {

inline constexpr std::int64_t kLanguageFilesPerCall = 500;
inline constexpr std::int64_t kEmbedBatchPages = 32;
inline constexpr std::uint32_t kEmbedPageRetirement = 3;
inline constexpr std::uint32_t kEmbedFailureStreakLimit = 3;

// True when a batch was stored, or when nothing was to be embedded but language detection
// classified a full round of files (more may wait). Never fails.
bool embed_pending_pages(IndexerHandle& handle);

// Starts the download of the model's files unless one is running, this model's download
// failed before (until the embedding state is reset), or the handle's downloads wait for the
// first-run setup and `setup_answered` (from the caller's settings snapshot) is false.
void start_model_download_once(IndexerHandle& handle, embed::EmbeddingModel model,
                               bool setup_answered);

}  // namespace vorn::indexer
