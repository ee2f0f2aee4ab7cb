// The engine's search service as the search controller's backend.
#include <mutex>
#include <optional>

#include "app/controller/search.h"
#include "core/engine/search_service.h"
#include "core/platform/path_key.h"
#include "core/query/completion.h"
#include "core/query/file_details.h"
#include "core/query/files.h"
#include "core/query/parse.h"
#include "core/query/post_process.h"

namespace vorn::app {

namespace {

class EngineSearchBackend final : public SearchBackend {
 public:
  explicit EngineSearchBackend(engine::SearchService& service) : service_(service) {}

  Result<query::SearchOutcome> search_keywords(const query::SearchRequest& request,
                                               engine::SearchCancel& cancel) override {
    return service_.search_keywords(request, &cancel);
  }
  bool meaning_applies(const query::SearchRequest& request) override {
    return service_.meaning_applies(request);
  }
  Result<std::pair<query::SearchOutcome, bool>> search_with_meaning(
      const query::SearchRequest& request, engine::SearchCancel& cancel,
      bool keyword_answer_held) override {
    auto r = service_.search_with_meaning(request, &cancel, !keyword_answer_held);
    if (!r) return std::unexpected(r.error());
    return std::pair{std::move(r->outcome), r->meaning_used};
  }
  Result<void> order_newest_first(std::vector<query::SearchHit>& hits) override {
    auto conn = service_.connection();
    if (!conn) return std::unexpected(conn.error());
    if (auto r = query::sort_hits_by_file_mtime(**conn, hits); !r) {
      return make_error(r.error().message);
    }
    return {};
  }
  Result<std::optional<std::string>> suggest(std::string_view text) override {
    auto conn = service_.connection();
    if (!conn) return std::unexpected(conn.error());
    {
      std::lock_guard lock(mutex_);
      interrupt_ = (*conn)->interrupt_handle();
    }
    auto r = query::suggest_vocab_terms(**conn, text);
    std::lock_guard lock(mutex_);
    interrupt_.reset();
    if (!r) return make_error(r.error().message);
    return *r;
  }
  // Only a running completion query is interrupted, never a lookup on the same connection.
  void interrupt_suggestion() override {
    std::lock_guard lock(mutex_);
    if (interrupt_) interrupt_->interrupt();
  }
  void warm_up() override {
    if (!service_.model_for_search()) return;
    query::SearchRequest request;
    request.query = "warm up";
    request.limit = 1;
    // Only the embedding is wanted: without a query vector no keyword search runs.
    (void)service_.search_with_meaning(request, nullptr, /*keyword_fallback=*/false);
  }
  Result<std::optional<std::pair<std::int64_t, std::string>>> find_file(
      const std::filesystem::path& path) override {
    auto conn = service_.connection();
    if (!conn) return std::unexpected(conn.error());
    auto r = query::find_file_by_path_key(**conn, platform::make_path_key(path).key);
    if (!r) return make_error(r.error().message);
    return *r;
  }
  Result<bool> any_file_passes(const query::SearchFilters& filters,
                               std::string_view query) override {
    auto conn = service_.connection();
    if (!conn) return std::unexpected(conn.error());
    auto ids = query::select_filtered_file_ids(**conn, filters, query::parse_query(query));
    if (!ids) return make_error(ids.error().message);
    return !*ids || !(*ids)->empty();
  }

 private:
  engine::SearchService& service_;
  std::mutex mutex_;
  std::optional<db::InterruptHandle> interrupt_;  // set while a completion query runs
};

}  // namespace

std::unique_ptr<SearchBackend> make_engine_search_backend(engine::SearchService& service) {
  return std::make_unique<EngineSearchBackend>(service);
}

}  // namespace vorn::app
