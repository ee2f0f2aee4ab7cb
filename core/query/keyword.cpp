#include "core/query/keyword.h"

#include <algorithm>
#include <numeric>

#include "core/query/gather.h"
#include "core/query/snippet.h"
#include "core/query/vocab_cache.h"
#include "core/query/word_runs.h"
#include "core/query/words.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::query {
namespace {

constexpr std::size_t kShortestExpandedToken = 4;
constexpr std::size_t kLongTokenChars = 8;
constexpr std::size_t kCandidatesPerToken = 8;
constexpr std::uint64_t kWideBatch = 500;
constexpr int kMaxBatches = 20;

// A term's page count, or none when the vocabulary lacks it, through the connection's kept
// vocabulary.
db::DbResult<std::optional<std::int64_t>> look_up_term(db::Connection& conn, VocabularyCache& vocab,
                                                       const std::string& term) {
  if (auto it = vocab.terms.find(term); it != vocab.terms.end()) return it->second;
  auto stmt = conn.cached("SELECT doc FROM pages_vocab WHERE term = ?1");
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind_all(term); !b) return db::fail(b.error());
  auto row = stmt->step();
  if (!row) return db::fail(row.error());
  std::optional<std::int64_t> doc;
  if (*row) {
    auto value = stmt->get_int64(0);
    if (!value) return db::fail(value.error());
    doc = *value;
  }
  vocab.terms.emplace(term, doc);
  return doc;
}

// Term weights read through the raw handle report plain errors; searches hand on database errors.
// The page counts kept with the connection from earlier searches are handed to the weights, and
// those the weights read are kept in turn.
db::DbResult<void> load_weights(db::Connection& conn, std::span<HighlightTerm> terms,
                                TermFrequencyCache& cache) {
  auto vocab = get_vocabulary_cache(conn);
  if (!vocab) return db::fail(vocab.error());
  VocabularyCache& kept = **vocab;
  if (!cache.page_count) cache.page_count = kept.page_count;
  for (const auto& term : terms) {
    for (const auto& slot : term.words) {
      for (const auto& word : slot) {
        if (word.prefix) {
          if (auto it = kept.prefixes.find(word.text); it != kept.prefixes.end()) {
            cache.prefixes.try_emplace(word.text, it->second);
          }
        } else if (!cache.whole_words.contains(word.text)) {
          // The same statement the weights would run; a term without a row counts 0 pages.
          auto doc = look_up_term(conn, kept, word.text);
          if (!doc) return db::fail(doc.error());
          cache.whole_words.emplace(word.text, doc->value_or(0));
        }
      }
    }
  }
  if (auto r = load_term_doc_frequencies(conn, terms, cache); !r) return db::fail(r.error());
  kept.page_count = cache.page_count;
  for (const auto& [text, doc] : cache.prefixes) kept.prefixes.try_emplace(text, doc);
  return {};
}

struct Candidate {
  std::size_t distance = 0;
  std::int64_t doc = 0;
  std::string term;
};

std::u32string to_chars(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out += unicode::decode_utf8(s, i);
  return out;
}

std::string from_char(char32_t c) {
  std::string out;
  unicode::append_utf8(out, c);
  return out;
}

// Up to eight vocabulary terms that may stand for the token: its word forms, then near
// spellings, closest and most widespread first.
db::DbResult<std::vector<std::string>> expand_token(db::Connection& conn, VocabularyCache& vocab,
                                                    std::string_view token) {
  const std::string folded = fold_case_and_diacritics(token);
  const std::u32string chars = to_chars(folded);
  const std::size_t n = chars.size();
  const std::size_t d = n < kLongTokenChars ? 1 : 2;
  const std::int64_t low = n > d ? static_cast<std::int64_t>(n - d) : 0;
  const std::int64_t high = static_cast<std::int64_t>(n + d);

  std::vector<Candidate> found;
  auto known = [&](std::string_view term) {
    return std::any_of(found.begin(), found.end(),
                       [&](const Candidate& c) { return c.term == term; });
  };
  for (const auto& form : make_term_variants(token)) {
    auto doc = look_up_term(conn, vocab, form);
    if (!doc) return db::fail(doc.error());
    if (!*doc) continue;
    if (!known(form)) found.push_back({0, **doc, form});
  }

  std::vector<char32_t> starts;
  if (n > 0) starts.push_back(chars[0]);
  if (n > 1 && chars[1] != chars[0]) starts.push_back(chars[1]);
  auto consider = [&](std::string term, std::int64_t doc) {
    if (term == folded || known(term)) return;
    const std::u32string other = to_chars(term);
    const std::size_t m = other.size();
    if ((m > n ? m - n : n - m) > d) return;
    const std::size_t distance = osa_distance(chars, other);
    if (distance <= d) found.push_back({distance, doc, std::move(term)});
  };
  for (char32_t c : starts) {
    const bool open_ended = c == 0xD7FF || c == 0x10FFFF;
    if (!open_ended) {
      auto terms = list_terms_starting_with(conn, vocab, c, low, high);
      if (!terms) return db::fail(terms.error());
      for (auto& [term, doc] : *terms) consider(std::move(term), doc);
      continue;
    }
    auto stmt = conn.prepare(
        "SELECT term, doc FROM pages_vocab\n"
        "    WHERE term >= ?1 AND length(term) BETWEEN ?2 AND ?3");
    if (!stmt) return db::fail(stmt.error());
    if (auto b = stmt->bind_all(from_char(c), low, high); !b) return db::fail(b.error());
    if (auto rows = read_term_rows(*stmt, consider); !rows) return db::fail(rows.error());
  }
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.doc > b.doc;
  });
  if (found.size() > kCandidatesPerToken) found.resize(kCandidatesPerToken);
  std::vector<std::string> out;
  for (auto& c : found) out.push_back(std::move(c.term));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

bool is_word_char_at(std::string_view s, std::size_t at) {
  std::size_t i = at;
  return unicode::is_alphanumeric(unicode::decode_utf8(s, i));
}

// The code point that ends just before byte `at`, and where it starts.
std::pair<char32_t, std::size_t> char_before(std::string_view s, std::size_t at) {
  std::size_t start = at - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t i = start;
  return {unicode::decode_utf8(s, i), start};
}

}  // namespace

std::size_t osa_distance(std::u32string_view a, std::u32string_view b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[n][m];
}

bool find_term_in_text(std::string_view input, std::span<const std::string> terms,
                       bool match_case) {
  std::string text = unicode::strip_zero_width_spaces(input);
  if (!match_case) text = unicode::to_lower(text);
  for (const auto& raw : terms) {
    const std::string term = match_case ? raw : unicode::to_lower(raw);
    for (std::size_t at = text.find(term); at != std::string::npos;
         at = text.find(term, at + std::max<std::size_t>(term.size(), 1))) {
      const std::size_t end = at + term.size();
      if (end < text.size() && is_word_char_at(text, end)) continue;
      if (at == 0) continue;
      const auto [sign, sign_start] = char_before(text, at);
      if (sign != U'-' && sign != U'\u2212' && sign != U'\u2013') continue;
      if (sign_start > 0 && unicode::is_alphanumeric(char_before(text, sign_start).first)) continue;
      return true;
    }
  }
  return false;
}

db::DbResult<std::vector<SearchHit>> run_ranked_query(
    db::Connection& conn, const SearchRequest& request, const QueryReading& query,
    std::span<const PlannedTerm> planned, const IntentPlan& plan, std::string_view match_expression,
    std::span<const HighlightTerm> terms, std::span<const std::int64_t> file_ids) {
  const ParsedQuery& parsed = query.parsed;
  const bool has_negatives = !collect_negative_quantities(parsed.terms).empty();
  std::uint64_t batch = request.limit;
  if (!parsed.file_filters.empty() || !parsed.author_filters.empty() || has_negatives ||
      request.match_case || !file_ids.empty()) {
    batch = kWideBatch;
  }
  if (plan.column_scope != 0 || request.match_file_names) {
    batch = std::max<std::uint64_t>(request.limit, kWideBatch);
  }
  RankedHits acc;
  auto read = read_ranked_batches(conn, request, query, planned, plan, match_expression, terms,
                                  file_ids, batch, 0, kMaxBatches, acc);
  if (!read) return db::fail(read.error());
  if (acc.hits.size() > request.limit) acc.hits.resize(request.limit);
  return std::move(acc.hits);
}

db::DbResult<std::vector<SearchHit>> run_keyword_pass(
    db::Connection& conn, const SearchRequest& request, const QueryReading& query,
    const IntentPlan& plan, std::string match_expression, std::span<const PlannedTerm> planned,
    std::span<const std::int64_t> file_ids, TermFrequencyCache& cache) {
  auto terms = collect_highlight_terms(planned, request.mode);
  if (auto r = load_weights(conn, terms, cache); !r) return db::fail(r.error());
  return run_ranked_query(conn, request, query, planned, plan, match_expression, terms, file_ids);
}

db::DbResult<std::vector<SearchHit>> expand_keyword_terms(db::Connection& conn,
                                                          const SearchRequest& request,
                                                          const QueryReading& query,
                                                          const IntentPlan& plan,
                                                          TermFrequencyCache& cache) {
  const ParsedQuery& parsed = query.parsed;
  using Hits = std::vector<SearchHit>;
  if (!parsed.ranges.empty()) return Hits{};
  if (!collect_negative_quantities(parsed.terms).empty()) return Hits{};
  const auto planned = plan_query_terms(parsed, request.term_groups, request.hints);
  if (planned.empty()) return Hits{};
  const auto runs = group_term_runs(planned);

  std::vector<HighlightTerm> terms;
  std::vector<std::string> run_expressions;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::vector<std::string> clauses;
    for (const PlannedTerm& term : runs[r]) {
      if (term.exact_forms) {
        clauses.push_back(build_fts_term_clause(term, 3));
        for (auto& h : collect_highlight_terms(std::span(&term, 1), 3)) {
          h.group = r;
          terms.push_back(std::move(h));
        }
        continue;
      }
      if (term.alternatives.empty()) continue;
      std::vector<std::string> token_clauses;
      HighlightTerm h;
      bool dropped = false;
      for (const auto& token : term.alternatives.front()) {
        if (unicode::count_code_points(token) < kShortestExpandedToken ||
            is_whole_index_word(token)) {
          token_clauses.push_back(quote_fts_phrase(token));
          h.words.push_back({HighlightWord{fold_case_and_diacritics(token), false}});
          continue;
        }
        auto vocab = get_vocabulary_cache(conn);
        if (!vocab) return db::fail(vocab.error());
        auto expanded = expand_token(conn, **vocab, token);
        if (!expanded) return db::fail(expanded.error());
        if (expanded->empty()) {
          dropped = true;
          break;
        }
        std::vector<std::string> quoted;
        std::vector<HighlightWord> slot;
        for (const auto& t : *expanded) {
          quoted.push_back(quote_fts_phrase(t));
          slot.push_back({t, false});
        }
        token_clauses.push_back("(" + join(quoted, " OR ") + ")");
        h.words.push_back(std::move(slot));
      }
      if (dropped || token_clauses.empty()) continue;
      clauses.push_back(join(token_clauses, " AND "));
      h.label = term.texts.empty() ? std::string{} : term.texts.front();
      h.group = r;
      h.in_sequence = false;
      terms.push_back(std::move(h));
    }
    if (clauses.empty()) return Hits{};
    std::string expression = join(clauses, " OR ");
    if (clauses.size() >= 2) expression = "(" + expression + ")";
    run_expressions.push_back(std::move(expression));
  }
  std::string match = join(run_expressions, " AND ");
  if (auto exclusions = build_fts_match(parsed, 3)) {
    match = "(" + match + ") NOT (" + *exclusions + ")";
  }
  const std::string expression =
      std::string(fts_column_set(plan.column_scope, request.match_file_names)) + " : (" + match +
      ")";
  if (auto r = load_weights(conn, terms, cache); !r) return db::fail(r.error());
  return run_ranked_query(conn, request, query, planned, plan, expression, terms, {});
}

}  // namespace vorn::query
