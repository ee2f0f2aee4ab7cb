#include "core/db/fts_rank.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/db/fts_functions.h"
#include "db_fixture.h"

namespace vorn::db {
namespace {

using testing::add_file;
using testing::DbTest;
using testing::must;

struct Page {
  const char* body;
  const char* context;
  const char* chrome;
  const char* tags;
  const char* figure;
  int kind;
};

// Words spread so that some sit in more than half the pages ("the", "of", "package"), some in
// a few, some in one column only, with repeats, prefixes sharing stems and a contents page.
const Page kPages[] = {
    {"The package provides the macros of the class and the options", "Introduction", "Manual", "",
     "", 0},
    {"Options of the package: draft, final and the colour option", "Options", "Manual", "table",
     "Table 1 options", 0},
    {"The voltage of the regulator is set by the resistor divider", "Electrical", "Datasheet",
     "figure", "Figure 2 regulator", 0},
    {"Contents: the package, the options, the macros, the index", "Contents", "Manual", "", "", 3},
    {"A table of the fonts of the package and their encodings", "Fonts", "Manual", "table",
     "Table 3 fonts of the package", 0},
    {"The regulator regulates the output voltage; regulators differ", "Regulators", "Datasheet",
     "figure table", "Figure 4 output", 0},
    {"Index of macros: \\begin, \\end, \\package, packages", "Index", "Manual", "", "", 5},
    {"Typesetting mathematics with the package amsmath and its environments", "Mathematics",
     "Guide", "", "", 0},
    {"The draft option shows overfull boxes; final hides them", "Options", "Guide", "", "", 0},
    {"Voltage regulator output current and thermal resistance of the package", "Thermal",
     "Datasheet", "table", "Table 5 thermal resistance", 0},
    {"Package package package the the the of of of", "Repeats", "Notes", "", "", 0},
    {"Colour and color: the xcolor package defines colours", "Colour", "Guide", "figure",
     "Figure 6 colours", 0},
    {"", "Empty body page of the package", "Manual", "", "", 0},
    {"Bibliography styles of the biblatex package and the backend biber", "Bibliography", "Guide",
     "", "", 0},
};

class RankFunction : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    const std::int64_t files[] = {add_file(conn_, "/docs/manual.pdf", "indexed"),
                                  add_file(conn_, "/docs/sheet.pdf", "indexed"),
                                  add_file(conn_, "/docs/guide.pdf", "indexed")};
    int page = 0;
    for (const Page& p : kPages) {
      const std::int64_t file = files[page % 3];
      must(conn_.execute(
          "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) VALUES (?1, ?2, "
          "?3, (SELECT file_name FROM files WHERE id = ?4), ?5, ?6)",
          std::string(p.body), std::string(p.context), std::string(p.chrome), file,
          std::string(p.tags), std::string(p.figure)));
      must(conn_.execute(
          "INSERT INTO pages_meta(rowid, file_id, page_num, source, kind) VALUES (?1, ?2, ?3, "
          "'native', ?4)",
          conn_.last_insert_rowid(), file, ++page, p.kind));
      file_of_.push_back(file);
    }
    files_.assign(std::begin(files), std::end(files));
    must(ensure_fts_functions(conn_));
    tags_column_ = static_cast<int>(
        count("SELECT cid FROM pragma_table_info('pages_fts') WHERE name = 'tags'"));
  }

  struct Compared {
    int rows = 0;
    int differences = 0;
    std::string first;
  };

  // Runs `reference` (an SQL expression over the row) and vorn_rank with `weights` side by side
  // over every row the expression matches and compares the bits of the two values.
  Compared compare(const std::string& expression, const std::string& weights,
                   const std::string& reference, RankRun* run) {
    const std::string sql = "SELECT rowid, " + reference + ", " + std::string(kRankFunction) +
                            "(pages_fts, ?2" + (weights.empty() ? "" : ", " + weights) +
                            ") FROM pages_fts WHERE pages_fts MATCH ?1";
    auto stmt = must(conn_.prepare(sql));
    must(stmt.bind(1, expression));
    if (run) {
      run->expression = expression;
      must(stmt.bind_pointer(2, run, kRankRunType));
    } else {
      must(stmt.bind(2, Null{}));
    }
    Compared out;
    while (must(stmt.step())) {
      ++out.rows;
      const double want = must(stmt.get_double(1));
      const double got = must(stmt.get_double(2));
      if (std::bit_cast<std::uint64_t>(want) != std::bit_cast<std::uint64_t>(got)) {
        if (out.differences++ == 0) {
          out.first = "row " + std::to_string(must(stmt.get_int64(0))) + ": bm25 " +
                      std::to_string(want) + " ours " + std::to_string(got);
        }
      }
    }
    return out;
  }

  std::vector<std::int64_t> file_of_;
  std::vector<std::int64_t> files_;
  int tags_column_ = 0;
};

const char* const kExpressions[] = {
    "the",
    "package",
    "\"the\"*",
    "\"pack\"*",
    "\"reg\"* AND voltage",
    "{body context chrome tags figure} : (\"the\"* AND \"package\"*)",
    "{body context chrome tags figure} : (\"package\" OR \"packages\")",
    "{body} : regulator OR {figure} : figure",
    "({body context chrome} : (\"voltage\"*)) AND ({body context chrome tags figure} : (table))",
    "\"output voltage\"",
    "\"the package\" OR \"the options\"",
    "NEAR(regulator voltage, 3)",
    "NEAR(\"the\" package)",
    "{body context} : NEAR(draft final, 10)",
    "package NOT (draft OR colour)",
    "(\"the\"* OR \"of\") NOT {chrome} : guide",
    "^the",
    "context : options",
    "\"of\" AND \"the\" AND \"package\"",
    "colour OR color OR colours",
    "\"thermal\" + \"resistance\"",
    "\"macros\"",
    "nothingmatches OR package",
    "-{chrome} : package",
};

const char* const kWeights[] = {"", "1.0, 0.6, 0.2, 1.0, 0.5, 0.7", "1.0, 0.6, 0.2, 1.0, 0.5",
                                "2.5", "0.0, 1.0"};

TEST_F(RankFunction, EqualsBm25BitForBitWhereverItsFactsComeFrom) {
  for (const char* weights : kWeights) {
    const std::string reference =
        "bm25(pages_fts" + std::string(*weights ? ", " : "") + weights + ")";
    for (const char* expression : kExpressions) {
      // Plain, with kept arrays and kept phrase counts (twice, the second time from the kept
      // counts), and through the forward cursor.
      RankRun kept;
      RankRun cursor;
      cursor.read_through_cursor = true;
      RankRun* runs[] = {nullptr, &kept, &kept, &cursor};
      int expected_rows = -1;
      for (RankRun* run : runs) {
        const Compared c = compare(expression, weights, reference, run);
        EXPECT_EQ(c.differences, 0) << expression << " weights (" << weights << ") " << c.first;
        if (expected_rows < 0) expected_rows = c.rows;
        EXPECT_EQ(c.rows, expected_rows) << expression;
      }
      EXPECT_GT(expected_rows, 0) << expression;
    }
  }
}

TEST_F(RankFunction, IntentWordsMultiplyAsTheTagTestDidInSql) {
  const std::string weights = "1.0, 0.6, 0.2, 1.0, 0.5, 0.7";
  const std::vector<std::vector<std::string>> intent_sets = {
      {"table"}, {"figure"}, {"table", "figure"}, {"figure", "table", "drawing"}};
  for (const auto& intents : intent_sets) {
    std::string reference = "bm25(pages_fts, " + weights + ")";
    for (const auto& intent : intents) {
      reference += " * CASE WHEN instr(pages_fts.tags, '" + intent + "') > 0 THEN 1.3 ELSE 1.0 END";
    }
    for (const char* expression : {"the", "\"reg\"* OR table", "package"}) {
      for (bool through_cursor : {false, true}) {
        RankRun run;
        run.intents = intents;
        run.tags_column = tags_column_;
        run.read_through_cursor = through_cursor;
        const Compared c = compare(expression, weights, reference, &run);
        EXPECT_GT(c.rows, 0) << expression;
        EXPECT_EQ(c.differences, 0) << expression << " " << c.first;
      }
    }
  }
}

TEST_F(RankFunction, OtherFilesRankNullAndEveryRowTellsItsFileAndKind) {
  const std::unordered_set<std::int64_t> allowed = {files_[0]};
  for (bool through_cursor : {false, true}) {
    RankRun run;
    run.expression = "the OR package";
    run.allowed_files = &allowed;
    run.read_through_cursor = through_cursor;
    auto stmt = must(conn_.prepare(
        "SELECT pages_fts.rowid, vorn_rank(pages_fts, ?2), m.file_id, m.kind FROM pages_fts "
        "JOIN pages_meta m ON m.rowid = pages_fts.rowid WHERE pages_fts MATCH ?1"));
    must(stmt.bind(1, run.expression));
    must(stmt.bind_pointer(2, &run, kRankRunType));
    int ranked = 0, left_out = 0;
    while (must(stmt.step())) {
      const std::int64_t file = must(stmt.get_int64(2));
      const std::int64_t kind = must(stmt.get_int64(3));
      EXPECT_EQ(run.file_id, file);
      EXPECT_EQ(run.contents_page, kind == 3 || kind == 5);
      EXPECT_EQ(stmt.is_null(1), file != files_[0]);
      (stmt.is_null(1) ? left_out : ranked) += 1;
    }
    EXPECT_GT(ranked, 0);
    EXPECT_GT(left_out, 0);
  }
}

TEST_F(RankFunction, ChangesToTheIndexAreSeenByTheNextStatement) {
  RankRun run;
  const std::string reference = "bm25(pages_fts)";
  EXPECT_EQ(compare("regulator", "", reference, &run).differences, 0);
  // New pages change the row counts, the average length and the phrase counts; a page's own
  // text changes its token count.
  for (int i = 0; i < 3; ++i) {
    must(conn_.execute(
        "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) VALUES ('regulator "
        "regulator voltage', '', '', '', '', '')"));
    must(
        conn_.execute("INSERT INTO pages_meta(rowid, file_id, page_num, source) VALUES (?1, ?2, "
                      "?3, 'native')",
                      conn_.last_insert_rowid(), files_[1], 100 + i));
  }
  must(
      conn_.execute("UPDATE pages_fts SET body = body || ' regulator and more words' WHERE "
                    "rowid = 3"));
  const Compared after = compare("regulator", "", reference, &run);
  EXPECT_EQ(after.differences, 0) << after.first;
  EXPECT_EQ(after.rows, 6);
  // A page without its page record is not ranked, as the join with the page records left it out.
  must(conn_.execute("DELETE FROM pages_meta WHERE rowid = 3"));
  auto stmt = must(conn_.prepare(
      "SELECT count(*) FROM pages_fts WHERE pages_fts MATCH 'regulator' AND vorn_rank(pages_fts, "
      "?1) IS NOT NULL"));
  must(stmt.bind_pointer(1, &run, kRankRunType));
  ASSERT_TRUE(must(stmt.step()));
  EXPECT_EQ(must(stmt.get_int64(0)), 5);
}

TEST(PhraseKeys, NameEachPhraseByItsColumnsAndText) {
  struct Case {
    const char* expression;
    std::optional<std::vector<std::string>> keys;
  };
  const std::string all = std::string("*") + '\x1E';
  const std::string body = std::string("body ") + '\x1E';
  const std::string three = std::string("body chrome context ") + '\x1E';
  const Case cases[] = {
      {"the", {{all + "3:the."}}},
      {"\"the\"*", {{all + "3:the*"}}},
      {"\"the*\"", {{all + "4:the*."}}},
      {"^\"the\"", {{all + "^3:the."}}},
      {"a + \"b c\"*", {{all + "1:a.3:b c*"}}},
      {"\"say \"\"hi\"\"\"", {{all + "8:say \"hi\"."}}},
      {"{body} : (x OR y) AND z", {{body + "1:x.", body + "1:y.", all + "1:z."}}},
      {"{Context Body chrome} : (x NOT \"y\"*)", {{three + "1:x.", three + "1:y*"}}},
      {"body : x y", {{body + "1:x.", all + "1:y."}}},
      {"\"body\" : x", {{body + "1:x."}}},
      {"{body chrome context} : ({body file_name} : x)", {{body + "1:x."}}},
      {"NEAR(a \"b c\", 5) OR d", {{all + "1:a.", all + "3:b c.", all + "1:d."}}},
      {"{body} : NEAR(a b)", {{body + "1:a.", body + "1:b."}}},
      {"-{body} : x", std::nullopt},
      {"x AND", std::nullopt},
      {"(x", std::nullopt},
      {"\"open", std::nullopt},
      {"near(a b)", std::nullopt},
      {"a $ b", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_phrase_keys(c.expression), c.keys) << c.expression;
  }
}

TEST_F(RankFunction, PhraseRowsAreCountedUpToHalfTheRows) {
  const auto rows = count("SELECT count(*) FROM pages_fts");
  for (const char* phrase : {"{body} : regulator", "{body context chrome tags figure} : \"the\"*",
                             "{body} : \"package\"", "{figure} : table", "{body} : nothing"}) {
    const auto full =
        count("SELECT count(*) FROM pages_fts WHERE pages_fts MATCH '" + std::string(phrase) + "'");
    for (int again = 0; again < 2; ++again) {
      const PhraseRows got = must(count_phrase_rows(conn_, phrase));
      EXPECT_EQ(got.at_least_half, 2 * full >= rows) << phrase;
      if (got.at_least_half) {
        EXPECT_EQ(2 * got.rows >= rows, true) << phrase;
        EXPECT_LE(got.rows, full) << phrase;
      } else {
        EXPECT_EQ(got.rows, full) << phrase;
      }
    }
  }
  EXPECT_FALSE(count_phrase_rows(conn_, "a OR b").has_value());
}

}  // namespace
}  // namespace vorn::db
