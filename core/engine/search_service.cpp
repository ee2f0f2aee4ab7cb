#include "core/engine/search_service.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/db/vectors.h"
#include "core/log/log.h"
#include "core/platform/process.h"
#include "core/query/post_process.h"
#include "core/query/relation_words.h"
#include "core/query/rerank.h"
#include "core/query/snippet.h"
#include "core/worker_pool/pool.h"

namespace vorn::engine {
namespace {

auto logger() { return log::get("vornpdf::search"); }

Error cancelled_error() { return Error{std::string(kSearchCancelled)}; }

// The reranker's limits of a model set: pages, files, score weight and the memory it needs.
struct RerankLimits {
  std::size_t max_hits;
  std::size_t max_files;
  float weight;
  std::uint64_t memory_needed;
};
RerankLimits rerank_limits(embed::EmbeddingModel model) {
  if (model == embed::EmbeddingModel::MultilingualGranite) return {8, 3, 0.0018f, 800ull << 20};
  return {15, 5, 0.003f, 512ull << 20};
}

using HitKeys = std::vector<query::PageKey>;
HitKeys keys_of(std::span<const query::SearchHit> hits) {
  HitKeys keys;
  keys.reserve(hits.size());
  for (const auto& hit : hits) keys.emplace_back(hit.file_id, hit.page_num);
  return keys;
}
HitKeys keys_at(std::span<const query::SearchHit> hits, std::span<const std::size_t> indices) {
  HitKeys keys;
  keys.reserve(indices.size());
  for (std::size_t i : indices) keys.emplace_back(hits[i].file_id, hits[i].page_num);
  return keys;
}

// A case-sensitive or exact-words search never searches by meaning, nor does a query that is
// not plain text.
bool meaning_allowed(const query::SearchRequest& request) {
  return !request.match_case &&
         request.mode != static_cast<std::uint8_t>(query::SearchMode::ExactWords) &&
         query::should_search_by_meaning(request.query);
}

// Keeps a search's connection reachable by its cancel switch while a stage runs on it.
class Attached {
 public:
  Attached(SearchCancel& cancel, bool ok) : cancel_(cancel), ok_(ok) {}
  ~Attached();
  bool ok() const { return ok_; }

 private:
  SearchCancel& cancel_;
  bool ok_;
};

}  // namespace

// One-entry caches, so that repeating a search with unchanged results asks the semantic
// worker nothing.
struct SearchService::Caches {
  std::mutex mutex;
  std::optional<std::tuple<std::string, embed::EmbeddingModel, std::vector<float>>> query_vector;
  std::optional<std::tuple<embed::EmbeddingModel, std::string, HitKeys, std::vector<float>>> rerank;
  std::optional<std::tuple<std::string, HitKeys, std::vector<std::pair<std::size_t, std::string>>>>
      snippets;
};

bool is_search_cancelled(const Error& error) { return error.message == kSearchCancelled; }

void SearchCancel::cancel() {
  cancelled_.store(true);
  std::lock_guard lock(mutex_);
  if (running_) running_->interrupt();
}

bool SearchCancel::attach(const db::Connection& conn) {
  std::lock_guard lock(mutex_);
  running_ = conn.interrupt_handle();
  // An interrupt alone would be lost between two statements: a stage that reads a page row
  // for every hit would then go on to its end.
  attached_ = &conn;
  attached_->stop_statements_when(&cancelled_);
  return !cancelled_.load();
}

void SearchCancel::detach() {
  std::lock_guard lock(mutex_);
  running_.reset();
  if (attached_) attached_->stop_statements_when(nullptr);
  attached_ = nullptr;
}

namespace {
Attached::~Attached() { cancel_.detach(); }
}  // namespace

SearchService::SearchService(SearchServiceOptions options)
    : options_(std::move(options)),
      connections_(options_.index_path, options_.on_damage),
      caches_(std::make_unique<Caches>()) {}

SearchService::~SearchService() = default;

Result<db::Connection*> SearchService::connection() { return connections_.for_this_thread(); }

void SearchService::cancel_all() {
  std::lock_guard lock(running_mutex_);
  for (SearchCancel* cancel : running_) cancel->cancel();
}

void SearchService::forget_index() {
  store_.clear();
  std::lock_guard lock(caches_->mutex);
  caches_->query_vector.reset();
  caches_->rerank.reset();
  caches_->snippets.reset();
}

Result<query::SearchOutcome> SearchService::run_core_search(
    db::Connection& conn, const query::SearchRequest& request,
    const std::optional<query::SemanticInput>& semantic, SearchCancel& cancel) {
  Attached attached(cancel, cancel.attach(conn));
  if (!attached.ok()) return std::unexpected(cancelled_error());
  auto outcome = query::run_smart_search(conn, request, semantic);
  if (cancel.cancelled()) return std::unexpected(cancelled_error());
  if (!outcome) return make_error(outcome.error().message);
  return std::move(*outcome);
}

namespace {

// Registers a run for cancel_all while it lasts; a run without a switch of its own gets one.
class RunScope {
 public:
  RunScope(std::mutex& mutex, std::vector<SearchCancel*>& running, SearchCancel* given)
      : mutex_(mutex), running_(running), cancel_(given ? given : &own_) {
    std::lock_guard lock(mutex_);
    running_.push_back(cancel_);
  }
  ~RunScope() {
    std::lock_guard lock(mutex_);
    std::erase(running_, cancel_);
  }
  SearchCancel& cancel() { return *cancel_; }

 private:
  std::mutex& mutex_;
  std::vector<SearchCancel*>& running_;
  SearchCancel own_;
  SearchCancel* cancel_;
};

}  // namespace

Result<query::SearchOutcome> SearchService::search_keywords(const query::SearchRequest& request,
                                                            SearchCancel* cancel) {
  RunScope run(running_mutex_, running_, cancel);
  auto conn = connections_.for_this_thread();
  if (!conn) return std::unexpected(conn.error());
  return run_core_search(**conn, request, std::nullopt, run.cancel());
}

std::optional<embed::EmbeddingModel> SearchService::model_for_search() {
  if (!options_.workers) return std::nullopt;
  if (options_.semantic_enabled && !options_.semantic_enabled()) return std::nullopt;
  auto conn = connections_.for_this_thread();
  if (!conn) return std::nullopt;
  auto id = db::read_index_embedding_model(**conn);
  if (!id || !*id) return std::nullopt;
  const auto model = embed::parse_embedding_model_id(**id);
  if (!model || !embed::check_embedding_model_files(*model, options_.models_dir)) {
    return std::nullopt;
  }
  return model;
}

bool SearchService::meaning_applies(const query::SearchRequest& request) {
  return meaning_allowed(request) && model_for_search().has_value();
}

Result<std::vector<float>> SearchService::embed_query(embed::EmbeddingModel model,
                                                      const std::string& text) {
  {
    std::lock_guard lock(caches_->mutex);
    if (const auto& c = caches_->query_vector;
        c && std::get<0>(*c) == text && std::get<1>(*c) == model) {
      return std::get<2>(*c);
    }
  }
  auto vector = worker::embed_query_text(
      *options_.workers, model, embed::build_model_dir_path(model, options_.models_dir), text);
  if (!vector) return std::unexpected(vector.error());
  std::lock_guard lock(caches_->mutex);
  caches_->query_vector.emplace(text, model, *vector);
  return vector;
}

void SearchService::rerank(db::Connection& conn, embed::EmbeddingModel model,
                           const std::string& text, MeaningOutcome& out, SearchCancel& cancel) {
  if (!embed::check_reranker_model_files(model, options_.models_dir)) return;
  const RerankLimits limits = rerank_limits(model);
  if (worker::worker_memory_budget(platform::system_memory()) < limits.memory_needed) return;
  auto& hits = out.outcome.hits;
  const auto warn = [&](const std::string& why) {
    const std::string line = "reranking failed, keeping fused order: " + why;
    logger()->warn("{}", line);
    out.warnings.push_back(line);
  };
  db::DbResult<query::RerankPassages> passages = [&] {
    Attached attached(cancel, cancel.attach(conn));
    return query::load_rerank_passages(conn, text, hits, limits.max_files, limits.max_hits);
  }();
  if (cancel.cancelled()) return;
  if (!passages) return warn(passages.error().message);
  if (passages->indices.size() < 2) return;
  HitKeys keys = keys_at(hits, passages->indices);
  std::optional<std::vector<float>> scores;
  {
    std::lock_guard lock(caches_->mutex);
    if (const auto& c = caches_->rerank;
        c && std::get<0>(*c) == model && std::get<1>(*c) == text && std::get<2>(*c) == keys) {
      scores = std::get<3>(*c);
    }
  }
  if (!scores) {
    auto answer = worker::call_semantic_worker(
        *options_.workers,
        protocol::request::Rerank{model, embed::build_model_dir_path(model, options_.models_dir),
                                  text, std::move(passages->passages)});
    if (!answer) return warn(answer.error().message);
    auto* reranked = std::get_if<protocol::response::Reranked>(&*answer);
    if (!reranked) {
      const auto* error = std::get_if<protocol::response::Error>(&*answer);
      return warn(error ? error->message : std::string(worker::kUnexpectedResponse));
    }
    scores = std::move(reranked->scores);
    std::lock_guard lock(caches_->mutex);
    caches_->rerank.emplace(model, text, keys, *scores);
  }
  query::apply_rerank_order(hits, passages->indices, *scores, limits.weight,
                            query::is_short_query(text));
  out.reranked = true;
}

void SearchService::land_snippets(db::Connection& conn, embed::EmbeddingModel model,
                                  const std::string& text, std::span<const float> query_vector,
                                  MeaningOutcome& out, SearchCancel& cancel) {
  auto& hits = out.outcome.hits;
  HitKeys keys = keys_of(hits);
  std::optional<std::vector<std::pair<std::size_t, std::string>>> pairs;
  {
    std::lock_guard lock(caches_->mutex);
    if (const auto& c = caches_->snippets;
        c && std::get<0>(*c) == text && std::get<1>(*c) == keys) {
      pairs = std::get<2>(*c);
    }
  }
  if (!pairs) {
    db::DbResult<std::vector<query::SnippetCandidates>> candidates = [&] {
      Attached attached(cancel, cancel.attach(conn));
      return query::load_rerank_page_texts(conn, hits);
    }();
    if (!candidates || cancel.cancelled()) return;  // loader failures are silent
    std::vector<std::string> sentences;
    for (const auto& c : *candidates) {
      sentences.insert(sentences.end(), c.sentences.begin(), c.sentences.end());
    }
    pairs.emplace();
    if (!sentences.empty()) {
      const std::size_t sentence_count = sentences.size();
      auto answer = worker::call_semantic_worker(
          *options_.workers,
          protocol::request::Embed{model, embed::build_model_dir_path(model, options_.models_dir),
                                   std::move(sentences), false});
      std::string failure;
      const protocol::response::Embedded* embedded = nullptr;
      if (!answer) {
        failure = answer.error().message;
      } else if (embedded = std::get_if<protocol::response::Embedded>(&*answer); !embedded) {
        const auto* error = std::get_if<protocol::response::Error>(&*answer);
        failure = error ? error->message : std::string(worker::kUnexpectedResponse);
      } else if (embedded->vectors.size() != sentence_count) {
        failure = "unexpected embedding count";
      }
      if (!failure.empty()) {
        const std::string line = "snippet landing failed: " + failure;
        logger()->warn("{}", line);
        out.warnings.push_back(line);
        return;
      }
      std::size_t next = 0;
      for (const auto& c : *candidates) {
        std::size_t best = 0;
        float best_score = -std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < c.sentences.size(); ++i) {
          const auto& v = embedded->vectors[next + i];
          const std::size_t n = std::min(v.size(), query_vector.size());
          float score = 0.0f;
          for (std::size_t k = 0; k < n; ++k) score += v[k] * query_vector[k];
          if (score >= best_score) {  // among equal scores the later sentence wins
            best_score = score;
            best = i;
          }
        }
        pairs->emplace_back(c.hit_index, c.sentences[best]);
        next += c.sentences.size();
      }
    }
    std::lock_guard lock(caches_->mutex);
    caches_->snippets.emplace(text, keys, *pairs);
  }
  for (const auto& [index, sentence] : *pairs) {
    if (index < hits.size()) hits[index].snippet = query::trim_snippet_around_highlight(sentence);
  }
  out.snippets_landed = !pairs->empty();
}

Result<MeaningOutcome> SearchService::search_with_meaning(const query::SearchRequest& request,
                                                          SearchCancel* given,
                                                          bool keyword_fallback) {
  RunScope run(running_mutex_, running_, given);
  SearchCancel& cancel = run.cancel();
  auto conn = connections_.for_this_thread();
  if (!conn) return std::unexpected(conn.error());
  MeaningOutcome out;
  std::optional<embed::EmbeddingModel> model;
  if (meaning_allowed(request)) model = model_for_search();
  std::optional<std::vector<float>> vector;
  if (model) {
    auto embedded = embed_query(*model, request.query);
    if (embedded) {
      vector = std::move(*embedded);
    } else {
      const std::string line =
          "query embedding failed, searching without meaning: " + embedded.error().message;
      logger()->warn("{}", line);
      out.warnings.push_back(line);
    }
  }
  if (cancel.cancelled()) return std::unexpected(cancelled_error());
  if (!vector) {
    if (!keyword_fallback) {
      out.searched = false;
      return out;
    }
    auto outcome = run_core_search(**conn, request, std::nullopt, cancel);
    if (!outcome) return std::unexpected(outcome.error());
    out.outcome = std::move(*outcome);
    return out;
  }
  auto outcome = store_.use([&](query::VectorStore& store) {
    query::SemanticInput semantic{&store, std::string(embed::model_id(*model)), *vector};
    return run_core_search(**conn, request, semantic, cancel);
  });
  if (!outcome) return std::unexpected(outcome.error());
  out.outcome = std::move(*outcome);
  out.meaning_used = true;
  if (cancel.cancelled()) return std::unexpected(cancelled_error());
  rerank(**conn, *model, request.query, out, cancel);
  if (cancel.cancelled()) return std::unexpected(cancelled_error());
  land_snippets(**conn, *model, request.query, *vector, out, cancel);
  if (cancel.cancelled()) return std::unexpected(cancelled_error());
  return out;
}

Result<MeaningOutcome> SearchService::search(const query::SearchRequest& request,
                                             SearchCancel* cancel) {
  return search_with_meaning(request, cancel);
}

}  // namespace vorn::engine
