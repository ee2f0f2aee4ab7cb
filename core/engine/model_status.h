#pragma once
// What the front end shows about search by meaning: which model the index embeds with, whether
// its files are on disk, whether a download runs or failed, and how far embedding has come.
//
//   const engine::ModelStatus status = engine.model_status();
//   if (status.usable()) ...  // the query can be searched by meaning
#include <cstdint>
#include <optional>
#include <string>

#include "core/embed/model_catalogue.h"

namespace vorn::engine {

struct ModelStatus {
  bool semantic_enabled = false;  // the user's switch
  // The model the index embeds with, or the one it is about to use; none before the indexer
  // chose one and while search by meaning is switched off.
  std::optional<embed::EmbeddingModel> model;
  bool model_files_present = false;     // every embedding file of `model` is on disk
  bool reranker_files_present = false;  // every reranker file of `model` is on disk
  bool download_running = false;
  // The message of the last failed download (cleared by a retry).
  std::optional<std::string> download_error;
  std::int64_t embedded_pages = 0;  // pages with vectors of the index's model
  std::int64_t pages_to_embed = 0;  // pages that should have them

  // Whether a search can use the meaning model now.
  bool usable() const { return semantic_enabled && model && model_files_present; }
};

}  // namespace vorn::engine
