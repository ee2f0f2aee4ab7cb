#pragma once
// The search entry of the core: one request becomes one ranked list of result pages with the
// lines that tell how the query was read. The exact-words search runs one keyword search of the
// query as typed; the smart search fuses keyword sub-searches of different strictness, the near
// search of relation queries and the search by meaning.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/query/expansions.h"
#include "core/query/post_process.h"
#include "core/query/search_hit.h"
#include "core/query/search_request.h"
#include "core/query/vector_store.h"

namespace vorn::query {

enum class SearchMode : std::uint8_t { Smart = 0, ExactWords = 1, Partial = 2, CloseSpelling = 3 };

// The largest result limit a search accepts; larger limits are held at it.
inline constexpr std::uint64_t kMaxSearchLimit = 2000;

struct SemanticInput {
  VectorStore* store = nullptr;  // locked by the caller; none when meaning search is not used
  std::string model_id;          // the embedding model whose vectors the store holds
  std::vector<float> query_vector;
};

struct SearchOutcome {
  std::vector<SearchHit> hits;
  std::vector<std::string> missing_everywhere;
  std::vector<ExplanationLine> explanations;
  std::vector<std::string> alternative_terms;
  std::unordered_map<std::int64_t, std::uint64_t> duplicate_counts;
  std::unordered_map<std::int64_t, FileMeta> file_metadata;
  bool close_spellings_used = false;
  // The hits ranked below the limit and left out (of the candidates looked at), so that a list
  // at the limit can say it is not all there is, and which files lost pages to it.
  struct CutHit {
    std::int64_t file_id = 0;
    bool weaker = false;
  };
  std::vector<CutHit> beyond_limit;
};

db::DbResult<SearchOutcome> run_smart_search(db::Connection& conn, const SearchRequest& request,
                                             const std::optional<SemanticInput>& semantic = {});

// 0.3 for the multilingual model, whose similarities run high; 1.0 for every other model.
float get_semantic_model_weight(std::string_view model_id);

using PageKey = std::pair<std::int64_t, std::uint32_t>;  // (file id, page number)
struct PageKeyHash {
  std::size_t operator()(const PageKey& k) const {
    return std::hash<std::int64_t>{}(k.first) * 31 + k.second;
  }
};
using PageKeySet = std::unordered_set<PageKey, PageKeyHash>;

// A fused page stays when it scores at least `cut`, or the words found it, or it is among the
// first ten meaning pages.
bool keep_fused_hit(const SearchHit& hit, float cut, const PageKeySet& keyword_keys,
                    const PageKeySet& top_meaning_keys);

// The ranked lists that smart search fuses, each best first.
struct RankedLists {
  std::vector<SearchHit> all_words;       // A
  std::vector<SearchHit> partial;         // B
  std::vector<SearchHit> near;            // N
  std::vector<SearchHit> close_spelling;  // F
  std::vector<SearchHit> meaning;         // S
};

// Reciprocal-rank fusion (weight / (rank + 61) over the first 50 ranks), the cut at 0.35 × the
// best score, and the `keyword_only` and `weaker` flags.
std::vector<SearchHit> fuse_ranked_lists(const RankedLists& lists, float meaning_weight,
                                         bool meaning_used,
                                         const std::optional<std::string>& rarest_term);

}  // namespace vorn::query
