#include "core/query/term_stats.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

#include "core/query/plan.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Runs a statement that yields one integer, binding `params` as ?1, ?2, ...; no row counts as 0.
Result<std::int64_t> read_integer(sqlite3* db, const char* sql,
                                  std::initializer_list<std::string_view> params = {}) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return make_error(sqlite3_errmsg(db));
  }
  Statement st(raw);
  int index = 1;
  for (const std::string_view v : params) {
    // An empty view may carry no pointer, which SQLite would bind as NULL rather than ''.
    sqlite3_bind_text(raw, index++, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                      SQLITE_TRANSIENT);
  }
  const int rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW) return sqlite3_column_int64(raw, 0);
  if (rc == SQLITE_DONE) return 0;
  return make_error(sqlite3_errmsg(db));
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

Result<std::int64_t> word_frequency(sqlite3* db, const HighlightWord& word,
                                    TermFrequencyCache& cache) {
  auto& memo = word.prefix ? cache.prefixes : cache.whole_words;
  if (const auto it = memo.find(word.text); it != memo.end()) return it->second;
  Result<std::int64_t> df =
      word.prefix
          ? read_integer(db,
                         "SELECT COALESCE(MAX(doc), 0) FROM pages_vocab WHERE term >= ?1 AND "
                         "term < ?2",
                         {word.text, prefix_upper_bound(word.text)})
          : read_integer(db, "SELECT doc FROM pages_vocab WHERE term = ?1", {word.text});
  if (df) memo.emplace(word.text, *df);
  return df;
}

}  // namespace

Result<void> load_term_doc_frequencies(sqlite3* db, std::span<HighlightTerm> terms,
                                       TermFrequencyCache& cache) {
  if (terms.empty()) return {};
  if (!cache.page_count) {
    const auto n = read_integer(db, "SELECT COALESCE(MAX(rowid), 0) FROM pages_meta");
    if (!n) return std::unexpected(n.error());
    cache.page_count = *n;
  }
  const double pages = static_cast<double>(*cache.page_count);
  for (HighlightTerm& term : terms) {
    std::optional<std::int64_t> smallest;
    for (const auto& slot : term.words) {
      for (const auto& word : slot) {
        const auto df = word_frequency(db, word, cache);
        if (!df) return std::unexpected(df.error());
        smallest = smallest ? std::min(*smallest, *df) : *df;
      }
    }
    const double df = static_cast<double>(smallest.value_or(0));
    term.weight = std::max(std::log(static_cast<float>((pages + 1.0) / (df + 0.5))), 0.1f);
  }
  return {};
}

Result<std::optional<std::string>> collect_term_stats(sqlite3* db,
                                                      std::span<const PlannedTerm> planned,
                                                      TermFrequencyCache& cache) {
  auto terms = collect_highlight_terms(planned, 0);
  if (auto loaded = load_term_doc_frequencies(db, terms, cache); !loaded) {
    return std::unexpected(loaded.error());
  }
  const HighlightTerm* best = nullptr;
  for (const auto& t : terms) {
    if (!best || t.weight >= best->weight) best = &t;
  }
  if (!best) return std::nullopt;
  return best->label;
}

}  // namespace vorn::query
