#pragma once
// Searching the index from any thread without waiting for the indexer: each calling thread gets
// a read-only connection of its own, the vector store is shared behind a lock of its own, and
// the meaning model's work (query embedding, reranking, snippet sentences) goes to the semantic
// worker. The indexer's writer lock is never taken.
//
// A front end's search runs in two stages, so that keyword results show before the semantic
// worker is asked anything:
//
//   engine::SearchCancel cancel;                       // share with the thread that may cancel
//   auto first = search.search_keywords(request, &cancel);        // provisional list
//   if (search.meaning_applies(request)) {
//     auto refined = search.search_with_meaning(request, &cancel); // vector, rerank, snippets
//   }
//   // elsewhere, when the query changed: cancel.cancel();  (or search.cancel_all())
//
// `search` is the whole chain behind one call: the meaning stage, which runs the keyword search
// by itself when the request or the index cannot use meaning. A cancelled call returns an error
// for which is_search_cancelled holds; other errors carry a message for the user ("Search
// failed: ...").
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/db/sqlite.h"
#include "core/engine/model_status.h"
#include "core/engine/read_connections.h"
#include "core/error.h"
#include "core/query/search_request.h"
#include "core/query/smart.h"
#include "core/query/vector_store.h"

namespace vorn::worker {
struct WorkerPool;
}

namespace vorn::engine {

inline constexpr std::string_view kSearchCancelled = "search cancelled";
bool is_search_cancelled(const Error& error);

// The cancel switch of one search run. Cancelling interrupts the statement running on the
// search's connection, fails every statement the stage starts after it, and makes the run stop
// before its next stage.
class SearchCancel {
 public:
  void cancel();
  bool cancelled() const { return cancelled_.load(); }

  // The search service's side: while a stage runs on `conn`, a cancel interrupts it. False
  // when the run is already cancelled. Both on the thread that uses `conn`.
  bool attach(const db::Connection& conn);
  void detach();

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::optional<db::InterruptHandle> running_;
  const db::Connection* attached_ = nullptr;  // its statements look at cancelled_
};

// The result of the meaning stage.
struct MeaningOutcome {
  query::SearchOutcome outcome;
  bool meaning_used = false;  // a query vector took part in the search
  bool reranked = false;      // the reranker reordered the best hits
  bool snippets_landed = false;
  bool searched = true;  // false: no search ran (no query vector, and no keyword search asked)
  // Why a stage was left out ("query embedding failed, ..."), already logged; empty when none.
  std::vector<std::string> warnings;
};

struct SearchServiceOptions {
  std::filesystem::path index_path;
  std::filesystem::path models_dir;
  std::shared_ptr<worker::WorkerPool> workers;  // none: no search by meaning
  // Whether search by meaning is switched on (read at every search); empty means on.
  std::function<bool()> semantic_enabled;
  // Runs when a read finds the index damaged.
  std::function<void()> on_damage;
};

class SearchService {
 public:
  explicit SearchService(SearchServiceOptions options);
  SearchService(const SearchService&) = delete;
  SearchService& operator=(const SearchService&) = delete;
  ~SearchService();

  // The keyword and smart search without a query vector (exact-words requests run as typed).
  Result<query::SearchOutcome> search_keywords(const query::SearchRequest& request,
                                               SearchCancel* cancel = nullptr);
  // Whether the request can be searched by meaning: not case-sensitive, not exact words, plain
  // text, and a usable model in the index.
  bool meaning_applies(const query::SearchRequest& request);
  // The refinement: the query embedded by the semantic worker, the smart search with its vector,
  // the best hits reranked and meaning hits given the sentence closest to the query. A stage
  // that fails is left out with a warning; without a usable model or query vector this is the
  // keyword search, unless the caller holds that answer already (`keyword_fallback` false):
  // then nothing is searched and `searched` is false.
  Result<MeaningOutcome> search_with_meaning(const query::SearchRequest& request,
                                             SearchCancel* cancel = nullptr,
                                             bool keyword_fallback = true);
  // The final list in one call (search_with_meaning; no provisional list).
  Result<MeaningOutcome> search(const query::SearchRequest& request,
                                SearchCancel* cancel = nullptr);

  // The meaning model a search would use now, when its files are present.
  std::optional<embed::EmbeddingModel> model_for_search();
  // Interrupts every search running now (each returns is_search_cancelled).
  void cancel_all();
  // Drops the loaded vectors and the cached query vector, rerank scores and snippets: the index
  // they came from was emptied.
  void forget_index();
  // The calling thread's read-only connection, for other queries of the front end (details,
  // completions); never the indexer's.
  Result<db::Connection*> connection();

 private:
  struct Caches;
  Result<query::SearchOutcome> run_core_search(db::Connection& conn,
                                               const query::SearchRequest& request,
                                               const std::optional<query::SemanticInput>& semantic,
                                               SearchCancel& cancel);
  Result<std::vector<float>> embed_query(embed::EmbeddingModel model, const std::string& text);
  void rerank(db::Connection& conn, embed::EmbeddingModel model, const std::string& text,
              MeaningOutcome& out, SearchCancel& cancel);
  void land_snippets(db::Connection& conn, embed::EmbeddingModel model, const std::string& text,
                     std::span<const float> query_vector, MeaningOutcome& out,
                     SearchCancel& cancel);

  SearchServiceOptions options_;
  ReadConnections connections_;
  query::SharedVectorStore store_;
  std::unique_ptr<Caches> caches_;
  std::mutex running_mutex_;
  std::vector<SearchCancel*> running_;  // guarded by running_mutex_
};

}  // namespace vorn::engine
