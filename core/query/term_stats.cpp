#include "core/query/term_stats.h"

#include <algorithm>
#include <cmath>

#include "core/query/plan.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

// Runs a statement that yields one integer, binding `params` as ?1, ?2, ...; no row counts as 0.
template <typename... Params>
db::DbResult<std::int64_t> read_integer(db::Connection& conn, const std::string& sql,
                                        const Params&... params) {
  std::int64_t value = 0;
  auto walked = conn.for_each_row<std::int64_t>(
      sql, [&](std::int64_t v) { value = v; }, params...);
  if (!walked) return db::fail(walked.error());
  return value;
}

// The smallest text above every text that starts with `prefix` (in binary order).
std::string prefix_upper_bound(std::string_view prefix) {
  std::size_t last_start = 0;
  char32_t last = 0;
  for (std::size_t i = 0; i < prefix.size();) {
    last_start = i;
    last = unicode::decode_utf8(prefix, i);
  }
  char32_t next = last + 1;
  if (next == 0xD800) next = 0xE000;
  if (prefix.empty() || next > 0x10FFFF) return std::string(prefix) + "\xFF";
  std::string upper(prefix.substr(0, last_start));
  unicode::append_utf8(upper, next);
  return upper;
}

db::DbResult<std::int64_t> word_frequency(db::Connection& conn, const HighlightWord& word,
                                          TermFrequencyCache& cache) {
  auto& memo = word.prefix ? cache.prefixes : cache.whole_words;
  if (const auto it = memo.find(word.text); it != memo.end()) return it->second;
  db::DbResult<std::int64_t> df =
      word.prefix
          ? read_integer(conn,
                         "SELECT COALESCE(MAX(doc), 0) FROM pages_vocab WHERE term >= ?1 AND "
                         "term < ?2",
                         word.text, prefix_upper_bound(word.text))
          : read_integer(conn, "SELECT doc FROM pages_vocab WHERE term = ?1", word.text);
  if (df) memo.emplace(word.text, *df);
  return df;
}

}  // namespace

db::DbResult<void> load_term_doc_frequencies(db::Connection& conn, std::span<HighlightTerm> terms,
                                             TermFrequencyCache& cache) {
  if (terms.empty()) return {};
  if (!cache.page_count) {
    const auto n = read_integer(conn, "SELECT COALESCE(MAX(rowid), 0) FROM pages_meta");
    if (!n) return db::fail(n.error());
    cache.page_count = *n;
  }
  const double pages = static_cast<double>(*cache.page_count);
  for (HighlightTerm& term : terms) {
    std::optional<std::int64_t> smallest;
    for (const auto& slot : term.words) {
      for (const auto& word : slot) {
        const auto df = word_frequency(conn, word, cache);
        if (!df) return db::fail(df.error());
        smallest = smallest ? std::min(*smallest, *df) : *df;
      }
    }
    const double df = static_cast<double>(smallest.value_or(0));
    term.weight = std::max(std::log(static_cast<float>((pages + 1.0) / (df + 0.5))), 0.1f);
  }
  return {};
}

db::DbResult<std::optional<std::string>> collect_term_stats(db::Connection& conn,
                                                            std::span<const PlannedTerm> planned,
                                                            TermFrequencyCache& cache) {
  auto terms = collect_highlight_terms(planned, 0);
  if (auto loaded = load_term_doc_frequencies(conn, terms, cache); !loaded) {
    return db::fail(loaded.error());
  }
  const HighlightTerm* best = nullptr;
  for (const auto& t : terms) {
    if (!best || t.weight >= best->weight) best = &t;
  }
  if (!best) return std::nullopt;
  return best->label;
}

}  // namespace vorn::query
