#include "core/query/completion.h"

#include <unicode/uchar.h>

#include <cmath>

#include "core/query/plan.h"
#include "core/query/words.h"
#include "core/unicode/cjk.h"
#include "core/unicode/unicode.h"

namespace vorn::query {

namespace {

constexpr int kMaxCandidates = 40;
constexpr double kPhraseWeight = 3.0;

constexpr std::string_view kStopWords =
    "about above after again against all also and any are because been before being below "
    "between both but can could does doing down during each either else even every few for from "
    "further had has have having her here hers him his how however into its itself just may might "
    "more most much must neither not now off once only other our ours out over own same shall she "
    "should some such than that the their them then there therefore these they this those through "
    "thus too under until upon very was were what when where whether which while who whom why "
    "will with within without would yet you your";

const std::string kVocabSql =
    "SELECT term, doc, cnt FROM pages_vocab\n"
    "WHERE term >= ?1 AND term < ?2 AND (length(term) >= ?3 OR term = ?5)\n"
    "ORDER BY doc DESC LIMIT ?4";
const std::string kCountSql = "SELECT count(*) FROM pages_fts WHERE pages_fts MATCH ?1";

bool is_stop_word(std::string_view term) {
  std::size_t from = 0;
  while (from < kStopWords.size()) {
    std::size_t space = kStopWords.find(' ', from);
    if (space == std::string_view::npos) space = kStopWords.size();
    if (kStopWords.substr(from, space - from) == term) return true;
    from = space + 1;
  }
  return false;
}

bool has_only_word_chars(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (!is_index_word_char(unicode::decode_utf8(s, i))) return false;
  }
  return true;
}

db::DbResult<std::int64_t> count_pages(db::Connection& conn, const std::string& match) {
  auto stmt = conn.cached(kCountSql);
  if (!stmt) return db::fail(stmt.error());
  if (auto b = stmt->bind_all(match); !b) return db::fail(b.error());
  auto row = stmt->step();
  if (!row) return db::fail(row.error());
  if (!*row) return db::fail(db::DbError::of_kind(db::DbError::Kind::NoRow));
  return stmt->get_int64(0);
}

db::DbResult<std::vector<VocabCandidate>> read_candidates(db::Connection& conn,
                                                          const std::string& folded,
                                                          const std::string& upper, std::size_t n) {
  std::vector<VocabCandidate> rows;
  auto walked = conn.for_each_row<std::string, std::int64_t, std::int64_t>(
      kVocabSql,
      [&](std::string term, std::int64_t doc, std::int64_t cnt) {
        rows.push_back({std::move(term), doc, cnt});
      },
      folded, upper, static_cast<std::int64_t>(n + 2), std::int64_t{kMaxCandidates},
      n >= 3 ? std::string_view(folded) : std::string_view());
  if (!walked) return db::fail(walked.error());
  return rows;
}

// With words before the typed one: the candidate that shares the most pages with them, with a
// bonus when it follows the last of them as a phrase.
db::DbResult<std::optional<std::size_t>> pick_in_context(
    db::Connection& conn, std::span<const VocabCandidate> candidates,
    std::span<const std::vector<std::string>> groups) {
  std::string context;
  for (const auto& group : groups) {
    std::string words;
    for (const auto& t : group) {
      if (!words.empty()) words.push_back(' ');
      words += t;
    }
    if (!context.empty()) context += " AND ";
    context += quote_fts_phrase(words);
  }
  const std::string& last = groups.back().back();
  std::optional<std::size_t> best;
  double best_score = 0.0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const auto& c = candidates[k];
    const auto c1 = count_pages(conn, context + " AND " + quote_fts_phrase(c.term));
    if (!c1) return db::fail(c1.error());
    if (*c1 == 0) continue;
    const auto c2 = count_pages(conn, context + " AND " + quote_fts_phrase(last + " " + c.term));
    if (!c2) return db::fail(c2.error());
    const double score = static_cast<double>(*c1 * *c1) / static_cast<double>(c.doc) +
                         kPhraseWeight * static_cast<double>(*c2);
    if (!best || score > best_score) {
      best = k;
      best_score = score;
    }
  }
  return best;
}

bool is_all_upper_case(std::string_view word) {
  bool upper = false;
  for (std::size_t i = 0; i < word.size();) {
    const auto c = static_cast<UChar32>(unicode::decode_utf8(word, i));
    if (u_isULowercase(c)) return false;
    upper = upper || u_isUUppercase(c);
  }
  return upper;
}

}  // namespace

std::vector<VocabCandidate> filter_vocab_candidates(
    std::vector<VocabCandidate> rows, std::string_view folded_word,
    std::span<const std::vector<std::string>> preceding_groups) {
  std::vector<VocabCandidate> kept;
  for (auto& row : rows) {
    if (row.doc <= 0) continue;
    if (row.term != folded_word) {
      if (!has_only_word_chars(row.term) || unicode::has_cjk_char(row.term) ||
          is_stop_word(row.term)) {
        continue;
      }
      bool typed_before = false;
      for (const auto& group : preceding_groups) {
        for (const auto& t : group) typed_before = typed_before || t == row.term;
      }
      if (typed_before) continue;
    }
    kept.push_back(std::move(row));
  }
  return kept;
}

std::optional<std::size_t> pick_best_suggestion(std::span<const VocabCandidate> candidates) {
  std::optional<std::size_t> best;
  double best_score = 0.0;
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    const auto& c = candidates[k];
    const double doc = static_cast<double>(c.doc);
    const double score = doc * std::log(static_cast<double>(c.cnt) / doc);
    if (!best || score > best_score) {
      best = k;
      best_score = score;
    }
  }
  return best;
}

db::DbResult<std::optional<std::string>> suggest_vocab_terms(db::Connection& conn,
                                                             std::string_view text) {
  std::size_t word_start = 0;
  std::size_t preceding_end = 0;
  bool ends_in_space = true;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    ends_in_space = unicode::is_white_space(unicode::decode_utf8(text, i));
    if (ends_in_space) {
      preceding_end = at;
      word_start = i;
    }
  }
  if (ends_in_space) return std::nullopt;  // also the empty text
  const std::string_view typed = text.substr(word_start);
  if (!has_only_word_chars(typed) || unicode::has_cjk_char(typed)) return std::nullopt;

  auto groups = split_on_whitespace(text.substr(0, word_start > 0 ? preceding_end : 0));
  for (auto& group : groups) {
    for (auto& t : group) t = unicode::to_lower(t);
  }
  const std::string folded = fold_case_and_diacritics(typed);
  const std::size_t n = unicode::count_code_points(folded);
  if (n < 2 && groups.empty()) return std::nullopt;

  // The exclusive upper bound of terms that start with the folded word.
  std::size_t last_start = 0;
  char32_t last = 0;
  for (std::size_t i = 0; i < folded.size();) {
    last_start = i;
    last = unicode::decode_utf8(folded, i);
  }
  const char32_t next = last + 1;
  if ((next >= 0xD800 && next <= 0xDFFF) || next > 0x10FFFF) return std::nullopt;
  std::string upper = folded.substr(0, last_start);
  unicode::append_utf8(upper, next);

  auto rows = read_candidates(conn, folded, upper, n);
  if (!rows) return db::fail(rows.error());
  const auto candidates = filter_vocab_candidates(std::move(*rows), folded, groups);

  std::optional<std::size_t> best;
  if (groups.empty()) {
    best = pick_best_suggestion(candidates);
  } else {
    auto picked = pick_in_context(conn, candidates, groups);
    if (!picked) return db::fail(picked.error());
    best = *picked;
  }
  if (!best) return std::nullopt;
  const std::string& term = candidates[*best].term;
  if (term == folded || !term.starts_with(folded)) return std::nullopt;
  std::string completion = term.substr(folded.size());
  if (is_all_upper_case(typed)) completion = unicode::to_upper(completion);
  return completion;
}

}  // namespace vorn::query
