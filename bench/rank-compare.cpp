// rank-compare: checks the program's rank function against SQLite's bm25() on an existing index.
// For every expression (built-in, or one per line of a file) it ranks every matching row both
// ways in one statement and compares the two values bit for bit: with the page facts from the
// connection's kept arrays (twice, the second time from the kept phrase counts), through the
// forward cursor used while the index is being written, and with intent words multiplying the
// rank. It prints one line per expression and exits 1 when any value differs.
//
// Then it checks the common-term rule of the any-word pass on word lists: every page the pass
// still lists (the expression without the common words) is ranked without them and compared
// with bm25() of the expression with them; the difference must stay below 2.2e-6 for each
// common word (each adds at most IDF 1e-6 times k1 + 1). Pages that held only common words are
// counted as no longer listed.
//
//   rank-compare --db INDEX [--expressions FILE]
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/db/connection.h"
#include "core/db/fts_functions.h"
#include "core/db/fts_rank.h"

namespace {

using namespace vorn;

const char* const kWeights = "1.0, 0.6, 0.2, 1.0, 0.5, 0.7";
const char* const kAll = "{body context chrome tags figure}";

// Column filters, prefixes, NEAR groups, phrases, exclusions and OR runs as the search passes
// write them, over words common and rare in technical documents.
std::vector<std::string> builtin_expressions() {
  const std::string all = kAll;
  return {
      all + " : (\"the\"*)",
      all + " : (\"the\")",
      all + " : (\"of\" AND \"the\")",
      all + " : (\"package\"* AND \"option\"*)",
      all + " : ((\"font\" OR \"fonts\") AND \"encoding\"*)",
      all + " : (\"table\"* OR \"figure\"*)",
      all + " : (\"output current\")",
      all + " : (\"voltage\"* AND \"regulator\"*)",
      all + " : ((\"the\"* OR \"of\"* OR \"and\"*) NOT (\"draft\"))",
      "({body context chrome} : (\"table\"*)) AND (" + all + " : (\"color\" OR \"colour\"))",
      "{body} : (NEAR(\"package\" \"option\", 10))",
      "{body context} : (NEAR(\"the\" \"macro\"*, 5))",
      "{figure} : (\"figure\"*) OR {body} : (\"diagram\")",
      "^\"the\"",
      "\"thermal\" + \"resistance\"",
      "{body} : (\"bibliography\" OR \"biblatex\" OR \"biber\")",
      all + " : (\"tikz\"* AND \"node\"*)",
      all + " : (\"math\"* AND \"equation\"* AND \"align\"*)",
      "{chrome} : (\"manual\")",
      all + " : (\"a\"* AND \"in\"* AND \"is\"* AND \"to\"*)",
  };
}

struct Outcome {
  long rows = 0;
  long differences = 0;
  double ms = 0;
};

Outcome compare(db::Connection& conn, const std::string& expression, const std::string& reference,
                db::RankRun* run, bool& failed) {
  const std::string sql = "SELECT " + reference + ", " + std::string(db::kRankFunction) +
                          "(pages_fts, ?2, " + kWeights +
                          ") FROM pages_fts WHERE pages_fts MATCH ?1";
  Outcome out;
  auto stmt = conn.prepare(sql);
  if (!stmt) {
    std::fprintf(stderr, "%s: %s\n", expression.c_str(), stmt.error().message.c_str());
    failed = true;
    return out;
  }
  (void)stmt->bind(1, expression);
  run->expression = expression;
  (void)stmt->bind_pointer(2, run, db::kRankRunType);
  const auto t0 = std::chrono::steady_clock::now();
  while (true) {
    auto row = stmt->step();
    if (!row) {
      std::fprintf(stderr, "%s: %s\n", expression.c_str(), row.error().message.c_str());
      failed = true;
      break;
    }
    if (!*row) break;
    ++out.rows;
    // A page without its page record ranks NULL on our side only; there is none in an index the
    // program wrote.
    const double want = stmt->get_double(0).value_or(0.0);
    auto got = stmt->get_double(1);
    if (!got || std::bit_cast<std::uint64_t>(want) != std::bit_cast<std::uint64_t>(*got)) {
      ++out.differences;
    }
  }
  out.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return out;
}

// Word lists of the any-word pass, each word written as that pass writes it.
const char* const kAnyWordLists[][6] = {
    {"the", "table", "of", "contents", nullptr},
    {"how", "to", "change", "page", "margins", nullptr},
    {"a", "circle", "with", "tikz", nullptr},
    {"the", "font", "size", "of", "section", "headings"},
    {"in", "a", "the", "footnote", nullptr},
};

struct RuleOutcome {
  bool applies = false;  // a word that is not common and that some page holds remains
  long rows = 0;
  long dropped = 0;
  double largest = 0.0;
  double bound = 0.0;
};

std::unordered_map<std::int64_t, double> rank_rows(db::Connection& conn, const std::string& sql,
                                                   const std::string& expression, bool& failed) {
  std::unordered_map<std::int64_t, double> out;
  auto stmt = conn.prepare(sql);
  if (!stmt) {
    failed = true;
    return out;
  }
  db::RankRun run;
  run.expression = expression;
  (void)stmt->bind(1, expression);
  if (sql.find("?2") != std::string::npos) (void)stmt->bind_pointer(2, &run, db::kRankRunType);
  while (true) {
    auto row = stmt->step();
    if (!row) {
      failed = true;
      break;
    }
    if (!*row) break;
    out[stmt->get_int64(0).value_or(0)] = stmt->get_double(1).value_or(0.0);
  }
  return out;
}

RuleOutcome check_rule(db::Connection& conn, const char* const* words, std::string& shown,
                       bool& failed) {
  RuleOutcome out;
  std::vector<std::string> all, kept;
  for (int i = 0; i < 6 && words[i]; ++i) {
    const std::string phrase = "\"" + std::string(words[i]) + "\"*";
    auto rows = db::count_phrase_rows(conn, std::string(kAll) + " : " + phrase);
    if (!rows) {
      failed = true;
      return out;
    }
    all.push_back(phrase);
    shown += (rows->at_least_half ? "[" : "") + std::string(words[i]) +
             (rows->at_least_half ? "] " : " ");
    if (rows->at_least_half) {
      out.bound += 2.2e-6;
    } else {
      kept.push_back(phrase);
      out.applies = out.applies || rows->rows > 0;
    }
  }
  if (!out.applies) return out;
  auto join = [](const std::vector<std::string>& v) {
    std::string r;
    for (const auto& p : v) r += (r.empty() ? "" : " OR ") + p;
    return r;
  };
  const std::string full = std::string(kAll) + " : (" + join(all) + ")";
  const std::string reduced = std::string(kAll) + " : (" + join(kept) + ")";
  const auto before = rank_rows(conn,
                                "SELECT rowid, bm25(pages_fts, " + std::string(kWeights) +
                                    ") FROM pages_fts WHERE pages_fts MATCH ?1",
                                full, failed);
  const auto after =
      rank_rows(conn,
                "SELECT rowid, " + std::string(db::kRankFunction) + "(pages_fts, ?2, " + kWeights +
                    ") FROM pages_fts WHERE pages_fts MATCH ?1",
                reduced, failed);
  out.rows = static_cast<long>(after.size());
  out.dropped = static_cast<long>(before.size() - after.size());
  for (const auto& [rowid, value] : after) {
    const auto it = before.find(rowid);
    if (it == before.end()) {
      failed = true;
      continue;
    }
    out.largest = std::max(out.largest, std::abs(value - it->second));
  }
  return out;
}

int usage() {
  std::fprintf(stderr, "usage: rank-compare --db INDEX [--expressions FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db_path, expressions_path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--db") {
      db_path = argv[++i];
    } else if (arg == "--expressions") {
      expressions_path = argv[++i];
    } else {
      return usage();
    }
  }
  if (db_path.empty()) return usage();
  auto conn = db::open_read_only_index_db(db_path);
  if (!conn) {
    std::fprintf(stderr, "cannot open %s: %s\n", db_path.c_str(), conn.error().message.c_str());
    return 1;
  }
  if (auto r = db::ensure_fts_functions(*conn); !r) {
    std::fprintf(stderr, "%s\n", r.error().message.c_str());
    return 1;
  }
  auto tags =
      conn->query_int64("SELECT cid FROM pragma_table_info('pages_fts') WHERE name = 'tags'");
  if (!tags) {
    std::fprintf(stderr, "%s\n", tags.error().message.c_str());
    return 1;
  }
  std::vector<std::string> expressions = builtin_expressions();
  if (!expressions_path.empty()) {
    std::ifstream in(expressions_path);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", expressions_path.c_str());
      return 1;
    }
    expressions.clear();
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) expressions.push_back(line);
    }
  }

  const std::string plain = "bm25(pages_fts, " + std::string(kWeights) + ")";
  const std::string with_intents = plain +
                                   " * CASE WHEN instr(pages_fts.tags, 'table') > 0 THEN 1.3 "
                                   "ELSE 1.0 END * CASE WHEN instr(pages_fts.tags, 'figure') > 0 "
                                   "THEN 1.3 ELSE 1.0 END";
  bool failed = false;
  long rows = 0, differences = 0;
  std::printf("%-8s %-8s %-8s %-9s %-9s %-9s  %s\n", "rows", "diff", "diff-i", "ms-first",
              "ms-kept", "ms-cursor", "expression");
  for (const auto& e : expressions) {
    db::RankRun kept, cursor, intents;
    cursor.read_through_cursor = true;
    intents.intents = {"table", "figure"};
    intents.tags_column = static_cast<int>(*tags);
    const Outcome first = compare(*conn, e, plain, &kept, failed);
    const Outcome again = compare(*conn, e, plain, &kept, failed);
    const Outcome through = compare(*conn, e, plain, &cursor, failed);
    const Outcome intent = compare(*conn, e, with_intents, &intents, failed);
    const long diff = first.differences + again.differences + through.differences;
    rows += first.rows;
    differences += diff + intent.differences;
    std::printf("%-8ld %-8ld %-8ld %-9.1f %-9.1f %-9.1f  %s\n", first.rows, diff,
                intent.differences, first.ms, again.ms, through.ms, e.c_str());
  }
  std::printf("%zu expressions, %ld matching rows, each compared four ways: %ld differences\n",
              expressions.size(), rows, differences);

  std::printf("\nany-word pass, [common] words left out:\n%-8s %-8s %-12s %-12s  %s\n", "rows",
              "dropped", "largest", "bound", "words");
  bool beyond = false;
  for (const auto& list : kAnyWordLists) {
    std::string shown;
    const RuleOutcome r = check_rule(*conn, list, shown, failed);
    beyond = beyond || (r.bound > 0 && r.largest >= r.bound);
    if (!r.applies) {
      std::printf("%-43s  %s\n", "(kept: no other word is held)", shown.c_str());
      continue;
    }
    std::printf("%-8ld %-8ld %-12.3g %-12.3g  %s\n", r.rows, r.dropped, r.largest, r.bound,
                shown.c_str());
  }
  return failed || differences != 0 || beyond ? 1 : 0;
}
