#pragma once
// The embed and rerank requests of a worker: the loaded model is kept, with the folder it came
// from, until a request names another folder; the old model is released before the new one is
// loaded, and a failed load leaves the slot empty so the next request tries again. Written over
// the model subsystem's operations (load, embed, rerank), which the caller passes in.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/mem/memory_report.h"
#include "core/protocol/messages.h"

namespace vorn::worker {

// A loaded model and the folder it was loaded from.
template <typename Model>
struct HeldModel {
  std::filesystem::path folder;
  Model model;
};

// The models' intra-op threads: the machine's logical processors, clamped to 1..4.
inline int model_thread_count(unsigned logical_processors = std::thread::hardware_concurrency()) {
  return static_cast<int>(std::clamp(logical_processors, 1u, 4u));
}

// The reranker's maximum tokens per (query, passage) pair for a model set.
inline int reranker_max_pair_tokens(protocol::EmbeddingModel model) {
  return model == protocol::EmbeddingModel::EnglishLeafIr ? 384 : 256;
}

namespace detail {

// Failures of the models lie with a resource: the same request may succeed later.
inline protocol::response::Error model_error(std::string message) {
  return protocol::response::Error{std::move(message), false, true};
}

// The held model for `folder`, loading it (after releasing any other) when needed.
template <typename Model, typename Load>
Result<Model*> model_for(std::optional<HeldModel<Model>>& slot, const std::filesystem::path& folder,
                         Load&& load, std::string_view loaded_label) {
  if (slot && slot->folder == folder) return &slot->model;
  slot.reset();
  Result<Model> loaded = load();
  if (!loaded) return std::unexpected(loaded.error());
  slot.emplace(HeldModel<Model>{folder, std::move(*loaded)});
  mem::log_memory_use(loaded_label);
  return &slot->model;
}

}  // namespace detail

// `load(model, folder, threads) -> Result<Embedder>`;
// `embed(Embedder&, texts, is_query) -> Result<vector<vector<float>>>`.
template <typename Embedder, typename Load, typename Embed>
protocol::WorkerResponse handle_embed_request(std::optional<HeldModel<Embedder>>& slot,
                                              const protocol::request::Embed& request, Load&& load,
                                              Embed&& embed) {
  auto embedder = detail::model_for(
      slot, request.model_dir,
      [&] { return load(request.model, request.model_dir, model_thread_count()); },
      "worker embedder loaded");
  if (!embedder) return detail::model_error(embedder.error().message);
  Result<std::vector<std::vector<float>>> vectors =
      embed(**embedder, request.texts, request.is_query);
  mem::log_memory_use("worker embedder ran");
  if (!vectors) return detail::model_error(vectors.error().message);
  return protocol::response::Embedded{std::move(*vectors)};
}

// `load(folder, threads, max_pair_tokens) -> Result<Reranker>`;
// `rerank(Reranker&, query, passages) -> Result<vector<float>>`.
template <typename Reranker, typename Load, typename Rerank>
protocol::WorkerResponse handle_rerank_request(std::optional<HeldModel<Reranker>>& slot,
                                               const protocol::request::Rerank& request,
                                               Load&& load, Rerank&& rerank) {
  auto reranker = detail::model_for(
      slot, request.model_dir,
      [&] {
        return load(request.model_dir, model_thread_count(),
                    reranker_max_pair_tokens(request.model));
      },
      "worker reranker loaded");
  if (!reranker) return detail::model_error(reranker.error().message);
  Result<std::vector<float>> scores = rerank(**reranker, request.query, request.passages);
  mem::log_memory_use("worker reranker ran");
  if (!scores) return detail::model_error(scores.error().message);
  return protocol::response::Reranked{std::move(*scores)};
}

}  // namespace vorn::worker
