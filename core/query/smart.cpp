#include "core/query/smart.h"

#include <algorithm>

#include "core/embed/model_catalogue.h"
#include "core/query/copies.h"
#include "core/query/figures.h"
#include "core/query/gather.h"
#include "core/query/highlight.h"
#include "core/query/intent_columns.h"
#include "core/query/near.h"
#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/query/ranked.h"
#include "core/query/semantic.h"
#include "core/query/term_stats.h"
#include "core/query/word_runs.h"

namespace vorn::query {

namespace {

using Hits = std::vector<SearchHit>;

constexpr std::size_t kWeightedRanks = 50;
constexpr float kRankOffset = 61.0f;
constexpr float kCutFraction = 0.35f;
constexpr std::size_t kTopMeaningPages = 10;
constexpr std::uint64_t kPartialLimit = 100;
constexpr std::size_t kMeaningLimit = 20;
constexpr std::size_t kFigurePages = 50;

PageKey key_of(const SearchHit& h) { return {h.file_id, h.page_num}; }

PageKeySet keys_of(const Hits& hits, std::size_t count = SIZE_MAX) {
  PageKeySet keys;
  for (std::size_t i = 0; i < hits.size() && i < count; ++i) keys.insert(key_of(hits[i]));
  return keys;
}

std::uint64_t clamp_limit(std::uint64_t limit) {
  return std::clamp<std::uint64_t>(limit, 1, kMaxSearchLimit);
}

std::vector<TermGroup> sorted_by_first_word(std::vector<TermGroup> groups) {
  std::stable_sort(groups.begin(), groups.end(), [](const TermGroup& a, const TermGroup& b) {
    return a.first_term < b.first_term;
  });
  return groups;
}

// The figure lookup and the two maps that end both searches.
db::DbResult<void> finish_outcome(db::Connection& conn, SearchOutcome& out,
                                  std::span<const HighlightTerm> terms, const IntentPlan& plan) {
  if (auto r =
          find_figure_hits(conn, out.hits, std::min(out.hits.size(), kFigurePages), terms, plan);
      !r) {
    return r;
  }
  auto dups = count_duplicates_for_hits(conn, out.hits);
  if (!dups) return db::fail(dups.error());
  out.duplicate_counts = std::move(*dups);
  auto meta = attach_file_metadata(conn, out.hits);
  if (!meta) return db::fail(meta.error());
  out.file_metadata = std::move(*meta);
  return {};
}

// Keeps the best `limit` hits and notes the ones left out.
void cut_to_limit(SearchOutcome& out, std::uint64_t limit) {
  if (out.hits.size() <= limit) return;
  out.beyond_limit.reserve(out.hits.size() - limit);
  for (auto it = out.hits.begin() + static_cast<std::ptrdiff_t>(limit); it != out.hits.end();
       ++it) {
    out.beyond_limit.push_back({it->file_id, it->weaker});
  }
  out.hits.resize(limit);
}

// Runs of plain words are searched as the phrases they would be in quotes.
db::DbResult<SearchOutcome> run_exact_words_search(db::Connection& conn,
                                                   const SearchRequest& request,
                                                   std::uint64_t limit, std::uint64_t candidates) {
  SearchRequest copy = request;
  copy.limit = candidates;
  const ParsedQuery parsed = quote_word_runs(parse_query(request.query), request.query);
  auto plan = plan_intent_columns(conn, parsed.terms, {});
  if (!plan) return db::fail(plan.error());
  const auto planned = plan_query_terms(parsed, {}, {});
  const auto terms = collect_highlight_terms(planned, 1);

  SearchOutcome out;
  TermFrequencyCache cache;
  auto hits = gather_keyword_hits(conn, copy, {parsed, true}, cache);
  if (!hits) return db::fail(hits.error());
  out.hits = std::move(*hits);
  for (auto& h : out.hits) h.keyword_only = true;
  order_and_merge_hits(out.hits, is_short_query(parsed));
  if (auto r = merge_duplicate_hits(conn, out.hits); !r) return db::fail(r.error());
  cut_to_limit(out, limit);
  build_hit_texts(out.hits);
  if (auto r = finish_outcome(conn, out, terms, *plan); !r) return db::fail(r.error());
  return out;
}

// Whether the index holds, in `columns`, a form of a planned term shown as `label`.
db::DbResult<bool> holds_term_labelled(db::Connection& conn, std::span<const PlannedTerm> planned,
                                       std::string_view label, std::string_view columns) {
  for (const PlannedTerm& term : planned) {
    if (term.texts.empty() || term.texts.front() != label) continue;
    auto held = index_holds_term(conn, term, static_cast<std::uint8_t>(SearchMode::Smart), columns);
    if (!held) return db::fail(held.error());
    if (*held) return true;
  }
  return false;
}

}  // namespace

float get_semantic_model_weight(std::string_view model_id) {
  return model_id == embed::model_id(embed::EmbeddingModel::MultilingualGranite) ? 0.3f : 1.0f;
}

bool keep_fused_hit(const SearchHit& hit, float cut, const PageKeySet& keyword_keys,
                    const PageKeySet& top_meaning_keys) {
  const PageKey key = key_of(hit);
  return hit.score >= cut || keyword_keys.contains(key) || top_meaning_keys.contains(key);
}

std::vector<SearchHit> fuse_ranked_lists(const RankedLists& lists, float meaning_weight,
                                         bool meaning_used,
                                         const std::optional<std::string>& rarest_term) {
  PageKeySet keyword_keys = keys_of(lists.all_words);
  for (const auto& h : lists.close_spelling) keyword_keys.insert(key_of(h));
  const PageKeySet meaning_keys = keys_of(lists.meaning);
  const PageKeySet top_meaning_keys = keys_of(lists.meaning, kTopMeaningPages);
  const PageKeySet near_keys = keys_of(lists.near);

  Hits fused;
  std::unordered_map<PageKey, std::size_t, PageKeyHash> index;
  const std::pair<const Hits*, float> order[] = {{&lists.all_words, 1.0f},
                                                 {&lists.partial, 1.0f},
                                                 {&lists.near, 1.0f},
                                                 {&lists.close_spelling, 1.0f},
                                                 {&lists.meaning, meaning_weight}};
  for (const auto& [list, weight] : order) {
    for (std::size_t r = 0; r < list->size(); ++r) {
      const SearchHit& hit = (*list)[r];
      const float contribution =
          r < kWeightedRanks ? weight / (static_cast<float>(r) + kRankOffset) : 0.0f;
      const auto [it, fresh] = index.try_emplace(key_of(hit), fused.size());
      if (fresh) {
        fused.push_back(hit);
        fused.back().score = contribution;
        continue;
      }
      SearchHit& entry = fused[it->second];
      entry.score += contribution;
      if (!entry.chunk_range) entry.chunk_range = hit.chunk_range;
    }
  }
  std::stable_sort(fused.begin(), fused.end(),
                   [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
  const float cut = fused.empty() ? 0.0f : kCutFraction * fused.front().score;
  Hits kept;
  for (auto& hit : fused) {
    if (!keep_fused_hit(hit, cut, keyword_keys, top_meaning_keys)) continue;
    const PageKey key = key_of(hit);
    if (keyword_keys.contains(key)) {
      hit.keyword_only = true;
    } else if (meaning_used) {
      hit.weaker = !meaning_keys.contains(key) && !near_keys.contains(key);
    } else if (near_keys.contains(key)) {
      hit.weaker = false;
    } else if (!rarest_term) {
      hit.weaker = true;
    } else {
      build_missing_terms(hit);
      hit.weaker = std::find(hit.missing_terms.begin(), hit.missing_terms.end(), *rarest_term) !=
                   hit.missing_terms.end();
    }
    kept.push_back(std::move(hit));
  }
  return kept;
}

db::DbResult<SearchOutcome> run_smart_search(db::Connection& conn, const SearchRequest& request,
                                             const std::optional<SemanticInput>& semantic) {
  // One snapshot for every pass; a read has nothing to commit, so it always ends rolled back.
  auto transaction = db::Transaction::begin(conn);
  if (!transaction) return db::fail(transaction.error());
  const std::uint64_t limit = clamp_limit(request.limit);
  const std::uint64_t candidates = std::min<std::uint64_t>(3 * limit, kMaxSearchLimit);
  if (request.mode == static_cast<std::uint8_t>(SearchMode::ExactWords)) {
    return run_exact_words_search(conn, request, limit, candidates);
  }
  const bool case_sensitive = request.match_case;
  const auto& dismissed = request.hints;

  // Readings of the query.
  const ParsedQuery parsed = parse_query(request.query);
  SearchOutcome out;
  auto expansions = find_term_expansions(conn, parsed, dismissed);
  if (!expansions) return db::fail(expansions.error());
  build_also_lines(*expansions, out.explanations, out.alternative_terms);
  for (auto& line : build_looks_for_lines(parsed.terms, dismissed)) {
    out.explanations.push_back(std::move(line));
  }

  TermFrequencyCache cache;
  RankedLists lists;
  const SearchRequest all_words_request = derive_search_request(
      request, *expansions, candidates, static_cast<std::uint8_t>(SearchMode::Smart));
  // Only the hits that survive fusion and the limit get their snippets.
  const QueryReading reading{parsed, true};
  auto all_words = gather_keyword_hits(conn, all_words_request, reading, cache);
  if (!all_words) return db::fail(all_words.error());
  lists.all_words = std::move(*all_words);

  // Spelling variants the index holds, tried only when the words as typed found nothing.
  std::vector<TermGroup> working = *expansions;
  if (lists.all_words.empty() && !case_sensitive && !parsed.terms.empty()) {
    auto variants = check_terms_in_vocab(conn, parsed.terms, *expansions);
    if (!variants) return db::fail(variants.error());
    if (!variants->empty()) {
      std::vector<TermGroup> extended = *expansions;
      extended.insert(extended.end(), variants->begin(), variants->end());
      extended = sorted_by_first_word(std::move(extended));
      auto retry =
          gather_keyword_hits(conn,
                              derive_search_request(request, extended, candidates,
                                                    static_cast<std::uint8_t>(SearchMode::Smart)),
                              reading, cache);
      if (!retry) return db::fail(retry.error());
      if (!retry->empty()) {
        lists.all_words = std::move(*retry);
        working = std::move(extended);
        for (const auto& v : *variants) {
          for (const auto& form : v.forms) add_alternative_term(out.alternative_terms, form.text);
        }
      }
    }
  }

  const auto planned = plan_query_terms(parsed, working, dismissed);
  if (group_term_runs(planned).size() >= 2) {
    auto partial = gather_keyword_hits(
        conn,
        derive_search_request(request, working, std::min(candidates, kPartialLimit),
                              static_cast<std::uint8_t>(SearchMode::Partial)),
        reading, cache);
    if (!partial) return db::fail(partial.error());
    lists.partial = std::move(*partial);
  }

  if (std::find(dismissed.begin(), dismissed.end(), "near") == dismissed.end()) {
    if (const auto sides = split_relation_query(parsed)) {
      out.explanations.push_back({"near", describe_near_sides(*sides), kHeadingNear});
      auto near = expand_near_scopes(conn, all_words_request, reading, *sides, cache);
      if (!near) return db::fail(near.error());
      lists.near = std::move(*near);
    }
  }

  if (lists.all_words.empty() && lists.partial.empty() && lists.near.empty()) {
    auto close = gather_keyword_hits(
        conn,
        derive_search_request(request, *expansions, candidates,
                              static_cast<std::uint8_t>(SearchMode::CloseSpelling)),
        reading, cache);
    if (!close) return db::fail(close.error());
    lists.close_spelling = std::move(*close);
    out.close_spellings_used = !lists.close_spelling.empty();
  }

  float meaning_weight = 1.0f;
  bool meaning_used = false;
  if (semantic && semantic->store) {
    meaning_weight = get_semantic_model_weight(semantic->model_id);
    if (!case_sensitive) {
      auto meaning =
          search_by_meaning(conn, *semantic->store, semantic->model_id, semantic->query_vector,
                            request.query, parsed, request.filters, kMeaningLimit);
      if (!meaning) return db::fail(meaning.error());
      lists.meaning = std::move(*meaning);
      meaning_used = true;
    }
  }

  // The most specific term, read with the same expansions as the all-words search.
  auto rarest = collect_term_stats(conn, planned, cache);
  if (!rarest) return db::fail(rarest.error());

  out.hits = fuse_ranked_lists(lists, meaning_weight, meaning_used, *rarest);

  order_and_merge_hits(out.hits, is_short_query(parsed));
  if (auto r = merge_duplicate_hits(conn, out.hits); !r) return db::fail(r.error());
  cut_to_limit(out, limit);
  build_hit_texts(out.hits);
  auto plan = plan_intent_columns(conn, parsed.terms, dismissed);
  if (!plan) return db::fail(plan.error());
  const auto terms = collect_highlight_terms(planned, 0);

  if (lists.all_words.empty() && !out.hits.empty()) {
    const std::string_view columns = fts_column_set(plan->column_scope, request.match_file_names);
    for (const auto& term : out.hits.front().missing_terms) {
      const bool everywhere = std::all_of(out.hits.begin(), out.hits.end(), [&](const auto& h) {
        return std::find(h.missing_terms.begin(), h.missing_terms.end(), term) !=
               h.missing_terms.end();
      });
      if (!everywhere) continue;
      // The hits shown are the best of the pages holding some of the words, and a word the
      // index holds on pages that hold fewer of the others is among none of them: it is found
      // somewhere all the same.
      auto held = holds_term_labelled(conn, planned, term, columns);
      if (!held) return db::fail(held.error());
      if (!*held) out.missing_everywhere.push_back(term);
    }
  }
  if (auto r = finish_outcome(conn, out, terms, *plan); !r) return db::fail(r.error());
  if (auto r = transaction->roll_back(); !r) return db::fail(r.error());
  return out;
}

}  // namespace vorn::query
