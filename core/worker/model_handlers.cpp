#include "core/worker/model_handlers.h"

#include <memory>

#include "core/embed/passage_reranker.h"
#include "core/embed/text_embedder.h"
#include "core/worker/model_requests.h"

namespace vorn::worker {

namespace {

// The wire's model numbering is the catalogue's.
embed::EmbeddingModel catalogue_model(protocol::EmbeddingModel model) {
  return static_cast<embed::EmbeddingModel>(static_cast<std::uint8_t>(model));
}

}  // namespace

void install_model_handlers(RequestHandlers& handlers) {
  auto embedder = std::make_shared<std::optional<HeldModel<embed::TextEmbedder>>>();
  handlers.embed = [embedder](protocol::request::Embed& r) {
    return handle_embed_request(
        *embedder, r,
        [](protocol::EmbeddingModel model, const std::filesystem::path& folder, int threads) {
          return embed::load_embedding_model(catalogue_model(model), folder,
                                             static_cast<unsigned>(threads));
        },
        [](embed::TextEmbedder& e, const std::vector<std::string>& texts, bool is_query) {
          return embed::embed_texts(e, texts, is_query);
        });
  };
  auto reranker = std::make_shared<std::optional<HeldModel<embed::PassageReranker>>>();
  handlers.rerank = [reranker](protocol::request::Rerank& r) {
    return handle_rerank_request(
        *reranker, r,
        [](const std::filesystem::path& folder, int threads, int max_pair_tokens) {
          return embed::load_reranker_model(folder, static_cast<unsigned>(threads),
                                            static_cast<unsigned>(max_pair_tokens));
        },
        [](embed::PassageReranker& p, const std::string& query,
           const std::vector<std::string>& passages) {
          return embed::rerank_passages(p, query, passages);
        });
  };
}

}  // namespace vorn::worker
