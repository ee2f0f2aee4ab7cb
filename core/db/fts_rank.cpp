#include "core/db/fts_rank.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include "core/db/fts_functions.h"

namespace vorn::db {
namespace {

using Clock = std::chrono::steady_clock;

// While the index is written faster than this, searches read page facts through a cursor
// instead of loading all of them again after every commit.
constexpr auto kReloadGap = std::chrono::seconds(2);
// Kept arrays are indexed by rowid; rowids spread much wider than the pages are not kept.
constexpr std::int64_t kSpareRowids = 65'536;
// A search rarely has more phrases than this; past it the kept counts start afresh.
constexpr std::size_t kMaxKeptPhrases = 4096;
// A forward cursor steps at most this many rows towards the next row ranked before it seeks.
constexpr int kCursorSteps = 32;

std::optional<std::int64_t> read_single_int(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::nullopt;
  }
  std::optional<std::int64_t> out;
  if (sqlite3_step(stmt) == SQLITE_ROW) out = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return out;
}

// SQLite's variable-length integer, as FTS5 writes its size records.
std::size_t read_varint(const unsigned char* p, std::size_t n, std::uint64_t& out) {
  out = 0;
  for (std::size_t i = 0; i < n && i < 9; ++i) {
    if (i == 8) {
      out = (out << 8) | p[i];
      return 9;
    }
    out = (out << 7) | (p[i] & 0x7F);
    if ((p[i] & 0x80) == 0) return i + 1;
  }
  return 0;
}

// A page's token counts (all columns, then each column), its file and whether it lists contents.
struct PageFact {
  std::uint32_t tokens = 0;
  std::int64_t file_id = 0;
  bool contents = false;
  const std::uint32_t* column_tokens = nullptr;
};

bool is_contents_kind(std::int64_t kind) { return kind == 3 || kind == 5; }

// Decodes a size record of `columns` varints; false when it is short or malformed.
bool decode_sizes(const void* blob, int bytes, int columns, std::uint32_t* sizes,
                  std::uint32_t& total) {
  const auto* p = static_cast<const unsigned char*>(blob);
  std::size_t at = 0;
  const auto n = static_cast<std::size_t>(std::max(bytes, 0));
  std::uint64_t sum = 0;
  for (int c = 0; c < columns; ++c) {
    std::uint64_t v = 0;
    const std::size_t used = at < n ? read_varint(p + at, n - at, v) : 0;
    if (used == 0 || v > std::numeric_limits<std::uint32_t>::max()) return false;
    at += used;
    sizes[c] = static_cast<std::uint32_t>(v);
    sum += v;
  }
  if (sum > std::numeric_limits<std::uint32_t>::max()) return false;
  total = static_cast<std::uint32_t>(sum);
  return true;
}

// Every page's facts, indexed by rowid.
struct PageFacts {
  int columns = 0;
  std::vector<std::uint32_t> totals;
  std::vector<std::uint32_t> sizes;  // rowid * columns + column
  std::vector<std::int64_t> file_ids;
  // kHasSizes (a docsize row was read), kHasPage (a pages_meta row was read), kContents: a page
  // is known only when both of its rows were read.
  std::vector<std::uint8_t> flags;

  static constexpr std::uint8_t kHasSizes = 1, kHasPage = 2, kContents = 4;

  void grow(std::int64_t rowid) {
    const auto need = static_cast<std::size_t>(rowid) + 1;
    if (need <= flags.size()) return;
    const std::size_t size = std::max(need, flags.size() + flags.size() / 2);
    totals.resize(size);
    sizes.resize(size * static_cast<std::size_t>(columns));
    file_ids.resize(size);
    flags.resize(size);
  }

  std::optional<PageFact> find(std::int64_t rowid) const {
    if (rowid < 0 || static_cast<std::uint64_t>(rowid) >= flags.size()) return std::nullopt;
    const auto r = static_cast<std::size_t>(rowid);
    if ((flags[r] & (kHasSizes | kHasPage)) != (kHasSizes | kHasPage)) return std::nullopt;
    return PageFact{totals[r], file_ids[r], (flags[r] & kContents) != 0,
                    &sizes[r * static_cast<std::size_t>(columns)]};
  }
};

// Reads every page's facts; false when the rowids are too sparse to keep by index or a record
// cannot be read.
bool load_page_facts(sqlite3* db, int columns, PageFacts& out) {
  out = PageFacts{};
  out.columns = columns;
  std::int64_t rows = 0;
  bool ok = true;
  auto scan = [&](const char* sql, auto&& take) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) ok = false;
    int rc = SQLITE_ROW;
    while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const std::int64_t rowid = sqlite3_column_int64(stmt, 0);
      if (rowid < 0 || rowid > 4 * (rows + 1) + kSpareRowids) {
        ok = false;
        break;
      }
      ++rows;
      out.grow(rowid);
      ok = take(stmt, static_cast<std::size_t>(rowid));
    }
    if (ok && rc != SQLITE_DONE) ok = false;
    sqlite3_finalize(stmt);
  };
  scan("SELECT id, sz FROM pages_fts_docsize", [&](sqlite3_stmt* stmt, std::size_t r) {
    out.flags[r] |= PageFacts::kHasSizes;
    return decode_sizes(sqlite3_column_blob(stmt, 1), sqlite3_column_bytes(stmt, 1), columns,
                        &out.sizes[r * static_cast<std::size_t>(columns)], out.totals[r]);
  });
  rows = 0;
  scan("SELECT rowid, file_id, kind FROM pages_meta", [&](sqlite3_stmt* stmt, std::size_t r) {
    out.file_ids[r] = sqlite3_column_int64(stmt, 1);
    out.flags[r] |= PageFacts::kHasPage;
    if (is_contents_kind(sqlite3_column_int64(stmt, 2))) out.flags[r] |= PageFacts::kContents;
    return true;
  });
  if (!ok) out = PageFacts{};
  return ok;
}

// What the connection keeps for the rank function.
struct RankState {
  std::optional<ChangeStamp> stamp;
  std::unordered_map<std::string, PhraseRows> phrases;
  PageFacts facts;
  bool facts_current = false;
  std::optional<Clock::time_point> facts_read_at;
};

// Drops what the database may have changed under; false when the stamp cannot be read.
bool check_stamp(sqlite3* db, RankState& state) {
  const auto stamp = read_change_stamp(db);
  if (!stamp) return false;
  if (stamp != state.stamp) {
    state.stamp = stamp;
    state.phrases.clear();
    state.facts_current = false;
  }
  if (state.phrases.size() > kMaxKeptPhrases) state.phrases.clear();
  return true;
}

// Whether the kept arrays can serve this statement, loading them when they are out of date
// and were not loaded moments ago.
bool use_kept_facts(sqlite3* db, RankState& state, int columns) {
  if (state.facts_current && state.facts.columns == columns) return true;
  const auto now = Clock::now();
  if (state.facts_read_at && now - *state.facts_read_at < kReloadGap) return false;
  state.facts_read_at = now;
  state.facts_current = load_page_facts(db, columns, state.facts);
  return state.facts_current;
}

// Page facts read in rowid order through one statement, for statements whose rows come in
// rowid order as full-text matches do; a row out of order seeks again.
class FactCursor {
 public:
  FactCursor(sqlite3* db, int columns) : db_(db), columns_(columns), sizes_(columns) {}
  FactCursor(const FactCursor&) = delete;
  FactCursor& operator=(const FactCursor&) = delete;
  ~FactCursor() { sqlite3_finalize(stmt_); }

  // The facts of `rowid`, none when it has no page; SQLite's error code in `rc`.
  std::optional<PageFact> find(std::int64_t rowid, int& rc) {
    rc = SQLITE_OK;
    if (!stmt_ || rowid < last_) {
      rc = seek(rowid);
    } else {
      for (int steps = 0; !done_ && current_ < rowid && steps < kCursorSteps; ++steps) {
        rc = next();
        if (rc != SQLITE_OK) return std::nullopt;
      }
      if (!done_ && current_ < rowid) rc = seek(rowid);
    }
    last_ = rowid;
    if (rc != SQLITE_OK || done_ || current_ != rowid) return std::nullopt;
    PageFact fact;
    if (!decode_sizes(sqlite3_column_blob(stmt_, 3), sqlite3_column_bytes(stmt_, 3), columns_,
                      sizes_.data(), fact.tokens)) {
      rc = SQLITE_CORRUPT;
      return std::nullopt;
    }
    fact.file_id = sqlite3_column_int64(stmt_, 1);
    fact.contents = is_contents_kind(sqlite3_column_int64(stmt_, 2));
    fact.column_tokens = sizes_.data();
    return fact;
  }

 private:
  int seek(std::int64_t rowid) {
    if (!stmt_) {
      const int rc = sqlite3_prepare_v2(db_,
                                        "SELECT m.rowid, m.file_id, m.kind, d.sz FROM pages_meta m "
                                        "JOIN pages_fts_docsize d ON d.id = m.rowid "
                                        "WHERE m.rowid >= ?1 ORDER BY m.rowid",
                                        -1, &stmt_, nullptr);
      if (rc != SQLITE_OK) return rc;
    }
    sqlite3_reset(stmt_);
    sqlite3_bind_int64(stmt_, 1, rowid);
    return next();
  }
  int next() {
    const int rc = sqlite3_step(stmt_);
    done_ = rc != SQLITE_ROW;
    if (rc == SQLITE_ROW) current_ = sqlite3_column_int64(stmt_, 0);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  sqlite3* db_;
  int columns_;
  sqlite3_stmt* stmt_ = nullptr;
  bool done_ = false;
  std::int64_t current_ = 0;
  std::int64_t last_ = std::numeric_limits<std::int64_t>::min();
  std::vector<std::uint32_t> sizes_;
};

// ---- Phrase keys ------------------------------------------------------------------------------

enum class Tok {
  End,
  Lp,
  Rp,
  Lcp,
  Rcp,
  Colon,
  Comma,
  Plus,
  Star,
  Minus,
  Caret,
  String,
  And,
  Or,
  Not,
  Error
};

struct Token {
  Tok kind = Tok::End;
  std::string text;  // a string's text, quotes removed
  bool bare = false;
};

bool is_bareword_char(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '_' || c == 0x1A;
}

// The tokens of FTS5's expression syntax.
std::vector<Token> lex_expression(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (true) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i >= s.size()) break;
    const char c = s[i];
    Token t;
    switch (c) {
      case '(':
        t.kind = Tok::Lp;
        break;
      case ')':
        t.kind = Tok::Rp;
        break;
      case '{':
        t.kind = Tok::Lcp;
        break;
      case '}':
        t.kind = Tok::Rcp;
        break;
      case ':':
        t.kind = Tok::Colon;
        break;
      case ',':
        t.kind = Tok::Comma;
        break;
      case '+':
        t.kind = Tok::Plus;
        break;
      case '*':
        t.kind = Tok::Star;
        break;
      case '-':
        t.kind = Tok::Minus;
        break;
      case '^':
        t.kind = Tok::Caret;
        break;
      default:
        break;
    }
    if (t.kind != Tok::End) {
      ++i;
      out.push_back(std::move(t));
      continue;
    }
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            t.text.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        t.text.push_back(s[i++]);
      }
      if (!closed) return {Token{Tok::Error, {}, false}};
      t.kind = Tok::String;
      out.push_back(std::move(t));
      continue;
    }
    if (!is_bareword_char(static_cast<unsigned char>(c))) return {Token{Tok::Error, {}, false}};
    const std::size_t from = i;
    while (i < s.size() && is_bareword_char(static_cast<unsigned char>(s[i]))) ++i;
    t.text = std::string(s.substr(from, i - from));
    t.bare = true;
    t.kind = t.text == "AND"   ? Tok::And
             : t.text == "OR"  ? Tok::Or
             : t.text == "NOT" ? Tok::Not
                               : Tok::String;
    out.push_back(std::move(t));
  }
  out.push_back(Token{});
  return out;
}

std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A recursive reading of the expression that lists its phrases with the column set in force.
// Operators and NEAR distances do not change which rows a phrase alone matches, so they are
// read over.
class PhraseLister {
 public:
  explicit PhraseLister(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  std::optional<std::vector<std::string>> run() {
    if (!expression() || peek() != Tok::End) return std::nullopt;
    return std::move(keys_);
  }

 private:
  using Columns = std::optional<std::set<std::string>>;  // none: every column

  Tok peek(std::size_t ahead = 0) const {
    return at_ + ahead < t_.size() ? t_[at_ + ahead].kind : Tok::End;
  }

  bool expression() {
    bool any = false;
    while (true) {
      const Tok k = peek();
      if (k == Tok::End || k == Tok::Rp) return any;
      if (k == Tok::And || k == Tok::Or || k == Tok::Not) {
        if (!any) return false;
        ++at_;
        if (!item()) return false;
        continue;
      }
      if (!item()) return false;
      any = true;
    }
  }

  bool group() {
    if (peek() != Tok::Lp) return false;
    ++at_;
    if (!expression() || peek() != Tok::Rp) return false;
    ++at_;
    return true;
  }

  bool item() {
    const Tok k = peek();
    if (k == Tok::Lp) return group();
    if (k == Tok::Lcp || (k == Tok::String && peek(1) == Tok::Colon)) {
      Columns named = column_set();
      if (!named || peek() != Tok::Colon) return false;
      ++at_;
      const Columns outer = columns_;
      columns_ = intersect(outer, *named);
      const bool ok = peek() == Tok::Lp ? group() : nearset();
      columns_ = outer;
      return ok;
    }
    return nearset();
  }

  static Columns intersect(const Columns& outer, const std::set<std::string>& inner) {
    if (!outer) return inner;
    std::set<std::string> both;
    std::set_intersection(outer->begin(), outer->end(), inner.begin(), inner.end(),
                          std::inserter(both, both.begin()));
    return both;
  }

  // "{a b}" or "a"; negated sets are not followed.
  Columns column_set() {
    std::set<std::string> names;
    if (peek() == Tok::String) {
      names.insert(ascii_lower(t_[at_++].text));
      return names;
    }
    ++at_;  // {
    while (peek() == Tok::String) names.insert(ascii_lower(t_[at_++].text));
    if (peek() != Tok::Rcp) return std::nullopt;
    ++at_;
    return names;
  }

  bool nearset() {
    if (peek() == Tok::String && peek(1) == Tok::Lp) {
      if (!t_[at_].bare || t_[at_].text != "NEAR") return false;
      at_ += 2;
      bool any = false;
      while (peek() == Tok::String || peek() == Tok::Caret) {
        if (!phrase()) return false;
        any = true;
      }
      if (!any) return false;
      if (peek() == Tok::Comma) {
        at_ += 1;
        if (peek() != Tok::String) return false;
        ++at_;
      }
      if (peek() != Tok::Rp) return false;
      ++at_;
      return true;
    }
    return phrase();
  }

  bool phrase() {
    std::string key;
    if (peek() == Tok::Caret) {
      key += '^';
      ++at_;
    }
    if (peek() != Tok::String) return false;
    // Each piece with its length, so that no text inside quotes can pass for a mark.
    while (true) {
      const std::string& text = t_[at_++].text;
      key += std::to_string(text.size()) + ':' + text;
      key += peek() == Tok::Star ? '*' : '.';
      if (peek() == Tok::Star) ++at_;
      if (peek() != Tok::Plus) break;
      ++at_;
      if (peek() != Tok::String) return false;
    }
    std::string columns = "*";
    if (columns_) {
      columns.clear();
      for (const auto& name : *columns_) columns += name + ' ';
    }
    keys_.push_back(columns + '\x1E' + key);
    return true;
  }

  std::vector<Token> t_;
  std::size_t at_ = 0;
  Columns columns_;
  std::vector<std::string> keys_;
};

// ---- The rank function ------------------------------------------------------------------------

constexpr double kK1 = 1.2;  // FTS5's BM25 constants
constexpr double kB = 0.75;

struct CountContext {
  std::int64_t rows = 0;
  std::int64_t table_rows = 0;
};

int count_row(const Fts5ExtensionApi*, Fts5Context*, void* data) {
  auto* c = static_cast<CountContext*>(data);
  ++c->rows;
  // Past half the rows the IDF is the same floor whatever the count.
  return 2 * c->rows >= c->table_rows ? SQLITE_DONE : SQLITE_OK;
}

// What one run of a ranking statement works out once.
struct StatementRank {
  RankState* state = nullptr;
  int phrases = 0;
  std::int64_t table_rows = 0;
  double avgdl = 0.0;
  std::vector<double> idf;  // NaN until a row holds the phrase
  std::vector<double> freq;
  std::vector<std::optional<std::string>> keys;
  bool kept_facts = false;
  std::optional<FactCursor> cursor;
};

void free_statement_rank(void* p) { delete static_cast<StatementRank*>(p); }

int make_statement_rank(const Fts5ExtensionApi* api, Fts5Context* fts, RankState& state,
                        const RankRun* run, StatementRank*& out) {
  auto data = std::make_unique<StatementRank>();
  data->state = &state;
  data->phrases = api->xPhraseCount(fts);
  sqlite3_int64 rows = 0, tokens = 0;
  if (int rc = api->xRowCount(fts, &rows); rc != SQLITE_OK) return rc;
  if (int rc = api->xColumnTotalSize(fts, -1, &tokens); rc != SQLITE_OK) return rc;
  data->table_rows = rows;
  data->avgdl = static_cast<double>(tokens) / static_cast<double>(rows);
  data->idf.assign(static_cast<std::size_t>(data->phrases), std::nan(""));
  data->freq.assign(static_cast<std::size_t>(data->phrases), 0.0);
  data->keys.assign(static_cast<std::size_t>(data->phrases), std::nullopt);
  if (run && !run->expression.empty()) {
    if (auto keys = list_phrase_keys(run->expression);
        keys && keys->size() == static_cast<std::size_t>(data->phrases)) {
      for (std::size_t i = 0; i < keys->size(); ++i) data->keys[i] = std::move((*keys)[i]);
    }
  }
  out = data.get();
  if (int rc = api->xSetAuxdata(fts, data.release(), free_statement_rank); rc != SQLITE_OK) {
    out = nullptr;
    return rc;
  }
  return SQLITE_OK;
}

int phrase_idf(const Fts5ExtensionApi* api, Fts5Context* fts, StatementRank& s, int i,
               double& idf) {
  const auto at = static_cast<std::size_t>(i);
  if (!std::isnan(s.idf[at])) {
    idf = s.idf[at];
    return SQLITE_OK;
  }
  std::int64_t hits = 0;
  const PhraseRows* kept = nullptr;
  if (s.keys[at]) {
    if (auto it = s.state->phrases.find(*s.keys[at]); it != s.state->phrases.end()) {
      kept = &it->second;
    }
  }
  if (kept) {
    hits = kept->rows;
  } else {
    CountContext count{0, s.table_rows};
    if (int rc = api->xQueryPhrase(fts, i, &count, count_row); rc != SQLITE_OK) return rc;
    hits = count.rows;
    if (s.keys[at]) {
      s.state->phrases[*s.keys[at]] = PhraseRows{hits, 2 * hits >= s.table_rows};
    }
  }
  // The standard BM25 IDF, floored at 1e-6 for phrases in at least half of the rows, as FTS5
  // computes it.
  double value = std::log((s.table_rows - hits + 0.5) / (hits + 0.5));
  if (value <= 0.0) value = 1e-6;
  s.idf[at] = value;
  idf = value;
  return SQLITE_OK;
}

void rank_function(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, int count,
                   sqlite3_value** args) {
  if (count < 1) {
    sqlite3_result_error(ctx, "vorn_rank needs the run argument", -1);
    return;
  }
  auto* state = static_cast<RankState*>(api->xUserData(fts));
  auto* run = static_cast<RankRun*>(sqlite3_value_pointer(args[0], kRankRunType));
  sqlite3* db = sqlite3_context_db_handle(ctx);

  auto* s = static_cast<StatementRank*>(api->xGetAuxdata(fts, 0));
  if (!s) {
    if (!check_stamp(db, *state)) {
      sqlite3_result_error_code(ctx, sqlite3_errcode(db));
      return;
    }
    if (int rc = make_statement_rank(api, fts, *state, run, s); rc != SQLITE_OK) {
      sqlite3_result_error_code(ctx, rc);
      return;
    }
    const int columns = api->xColumnCount(fts);
    s->kept_facts = !(run && run->read_through_cursor) && use_kept_facts(db, *state, columns);
    if (!s->kept_facts) s->cursor.emplace(db, columns);
  }

  int rc = SQLITE_OK;
  const std::int64_t rowid = api->xRowid(fts);
  const std::optional<PageFact> fact =
      s->kept_facts ? state->facts.find(rowid) : s->cursor->find(rowid, rc);
  if (rc != SQLITE_OK) {
    sqlite3_result_error_code(ctx, rc);
    return;
  }
  if (!fact) {
    sqlite3_result_null(ctx);
    return;
  }
  if (run) {
    run->file_id = fact->file_id;
    run->contents_page = fact->contents;
    if (run->allowed_files && !run->allowed_files->contains(fact->file_id)) {
      sqlite3_result_null(ctx);
      return;
    }
    if (run->unranked) {
      sqlite3_result_double(ctx, 0.0);
      return;
    }
  }

  // The phrase frequencies of the row, each instance weighted by its column's weight, summed in
  // the order of the phrase's instances as bm25() sums them.
  const int weights = count - 1;
  for (int i = 0; i < s->phrases; ++i) {
    double f = 0.0;
    Fts5PhraseIter iter;
    int column = 0, offset = 0;
    rc = api->xPhraseFirst(fts, i, &iter, &column, &offset);
    while (rc == SQLITE_OK && column >= 0) {
      f += weights > column ? sqlite3_value_double(args[1 + column]) : 1.0;
      api->xPhraseNext(fts, &iter, &column, &offset);
    }
    if (rc != SQLITE_OK) {
      sqlite3_result_error_code(ctx, rc);
      return;
    }
    s->freq[static_cast<std::size_t>(i)] = f;
  }

  const double D = static_cast<double>(fact->tokens);
  double score = 0.0;
  for (int i = 0; i < s->phrases; ++i) {
    const double f = s->freq[static_cast<std::size_t>(i)];
    // A phrase the row does not hold adds exactly zero whatever its IDF, so its rows need no
    // counting.
    if (f == 0.0) continue;
    double idf = 0.0;
    if (rc = phrase_idf(api, fts, *s, i, idf); rc != SQLITE_OK) {
      sqlite3_result_error_code(ctx, rc);
      return;
    }
    score += idf * ((f * (kK1 + 1.0)) / (f + kK1 * (1 - kB + kB * D / s->avgdl)));
  }
  double rank = -1.0 * score;

  if (run && !run->intents.empty()) {
    if (run->tags_column < 0 || run->tags_column >= api->xColumnCount(fts)) {
      sqlite3_result_error(ctx, "no such column in vorn_rank", -1);
      return;
    }
    const auto tags_tokens = static_cast<int>(fact->column_tokens[run->tags_column]);
    for (const auto& intent : run->intents) {
      int holds = 0;
      if (rc = column_text_holds(api, fts, run->tags_column, intent, tags_tokens, holds);
          rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
      }
      rank = rank * (holds ? kIntentFactor : 1.0);
    }
  }
  sqlite3_result_double(ctx, rank);
}

// The row count of the table as FTS5 keeps it in its averages record.
DbResult<std::int64_t> read_table_rows(Connection& conn) {
  auto stmt = conn.cached("SELECT block FROM pages_fts_data WHERE id = 1");
  if (!stmt) return fail(stmt.error());
  auto row = stmt->step();
  if (!row) return fail(row.error());
  if (!*row) return std::int64_t{0};
  auto block = stmt->get_opt_blob(0);
  if (!block) return fail(block.error());
  if (!*block || (*block)->empty()) return std::int64_t{0};
  std::uint64_t rows = 0;
  if (read_varint(reinterpret_cast<const unsigned char*>((*block)->data()), (*block)->size(),
                  rows) == 0) {
    return fail(DbError::sqlite(SQLITE_CORRUPT, "unreadable full-text totals"));
  }
  return static_cast<std::int64_t>(rows);
}

}  // namespace

std::optional<ChangeStamp> read_change_stamp(sqlite3* db) {
  const auto data = read_single_int(db, "PRAGMA data_version");
  const auto schema = read_single_int(db, "PRAGMA schema_version");
  if (!data || !schema) return std::nullopt;
  return ChangeStamp{*data, *schema, static_cast<std::int64_t>(sqlite3_total_changes64(db))};
}

std::optional<std::vector<std::string>> list_phrase_keys(std::string_view expression) {
  auto tokens = lex_expression(expression);
  if (!tokens.empty() && tokens.front().kind == Tok::Error) return std::nullopt;
  return PhraseLister(std::move(tokens)).run();
}

DbResult<PhraseRows> count_phrase_rows(Connection& conn, std::string_view expression) {
  const auto keys = list_phrase_keys(expression);
  if (!keys || keys->size() != 1) {
    return fail(DbError::sqlite(SQLITE_MISUSE, "not a single full-text phrase"));
  }
  auto& state = conn.attached<RankState>();
  if (!check_stamp(conn.handle(), state)) return fail(conn.last_error());
  if (auto it = state.phrases.find(keys->front()); it != state.phrases.end()) return it->second;
  auto table_rows = read_table_rows(conn);
  if (!table_rows) return fail(table_rows.error());
  auto stmt = conn.prepare("SELECT rowid FROM pages_fts WHERE pages_fts MATCH ?1");
  if (!stmt) return fail(stmt.error());
  if (auto b = stmt->bind(1, expression); !b) return fail(b.error());
  PhraseRows out;
  while (!out.at_least_half) {
    auto row = stmt->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    ++out.rows;
    out.at_least_half = 2 * out.rows >= *table_rows;
  }
  state.phrases[keys->front()] = out;
  return out;
}

DbResult<void> register_rank_function(Connection& conn, void* fts5_api_pointer) {
  auto* api = static_cast<fts5_api*>(fts5_api_pointer);
  const std::string name(kRankFunction);
  if (api->xCreateFunction(api, name.c_str(), &conn.attached<RankState>(), rank_function,
                           nullptr) != SQLITE_OK) {
    return fail(conn.last_error());
  }
  return {};
}

}  // namespace vorn::db
