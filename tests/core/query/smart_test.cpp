#include "core/query/smart.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/embed/vector_blob.h"
#include "core/query/figures.h"
#include "core/query/gather.h"
#include "core/query/intent_columns.h"
#include "core/query/near.h"
#include "core/query/parse.h"
#include "core/query/plan.h"
#include "core/query/post_process.h"
#include "core/query/term_stats.h"
#include "core/query/word_runs.h"
#include "tests/core/query/index_fixture.h"

namespace vorn::query {
namespace {

using testing::FileSpec;
using testing::IndexTest;
using testing::must;
using testing::PageSpec;

SearchHit page(std::int64_t file, std::uint32_t num) {
  SearchHit h;
  h.file_id = file;
  h.page_num = num;
  return h;
}

const SearchHit* find_page(const std::vector<SearchHit>& hits, std::int64_t file,
                           std::uint32_t num) {
  for (const auto& h : hits) {
    if (h.file_id == file && h.page_num == num) return &h;
  }
  return nullptr;
}

SearchRequest smart_request(std::string query, std::uint64_t limit = 50) {
  SearchRequest r;
  r.query = std::move(query);
  r.limit = limit;
  return r;
}

// ---------------------------------------------------------------- fusion

TEST(FuseRankedLists, ReciprocalRankWithTheMeaningWeight) {
  RankedLists lists;
  lists.all_words = {page(1, 1)};
  lists.meaning = {page(1, 1), page(2, 1)};
  const float w = get_semantic_model_weight("granite-97m-multilingual-r2-q8");
  EXPECT_FLOAT_EQ(w, 0.3f);
  EXPECT_FLOAT_EQ(get_semantic_model_weight("mdbr-leaf-ir-q8"), 1.0f);
  const auto fused = fuse_ranked_lists(lists, w, true, std::nullopt);
  ASSERT_EQ(fused.size(), 2u);
  EXPECT_FLOAT_EQ(fused[0].score, 1.0f / 61 + 0.3f / 61);
  EXPECT_TRUE(fused[0].keyword_only);
  EXPECT_FALSE(fused[0].weaker);
  // Found only by meaning at rank 1: 0.3 / 62, below the cut of 0.35 × top, yet one of the first
  // ten meaning pages.
  EXPECT_FLOAT_EQ(fused[1].score, 0.3f / 62);
  EXPECT_FALSE(fused[1].keyword_only);
  EXPECT_FALSE(fused[1].weaker);

  RankedLists only_meaning;
  only_meaning.meaning = {page(3, 1)};
  const auto alone = fuse_ranked_lists(only_meaning, w, true, std::nullopt);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_FLOAT_EQ(alone[0].score, 0.3f / 61);
}

TEST(FuseRankedLists, CutKeepsKeywordAndTopMeaningPagesOnly) {
  RankedLists lists;
  // Partial list: 60 pages, those past rank 49 weigh nothing.
  for (std::uint32_t i = 0; i < 60; ++i) lists.partial.push_back(page(10, i + 1));
  lists.all_words = {page(20, 1)};
  for (std::uint32_t i = 0; i < 12; ++i) lists.meaning.push_back(page(30, i + 1));
  // A page at rank 55 of the partial list that is also the all-words page's neighbour in no list.
  const auto fused = fuse_ranked_lists(lists, 1.0f, true, std::nullopt);
  const float top = fused.front().score;
  EXPECT_FLOAT_EQ(top, 1.0f / 61);
  const float cut = 0.35f * top;
  for (const auto& h : fused) {
    const bool keyword = h.file_id == 20;
    const bool top_meaning = h.file_id == 30 && h.page_num <= 10;
    EXPECT_TRUE(h.score >= cut || keyword || top_meaning);
  }
  // Partial pages 1..34 score 1/(r+61) >= cut (r <= 113 would pass; all 50 weighted ranks pass).
  EXPECT_NE(find_page(fused, 10, 50), nullptr);
  EXPECT_EQ(find_page(fused, 10, 51), nullptr);  // rank 50: score 0, in no key set
  EXPECT_NE(find_page(fused, 30, 10), nullptr);
  EXPECT_NE(find_page(fused, 30, 11), nullptr);  // 1/71 is still above the cut
  // Meaning used: pages in neither S nor N are weaker.
  EXPECT_TRUE(find_page(fused, 10, 1)->weaker);
  EXPECT_FALSE(find_page(fused, 30, 1)->weaker);
  EXPECT_TRUE(find_page(fused, 20, 1)->keyword_only);
}

TEST(FuseRankedLists, ZeroScoredPagesSurviveOnlyThroughKeySets) {
  RankedLists lists;
  for (std::uint32_t i = 0; i < 51; ++i) lists.all_words.push_back(page(1, i + 1));
  for (std::uint32_t i = 0; i < 51; ++i) lists.partial.push_back(page(2, i + 1));
  const auto fused = fuse_ranked_lists(lists, 1.0f, false, std::nullopt);
  const SearchHit* kept = find_page(fused, 1, 51);
  ASSERT_NE(kept, nullptr);
  EXPECT_FLOAT_EQ(kept->score, 0.0f);
  EXPECT_EQ(find_page(fused, 2, 51), nullptr);
}

TEST(FuseRankedLists, WeakerWithoutMeaningFollowsTheRarestTerm) {
  RankedLists lists;
  SearchHit lacks = page(1, 1);
  lacks.missing_terms = {"zener"};
  SearchHit has = page(1, 2);
  has.missing_terms = {"diode"};
  lists.partial = {lacks, has};
  lists.near = {page(2, 1)};
  const auto fused = fuse_ranked_lists(lists, 1.0f, false, std::string("zener"));
  EXPECT_TRUE(find_page(fused, 1, 1)->weaker);
  EXPECT_FALSE(find_page(fused, 1, 2)->weaker);
  EXPECT_FALSE(find_page(fused, 2, 1)->weaker);  // a near page
  const auto no_rarest = fuse_ranked_lists(lists, 1.0f, false, std::nullopt);
  EXPECT_TRUE(find_page(no_rarest, 1, 2)->weaker);
}

TEST(FuseRankedLists, FirstListGivesTheFieldsAndChunkRangeFillsIn) {
  RankedLists lists;
  SearchHit a = page(1, 1);
  a.snippet = "from the words";
  SearchHit s = page(1, 1);
  s.snippet = "from meaning";
  s.chunk_range = std::pair<std::uint32_t, std::uint32_t>{4, 40};
  lists.all_words = {a};
  lists.meaning = {s};
  const auto fused = fuse_ranked_lists(lists, 1.0f, true, std::nullopt);
  ASSERT_EQ(fused.size(), 1u);
  EXPECT_EQ(fused[0].snippet, "from the words");
  ASSERT_TRUE(fused[0].chunk_range);
  EXPECT_EQ(fused[0].chunk_range->second, 40u);
}

// ---------------------------------------------------------------- post-processing

TEST(OrderAndMergeHits, AdjacentPagesOfOneSectionBecomeOneSpan) {
  auto heading = [](std::uint32_t p, bool weaker = false) {
    SearchHit h = page(1, p);
    h.has_heading = true;
    h.section_title = "Thermal drift";
    h.weaker = weaker;
    return h;
  };
  std::vector<SearchHit> hits{heading(5), heading(4), heading(6), heading(8), heading(7, true)};
  SearchHit contents = page(2, 1);
  contents.page_kind = 3;
  hits.insert(hits.begin(), contents);
  order_and_merge_hits(hits, false);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].page_num, 5u);
  EXPECT_EQ(hits[0].page_span, (std::pair<std::uint32_t, std::uint32_t>{4, 6}));
  EXPECT_EQ(hits[1].page_num, 8u);  // not adjacent to 4..6
  EXPECT_FALSE(hits[1].page_span);
  EXPECT_EQ(hits[2].file_id, 2);  // the contents page after every other kind
  EXPECT_TRUE(hits[3].weaker);    // weaker hits last, never merged with stronger ones
}

TEST(OrderAndMergeHits, ShortQueriesPutWordMatchesFirst) {
  EXPECT_TRUE(is_short_query("a b c"));
  EXPECT_FALSE(is_short_query("one two three four"));
  SearchHit meaning = page(1, 1);
  SearchHit words = page(2, 1);
  words.keyword_only = true;
  std::vector<SearchHit> hits{meaning, words};
  order_and_merge_hits(hits, true);
  EXPECT_EQ(hits[0].file_id, 2);
  hits = {meaning, words};
  order_and_merge_hits(hits, false);
  EXPECT_EQ(hits[0].file_id, 1);
}

TEST(OrderHitsByFileScore, BestPlusHalfSecondPlusQuarterThird) {
  auto scored = [](std::int64_t f, std::uint32_t p, float s, bool weaker = false) {
    SearchHit h = page(f, p);
    h.score = s;
    h.weaker = weaker;
    return h;
  };
  std::vector<SearchHit> hits{scored(1, 1, 3.0f), scored(2, 1, 2.0f), scored(3, 1, 9.0f, true),
                              scored(2, 2, 1.8f), scored(2, 3, 1.0f)};
  order_hits_by_file_score(hits);
  ASSERT_EQ(hits.size(), 5u);
  EXPECT_EQ(hits[0].file_id, 2);  // 2.0 + 0.9 + 0.25 = 3.15 > 3.0
  EXPECT_EQ(hits[2].file_id, 2);
  EXPECT_EQ(hits[3].file_id, 1);
  EXPECT_EQ(hits[4].file_id, 3);
}

// ---------------------------------------------------------------- relation queries

TEST(SplitRelationQuery, SidesOfRelationAndComparisonQueries) {
  struct Case {
    std::string query;
    std::optional<std::string> near;
  };
  const Case cases[] = {
      {"effect of temperature on the drift", "temperature \u2194 drift"},
      {"The relationship between age and income", "age \u2194 income"},
      {"age and income correlation", "age \u2194 income"},
      {"copper vs. aluminium", "copper \u2194 aluminium"},
      {"supply v regulator", "supply \u2194 regulator"},
      {"supply V regulator", std::nullopt},
      {"x vs y vs z", std::nullopt},
      {"vs copper aluminium", std::nullopt},
      {"effect of a very long list of things on y", std::nullopt},
      {"effect of \"heat\" on drift", std::nullopt},
      {"effect of heat on drift -noise", std::nullopt},
      {"copper OR tin vs aluminium", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto sides = split_relation_query(parse_query(c.query));
    if (!c.near) {
      EXPECT_FALSE(sides) << c.query;
      continue;
    }
    ASSERT_TRUE(sides) << c.query;
    EXPECT_EQ(describe_near_sides(*sides), *c.near) << c.query;
  }
}

TEST(NearExpression, ColumnsAndPrefixStars) {
  const RelationSides sides{{"x"}, {"drift"}};
  EXPECT_EQ(build_near_expression(sides, 2, true),
            "{body context chrome file_name tags figure} : NEAR(\"x\" \"drift\"*, 40)");
  EXPECT_EQ(build_near_expression(sides, 0, false), "{body} : NEAR(\"x\" \"drift\"*, 40)");
  const RelationSides cjk{{"\u65E5\u672C"}, {"a-b"}};
  EXPECT_EQ(build_near_expression(cjk, 1, false),
            "{body context chrome tags} : NEAR(\"\u65E5 \u672C\" \"a b\", 40)");
  EXPECT_FALSE(build_near_expression(RelationSides{{"--"}, {"drift"}}, 0, false));
}

// ---------------------------------------------------------------- on a real index

class SmartSearchTest : public IndexTest {
 protected:
  SmartSearchTest() {
    services_.extract_acronym_definitions = [](std::span<const std::string_view> bodies) {
      std::vector<text::AcronymPair> out;
      for (const auto& b : bodies) {
        if (b.find("field programmable gate array") != std::string::npos) {
          out.push_back({"FPGA", "field programmable gate array"});
          out.push_back({"FPGA", "field-programmable gate array"});
        }
        if (b.find("printed circuit board") != std::string::npos) {
          out.push_back({"PCB", "printed circuit board"});
        }
      }
      return out;
    };
  }

  SearchOutcome search(SearchRequest r,
                       const std::optional<SemanticInput>& semantic = std::nullopt) {
    return must(run_smart_search(conn_, r, semantic));
  }
  // One chunk vector of the model for the page, as the embedding pass stores it.
  void add_page_vector(std::int64_t file_id, std::uint32_t page_num, const std::string& model,
                       const std::vector<float>& v) {
    const auto rowid =
        must(conn_.query_int64("SELECT rowid FROM pages_meta WHERE file_id = ?1 AND page_num = ?2",
                               file_id, std::int64_t{page_num}));
    must(conn_.execute("INSERT INTO page_embeddings(page_rowid, model) VALUES (?1, ?2)", rowid,
                       model));
    must(conn_.execute(
        "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, 0, 7, ?2)",
        rowid, db::blob(embed::pack_chunk_vector(v))));
  }
};

TEST_F(SmartSearchTest, ExactWordsSearchIsKeywordOnlyWithoutReadings) {
  const auto f = add_simple("/d/photonics.pdf", {"photonic crystal waveguide", "crystal growth"});
  add_simple("/d/other.pdf", {"an FPGA board"});
  SearchRequest r = smart_request("photonic crystal");
  r.mode = 1;
  const auto out = search(r);
  ASSERT_EQ(out.hits.size(), 1u);
  EXPECT_EQ(out.hits[0].file_id, f);
  EXPECT_TRUE(out.hits[0].keyword_only);
  EXPECT_TRUE(out.explanations.empty());
  EXPECT_TRUE(out.alternative_terms.empty());
  EXPECT_TRUE(out.missing_everywhere.empty());
  EXPECT_FALSE(out.close_spellings_used);
}

// Exact-words search reads runs of plain words as phrases: the same results as the query with
// those runs typed in quotes, letter case checked or not.
TEST_F(SmartSearchTest, ExactWordsSearchReadsWordRunsAsTheQuotedPhrases) {
  add_simple("/x/photonics.pdf",
             {"photonic crystal waveguide", "Crystal growth of photonic materials",
              "Table 3 A lists the buck converter at 5 V"});
  add_file({"/x/amp.pdf",
            {PageSpec{"a low noise amplifier with 3.3V supply", "Results › Noise", "", "table"},
             PageSpec{"noise of the amplifier is low", "", "Low Noise Amplifier Guide", ""}}});
  add_simple("/x/other.pdf", {"OR gates and buck regulators", "photonic or crystal"});
  const std::string queries[] = {
      "photonic crystal",
      "crystal photonic",
      "Photonic Crystal waveguide",
      "low noise amplifier -gates",
      "buck converter 5 V",
      "Table 3 A",
      "low noise OR buck converter",
      "OR gates",
      "photonic or crystal",
      "noise \"low noise\" amplifier",
      "amplifier 3.3V supply",
      "tables of low noise",
      "low  noise\tamplifier",
      "low noise file:amp",
  };
  for (const bool match_case : {false, true}) {
    for (const auto& q : queries) {
      SearchRequest r = smart_request(q);
      r.mode = 1;
      r.match_case = match_case;
      SearchRequest quoted = r;
      quoted.query = quote_word_runs(q);
      const auto out = search(r);
      const auto expected = search(quoted);
      const std::string label = q + (match_case ? " (match case)" : "");
      EXPECT_EQ(testing::pages_of(out.hits), testing::pages_of(expected.hits)) << label;
      for (std::size_t k = 0; k < out.hits.size() && k < expected.hits.size(); ++k) {
        EXPECT_EQ(out.hits[k].snippet, expected.hits[k].snippet) << label;
        EXPECT_EQ(out.hits[k].page_span, expected.hits[k].page_span) << label;
        EXPECT_EQ(out.hits[k].figure.has_value(), expected.hits[k].figure.has_value()) << label;
      }
    }
  }
  // The runs are phrases: the words apart or reordered do not match.
  SearchRequest apart = smart_request("crystal photonic");
  apart.mode = 1;
  EXPECT_TRUE(search(apart).hits.empty());
  SearchRequest run = smart_request("low noise amplifier");
  run.mode = 1;
  EXPECT_EQ(search(run).hits.size(), 2u);
}

// Long queries answer from their first distinct terms: a word repeated many times reads as the
// word once, and a pasted paragraph as its first planned terms.
TEST_F(SmartSearchTest, LongQueriesAnswerLikeTheirDistinctLeadingTerms) {
  const std::vector<std::string> words = {
      "regulator",  "output",  "voltage",  "ripple",    "thermal",   "shutdown", "input",
      "capacitor",  "ceramic", "inductor", "switching", "frequency", "load",     "transient",
      "efficiency", "ground",  "plane",    "layout",    "feedback",  "resistor", "divider",
      "soft",       "start",   "enable",   "pin",       "current",   "limit",    "package",
      "junction",   "ambient", "airflow",  "copper",    "trace",     "width",    "via",
      "stitching",  "noise",   "filter",   "margin",    "phase"};
  ASSERT_GT(words.size(), kMaxPlannedTerms);
  auto joined = [&](std::size_t from, std::size_t count) {
    std::string s;
    for (std::size_t k = from; k < from + count && k < words.size(); ++k) {
      s += (s.empty() ? "" : " ") + words[k];
    }
    return s;
  };
  // The page the paragraph was copied from, pages holding parts of it, and unrelated pages.
  const auto source = add_simple("/d/source.pdf", {"front matter", joined(0, words.size())});
  add_simple("/d/parts.pdf",
             {joined(0, 10), joined(5, 20), joined(20, 20), "regulator voltage voltage output"});
  add_simple("/d/other.pdf", {"voltage reference", "output stage of the regulator"});

  const auto same_results = [&](const std::string& long_query, const std::string& short_query) {
    const auto long_out = search(smart_request(long_query));
    const auto short_out = search(smart_request(short_query));
    EXPECT_EQ(testing::pages_of(long_out.hits), testing::pages_of(short_out.hits)) << short_query;
    for (std::size_t k = 0; k < long_out.hits.size() && k < short_out.hits.size(); ++k) {
      EXPECT_EQ(long_out.hits[k].snippet, short_out.hits[k].snippet) << short_query;
      EXPECT_EQ(long_out.hits[k].missing_terms, short_out.hits[k].missing_terms) << short_query;
    }
    return long_out;
  };

  std::string repeated;
  for (int k = 0; k < 2000; ++k) repeated += k % 2 ? " voltage" : " regulator";
  const auto out = same_results(repeated, "regulator voltage");
  ASSERT_FALSE(out.hits.empty());

  // 2,000 words: the paragraph again and again, then words no page holds.
  std::string paragraph;
  for (std::size_t k = 0; k < 2000; ++k) {
    paragraph += (k ? " " : "") +
                 (k < 1600 ? words[k % words.size()] : "unheardword" + std::to_string(k % 7));
  }
  const auto long_out = same_results(paragraph, joined(0, kMaxPlannedTerms));
  ASSERT_FALSE(long_out.hits.empty());
  EXPECT_EQ(long_out.hits[0].file_id, source);
  EXPECT_EQ(long_out.hits[0].page_num, 2u);
}

// Counts the statements run on a connection that read the acronyms or the vocabulary, the
// tables a query's words are expanded from.
class ExpansionLookups {
 public:
  explicit ExpansionLookups(db::Connection& conn) : db_(conn.handle()) {
    sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &ExpansionLookups::on_statement, this);
  }
  ~ExpansionLookups() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  ExpansionLookups(const ExpansionLookups&) = delete;
  ExpansionLookups& operator=(const ExpansionLookups&) = delete;
  std::size_t count() const { return count_; }

 private:
  static int on_statement(unsigned, void* self, void* stmt, void*) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    const std::string_view text = sql ? sql : "";
    if (text.find("acronyms") != std::string_view::npos ||
        text.find("pages_vocab") != std::string_view::npos) {
      ++static_cast<ExpansionLookups*>(self)->count_;
    }
    return 0;
  }
  sqlite3* db_;
  std::size_t count_ = 0;
};

// A pasted query that repeats its words costs what the words once cost: every distinct word
// (and run of words) is expanded once, whatever the number of repeats; and a long text of
// distinct words is read only as far as its pieces can matter.
TEST_F(SmartSearchTest, RepeatedWordsAreExpandedOnceAndALongPasteIsBounded) {
  add_simple("/d/a.pdf", {"field programmable gate array", "bipolar transistor amplifier"});
  // The connection keeps what it learnt of the vocabulary: a first search fills that in.
  const auto lookups_for = [&](const std::string& query) {
    search(smart_request(query));
    ExpansionLookups lookups(conn_);
    search(smart_request(query));
    return lookups.count();
  };
  const auto repeated = [](std::string_view unit, int times) {
    std::string q;
    for (int k = 0; k < times; ++k) q += unit;
    return q;
  };
  // Plural forms the index holds only in the singular: each needs the vocabulary.
  const std::string unit = "transistors amplifiers FPGA ";
  const std::size_t few = lookups_for(repeated(unit, 5));
  EXPECT_GT(few, 0u);
  EXPECT_EQ(lookups_for(repeated(unit, 300)), few);

  std::string distinct;
  for (int k = 0; distinct.size() < 1'000'000; ++k) distinct += "word" + std::to_string(k) + " ";
  std::string bounded;
  for (std::size_t k = 0; k < kMaxDistinctQueryPieces; ++k) {
    bounded += "word" + std::to_string(k) + " ";
  }
  EXPECT_EQ(lookups_for(distinct), lookups_for(bounded));
}

// Arabic written with its short vowels, or with a joint stretched by tatweel, is found by the
// word as it is usually typed, and by the vowelled word too; the snippet shows and marks the word
// as the page writes it.
TEST_F(SmartSearchTest, ArabicShortVowelsAndTatweelFoldAway) {
  const auto vowelled = add_simple(
      "/d/vowelled.pdf",
      {"\u0630\u0647\u0628 \u0627\u0644\u0652\u062D\u0650\u0645\u064E\u0627\u0631\u064F"});
  const auto stretched =
      add_simple("/d/stretched.pdf", {"\u0627\u0644\u062D\u0640\u0640\u0645\u0627\u0631"});
  add_simple("/d/other.pdf",
             {"\u0630\u0647\u0628 \u0625\u0644\u0649 \u0627\u0644\u0633\u0648\u0642"});
  for (const char* query : {"\u0627\u0644\u062D\u0645\u0627\u0631",
                            "\u0627\u0644\u0652\u062D\u0650\u0645\u064E\u0627\u0631"}) {
    const auto out = search(smart_request(query));
    std::vector<std::int64_t> files;
    for (const auto& h : out.hits) {
      files.push_back(h.file_id);
      if (h.file_id == vowelled) {
        EXPECT_EQ(h.snippet,
                  "\u0630\u0647\u0628 \uE000\u0627\u0644\u0652\u062D\u0650\u0645\u064E\u0627"
                  "\u0631\u064F\uE001")
            << query;
      }
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::int64_t>{vowelled, stretched})) << query;
  }
}

// A hyphenated word also finds the compound that a line's end broke at its hyphen and the page
// joined, as one whole word: between letters only, so that '3-1' is not read as the number 31
// and 'co-op' does not reach into "cooperation". Quoted, it finds what it finds unquoted.
TEST_F(SmartSearchTest, HyphenatedWordsFindTheirJoinedFormBetweenLettersOnly) {
  const auto figure = add_simple("/d/figure.pdf", {"as Figure 3-1 shows the frame"});
  add_simple("/d/parts.pdf", {"31 parts and 310 screws"});
  add_simple("/d/cites.pdf", {"as shown in [31] and [3] before"});
  add_simple("/d/table.pdf", {"Table 12 lists the steps"});
  const auto steps = add_simple("/d/steps.pdf", {"do steps 1-2 first"});
  const auto coop = add_simple("/d/coop.pdf", {"the co-op shop opens"});
  add_simple("/d/cooperation.pdf", {"cooperation between the teams"});
  const auto joined = add_simple("/d/joined.pdf", {"each module is selfcontained"});
  const auto hyphened = add_simple("/d/hyphened.pdf", {"each module is self-contained"});
  add_simple("/d/self.pdf", {"self esteem is contained"});

  auto files_of = [&](const std::string& query) {
    std::vector<std::int64_t> files;
    for (const auto& h : search(smart_request(query)).hits) files.push_back(h.file_id);
    return files;
  };
  auto sorted = [](std::vector<std::int64_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(files_of("3-1"), (std::vector<std::int64_t>{figure}));
  EXPECT_EQ(files_of("1-2"), (std::vector<std::int64_t>{steps}));
  const auto co_op = files_of("co-op");
  ASSERT_FALSE(co_op.empty());
  EXPECT_EQ(co_op.front(), coop);
  for (const char* query : {"self-contained", "\"self-contained\""}) {
    EXPECT_EQ(sorted(files_of(query)), sorted({joined, hyphened})) << query;
  }
}

// The index holds "3-1" as "3" and "1", as it holds "3.1" and "(3,1.8)": the pages that write the
// hyphenated word (with a hyphen or a dash) rank above those that hold its pieces otherwise.
TEST_F(SmartSearchTest, PagesWritingTheHyphenatedWordRankFirst) {
  std::string filler;
  for (int k = 0; k < 60; ++k) filler += " word" + std::to_string(k % 7);
  // Pages without the digits, so that they weigh in the ranking.
  for (int k = 0; k < 20; ++k) add_simple("/d/plain" + std::to_string(k) + ".pdf", {"plain words"});
  add_simple("/d/decimal.pdf", {"3.1 and 3.1 and 3.1 again"});
  add_simple("/d/oval.pdf", {"\\oval(3,1.8) \\oval(3,1.8)"});
  add_simple("/d/other.pdf", {"13-1, 3-14 and 16-3-1 are other numbers"});
  const auto figure = add_simple("/d/figure.pdf", {"as Figure 3-1 shows" + filler});
  const auto dash = add_simple("/d/dash.pdf", {"Table 3\u20131 lists" + filler});
  const auto hits = search(smart_request("3-1")).hits;
  ASSERT_GE(hits.size(), 4u);
  std::vector<std::int64_t> first{hits[0].file_id, hits[1].file_id};
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, (std::vector<std::int64_t>{figure, dash}));
}

// Pointed Hebrew (points, cantillation, a grapheme joiner between two marks) is found by the
// word as it is usually typed, and by the pointed word; a Persian word written with its
// half-space is found with it and without it, as many type it, and shown with it.
TEST_F(SmartSearchTest, HebrewPointsAndThePersianHalfSpaceFoldAway) {
  const std::string pointed =
      "\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u034F\u05E9\u05C1\u05B4\u0596\u05D9\u05EA";
  const auto genesis =
      add_simple("/d/genesis.pdf", {pointed + " \u05D1\u05BC\u05B8\u05E8\u05B8\u05A3\u05D0"});
  add_simple("/d/other.pdf", {"\u05E8\u05D0\u05E9\u05D9\u05EA \u05E9\u05E0\u05D4"});
  const std::string files_heading = "\u0641\u0627\u06CC\u0644\u200C\u0647\u0627";
  const auto persian = add_file(
      {"/d/persian.pdf",
       {PageSpec("\u06A9\u0627\u0631 \u0645\u06CC\u200C\u06A9\u0646\u06CC\u062F", files_heading)}});
  auto files_of = [&](const std::string& query) {
    std::vector<std::int64_t> files;
    for (const auto& h : search(smart_request(query)).hits) files.push_back(h.file_id);
    return files;
  };
  for (const std::string& query : {std::string("\u05D1\u05E8\u05D0\u05E9\u05D9\u05EA"), pointed}) {
    EXPECT_EQ(files_of(query), (std::vector<std::int64_t>{genesis})) << query;
  }
  for (const char* query :
       {"\u0645\u06CC\u06A9\u0646\u06CC\u062F", "\u0645\u06CC\u200C\u06A9\u0646\u06CC\u062F"}) {
    EXPECT_EQ(files_of(query), (std::vector<std::int64_t>{persian})) << query;
  }
  // The hit's heading keeps its half-space, as its snippet does.
  const auto hits = search(smart_request("\u0645\u06CC\u06A9\u0646\u06CC\u062F")).hits;
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].section_title, files_heading);
  EXPECT_NE(hits[0].snippet.find("\u0645\u06CC\u200C\u06A9\u0646\u06CC\u062F"), std::string::npos);
}

// Thai is written without spaces: a word inside a run is found, with its neighbours or alone,
// and marked in the snippet; a word the page does not hold finds nothing.
TEST_F(SmartSearchTest, ThaiWordsInsideARunAreFoundAndMarked) {
  const auto thai = add_simple("/d/thai.pdf", {"ภาษาไทยเป็นภาษาราชการของประเทศ"});
  // Sara am written as one letter, and as the two its compatibility decomposition gives.
  const auto am = add_simple("/d/am.pdf", {"การทำงานของโปรแกรม"});
  const auto am_apart = add_simple("/d/am-apart.pdf", {"การท\u0E4D\u0E32งานของโปรแกรม"});
  const auto lao = add_simple("/d/lao.pdf", {"ພາສາລາວເປັນພາສາ"});
  add_simple("/d/latin.pdf", {"Thai language"});
  struct Case {
    const char* query;
    std::vector<std::int64_t> files;
    const char* marked;  // in the snippet of the first hit
  };
  const Case cases[] = {
      {"ไทย", {thai}, "\uE000ไทย\uE001"},
      {"ภาษา", {thai}, "\uE000ภาษา\uE001"},
      {"ภาษาราชการ", {thai}, "\uE000ภาษา\uE001\uE000ราช\uE001\uE000การ\uE001"},
      // A word of a compound the dictionary keeps whole ("ราชการ").
      {"ราช", {thai}, "\uE000ราช\uE001"},
      {"ภา", {}, ""},  // no word, only the start of one
      {"ລາວ", {lao}, "\uE000ລາວ\uE001"},
      {"ทำงาน", {am, am_apart}, "งาน\uE001"},
  };
  for (const Case& c : cases) {
    const auto out = search(smart_request(c.query));
    std::vector<std::int64_t> files;
    for (const auto& h : out.hits) files.push_back(h.file_id);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, c.files) << c.query;
    if (out.hits.empty()) continue;
    EXPECT_NE(out.hits[0].snippet.find(c.marked), std::string::npos)
        << c.query << ": " << out.hits[0].snippet;
    EXPECT_EQ(out.hits[0].snippet.find("\u200B"), std::string::npos) << c.query;
    EXPECT_TRUE(out.hits[0].missing_terms.empty()) << c.query;
  }
}

// A page kept as written beside its index text (it holds a zero-width non-joiner) is read for
// its CJK words as its index text is: the row shows the word, not that the word is missing.
TEST_F(SmartSearchTest, RowsOfPagesKeptAsWrittenFindTheirCjkWords) {
  const auto ja = add_simple("/d/ja.pdf", {"現在 \u200Cplatex\u200C コマンドでは日本語を使う"});
  const auto out = search(smart_request("日本語"));
  ASSERT_EQ(out.hits.size(), 1u);
  EXPECT_EQ(out.hits[0].file_id, ja);
  EXPECT_TRUE(out.hits[0].missing_terms.empty());
  EXPECT_NE(out.hits[0].snippet.find("\uE000日\uE001"), std::string::npos) << out.hits[0].snippet;
  // The snippet still shows the page as written.
  EXPECT_NE(out.hits[0].snippet.find("\u200Cplatex\u200C"), std::string::npos);
}

// Where the index matches a word whose marks the page writes otherwise (a Greek breathing set
// before its capital, on no letter), the row finds the word as the index did; a row that would
// find none of its words is not shown. Vowel signs are part of a word: "भाषा" does not find the
// page that writes only "भाषकरता".
TEST_F(SmartSearchTest, RowsFindTheWordsTheIndexFoundThemBy) {
  const auto greek =
      add_simple("/d/greek.pdf", {"4 \u0314\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC (el)"});
  add_simple("/d/mr.pdf", {"भारतीय भाषकरता केवळ"});
  EXPECT_TRUE(search(smart_request("भाषा")).hits.empty());
  struct Case {
    const char* query;
    std::int64_t file;
  };
  const Case cases[] = {{"\u03B5\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC", greek}};
  for (const Case& c : cases) {
    const auto out = search(smart_request(c.query));
    ASSERT_EQ(out.hits.size(), 1u) << c.query;
    EXPECT_EQ(out.hits[0].file_id, c.file) << c.query;
    EXPECT_TRUE(out.hits[0].missing_terms.empty()) << c.query;
    EXPECT_NE(out.hits[0].snippet.find("\uE000"), std::string::npos)
        << c.query << ": " << out.hits[0].snippet;
  }
  // The index cuts a mark glued to a Latin letter from the Greek word after it; the row reads one
  // word there, so it would only say the word is missing.
  const std::string word = "\u03B5\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC";
  add_simple("/d/glued.pdf", {"x\u0314" + word});
  const auto plain = add_simple("/d/plain.pdf", {word + " text"});
  // Neither the search nor its first list of keyword hits shows that page.
  for (const auto& hits :
       {search(smart_request(word)).hits, must(search_keyword_hits(conn_, smart_request(word)))}) {
    std::vector<std::int64_t> files;
    for (const auto& h : hits) {
      files.push_back(h.file_id);
      EXPECT_TRUE(h.missing_terms.empty()) << h.file_name;
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::int64_t>{greek, plain}));
  }
}

TEST_F(SmartSearchTest, CloseSpellingFindsAMisspelledWord) {
  const auto f = add_simple("/d/photonics.pdf", {"integrated photonic circuits", "lasers"});
  add_simple("/d/other.pdf", {"mechanical drawings of gears"});
  const auto out = search(smart_request("photonc"));
  ASSERT_FALSE(out.hits.empty());
  EXPECT_EQ(out.hits[0].file_id, f);
  EXPECT_EQ(out.hits[0].page_num, 1u);
  EXPECT_TRUE(out.close_spellings_used);
  EXPECT_TRUE(out.hits[0].keyword_only);

  const auto right = search(smart_request("photonic"));
  ASSERT_FALSE(right.hits.empty());
  EXPECT_FALSE(right.close_spellings_used);
}

TEST_F(SmartSearchTest, AcronymExpandsToItsLongFormAndBack) {
  const auto spelled = add_simple("/d/spelled.pdf", {"a field programmable gate array design"});
  const auto short_form = add_simple("/d/short.pdf", {"the FPGA fabric"});

  const auto out = search(smart_request("FPGA"));
  EXPECT_NE(find_page(out.hits, spelled, 1), nullptr);
  EXPECT_NE(find_page(out.hits, short_form, 1), nullptr);
  // The hyphenated form has the same tokens as the plain one: one alternative, one line.
  ASSERT_EQ(out.alternative_terms.size(), 1u);
  EXPECT_EQ(out.alternative_terms[0].substr(6), "programmable gate array");
  ASSERT_EQ(out.explanations.size(), 1u);
  EXPECT_EQ(out.explanations[0].key, "also:" + out.alternative_terms[0]);
  EXPECT_EQ(out.explanations[0].heading, "Also");

  const auto back = search(smart_request("field programmable gate array"));
  EXPECT_NE(find_page(back.hits, short_form, 1), nullptr);
  EXPECT_NE(find_page(back.hits, spelled, 1), nullptr);
  EXPECT_EQ(back.alternative_terms, std::vector<std::string>{"FPGA"});

  // A dismissed reading is not offered again.
  SearchRequest dismissed = smart_request("FPGA");
  dismissed.hints = {"also:field programmable gate array|field-programmable gate array"};
  const auto without = search(dismissed);
  EXPECT_TRUE(without.explanations.empty());
  EXPECT_EQ(find_page(without.hits, spelled, 1), nullptr);
}

TEST_F(SmartSearchTest, AcronymLookupSkipsShortWordsAndQuantities) {
  add_simple("/d/a.pdf", {"field programmable gate array", "printed circuit board"});
  conn_.execute("INSERT INTO acronyms(file_id, short, long) VALUES (1, 'MAP', 'manifold pressure')")
      .value();
  const ParsedQuery lower = parse_query("map per 5V");
  EXPECT_TRUE(must(find_term_expansions(conn_, lower, {})).empty());
  const auto upper = must(find_term_expansions(conn_, parse_query("MAP sensor"), {}));
  ASSERT_EQ(upper.size(), 1u);
  EXPECT_EQ(upper[0].forms[0].text, "manifold pressure");
  // A spelled-out run inside a quoted phrase is not looked up.
  EXPECT_TRUE(
      must(find_term_expansions(conn_, parse_query("printed \"circuit board\""), {})).empty());
  conn_.execute("DROP TABLE acronyms").value();
  EXPECT_TRUE(must(find_term_expansions(conn_, parse_query("FPGA"), {})).empty());
}

TEST_F(SmartSearchTest, AlsoLinesGroupAlternativesSharingAStem) {
  std::vector<TermGroup> groups(1);
  groups[0].forms = {
      {"programmable logic controller", ""}, {"programmable logic controllers", ""}, {"PLC", ""}};
  std::vector<ExplanationLine> lines;
  std::vector<std::string> terms{"plc"};
  build_also_lines(groups, lines, terms);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].key, "also:programmable logic controller|programmable logic controllers");
  EXPECT_EQ(lines[0].text, "programmable logic controller / programmable logic controllers");
  EXPECT_EQ(lines[1].key, "also:PLC");
  EXPECT_EQ(terms.size(), 3u);  // "PLC" equals "plc" ignoring case
}

TEST_F(SmartSearchTest, LooksForLinesAndIntents) {
  const auto words = parse_query("figures in methods").terms;
  const auto lines = build_looks_for_lines(words, {});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].key, "facet:figure");
  EXPECT_EQ(lines[0].text, "Figures");
  EXPECT_EQ(lines[1].text, "Methods sections");
  const std::vector<std::string> dismissed{"facet:figure"};
  EXPECT_EQ(build_looks_for_lines(words, dismissed).size(), 1u);

  const auto many = parse_query("charts and tables of methods results").terms;
  EXPECT_EQ(must(plan_intent_columns(conn_, many, {})).intents,
            (std::vector<std::string>{"chart", "table", "methods"}));
  const std::vector<std::string> no_table{"facet:table"};
  const auto plan = must(plan_intent_columns(conn_, many, no_table));
  EXPECT_EQ(plan.intents, (std::vector<std::string>{"chart", "methods"}));
  EXPECT_EQ(plan.column_scope, 2);
}

TEST_F(SmartSearchTest, SpellingVariantRetryFindsIndexedSingulars) {
  const auto f = add_simple("/d/t.pdf", {"bipolar transistor amplifier"});
  const auto variants =
      must(check_terms_in_vocab(conn_, parse_query("transistors amps").terms, {}));
  ASSERT_EQ(variants.size(), 1u);
  EXPECT_EQ(variants[0].first_term, 0u);
  EXPECT_EQ(variants[0].forms[0].text, "transistor");
  EXPECT_EQ(variants[0].forms[0].key, "stem:transistor");

  const auto out = search(smart_request("bipolar transistors"));
  ASSERT_EQ(out.hits.size(), 1u);
  EXPECT_EQ(out.hits[0].file_id, f);
  EXPECT_TRUE(out.hits[0].keyword_only);
  EXPECT_EQ(out.alternative_terms, std::vector<std::string>{"transistor"});
  EXPECT_FALSE(out.close_spellings_used);
  EXPECT_TRUE(out.explanations.empty());

  SearchRequest cased = smart_request("bipolar transistors");
  cased.match_case = true;
  EXPECT_TRUE(search(cased).alternative_terms.empty());
}

TEST_F(SmartSearchTest, RelationQueryRunsTheNearSearch) {
  const auto close = add_simple(
      "/d/close.pdf", {"the measured drift grows with temperature above the rated range"});
  const auto far = add_simple(
      "/d/far.pdf",
      {"temperature " + std::string(300, ' ') +
       "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
       "fifteen sixteen seventeen eighteen nineteen twenty twentyone twentytwo twentythree "
       "twentyfour twentyfive twentysix twentyseven twentyeight twentynine thirty thirtyone "
       "thirtytwo thirtythree thirtyfour thirtyfive thirtysix thirtyseven thirtyeight "
       "thirtynine forty fortyone fortytwo drift"});
  const auto out = search(smart_request("effect of temperature on drift"));
  ASSERT_FALSE(out.explanations.empty());
  const auto& near = out.explanations.back();
  EXPECT_EQ(near.key, "near");
  EXPECT_EQ(near.heading, "Near");
  EXPECT_EQ(near.text, "temperature \u2194 drift");
  const SearchHit* c = find_page(out.hits, close, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->weaker);
  if (const SearchHit* f = find_page(out.hits, far, 1)) {
    EXPECT_TRUE(f->weaker);
  }

  SearchRequest dismissed = smart_request("effect of temperature on drift");
  dismissed.hints = {"near"};
  const auto without = search(dismissed);
  for (const auto& line : without.explanations) EXPECT_NE(line.key, "near");
}

TEST_F(SmartSearchTest, FigureLookupAttachesTheBestMatchingFigure) {
  const auto f = add_file(
      FileSpec{"/d/fig.pdf",
               {PageSpec{"gain versus frequency of the amplifier"}, PageSpec{"no figures here"}}});
  auto insert = [&](const char* label, double x0, double y0, double x1, double y1,
                    const char* caption, const char* text) {
    conn_
        .execute(
            "INSERT INTO figures(file_id, page_num, label, x0, y0, x1, y1, caption, text) "
            "VALUES (?1, 1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            f, label, x0, y0, x1, y1, caption, text)
        .value();
  };
  insert("chart", 0.1, 0.1, 0.2, 0.2, "Figure 1. Gain", "");
  insert("chart", 0.9, 0.8, 0.1, 0.2, "Figure 2. Gain versus frequency", "");
  insert("table", -0.5, 0.0, 1.5, 1.0, "", "");

  const auto out = search(smart_request("gain frequency amplifier"));
  const SearchHit* hit = find_page(out.hits, f, 1);
  ASSERT_NE(hit, nullptr);
  ASSERT_TRUE(hit->figure);
  EXPECT_EQ(hit->figure->caption, "Figure 2. Gain versus frequency");
  EXPECT_EQ(hit->figure->rect, (protocol::NormRect{0.1f, 0.2f, 0.9f, 0.8f}));
  EXPECT_EQ(hit->section_title, "Figure 2. Gain versus frequency");
  EXPECT_TRUE(hit->has_heading);

  // The table intent picks the captionless table; the heading stays as it was.
  std::vector<SearchHit> hits{page(f, 1), page(f, 2)};
  hits[0].section_title = "Amplifiers";
  IntentPlan tables;
  tables.intents = {"table"};
  must(find_figure_hits(conn_, hits, 2, {}, tables));
  ASSERT_TRUE(hits[0].figure);
  EXPECT_EQ(hits[0].figure->label, "table");
  EXPECT_EQ(hits[0].figure->rect, (protocol::NormRect{0.0f, 0.0f, 1.0f, 1.0f}));
  EXPECT_EQ(hits[0].section_title, "Amplifiers");
  EXPECT_FALSE(hits[1].figure);
  std::vector<SearchHit> unseen{page(f, 1)};
  must(find_figure_hits(conn_, unseen, 0, {}, tables));
  EXPECT_FALSE(unseen[0].figure);
}

TEST_F(SmartSearchTest, AdjacentPagesOfOneSectionAreMergedInResults) {
  const auto f = add_file(FileSpec{
      "/d/span.pdf",
      {PageSpec{"intro text"}, PageSpec{"thermal drift of the sensor", "Part\nDrift study"},
       PageSpec{"thermal drift again", "Part\nDrift study"},
       PageSpec{"more thermal drift", "Part\nDrift study"}, PageSpec{"unrelated"},
       PageSpec{"thermal drift later", "Part\nDrift study"}}});
  const auto out = search(smart_request("thermal drift"));
  ASSERT_EQ(out.hits.size(), 2u);
  EXPECT_EQ(out.hits[0].file_id, f);
  ASSERT_TRUE(out.hits[0].page_span);
  EXPECT_EQ(*out.hits[0].page_span, (std::pair<std::uint32_t, std::uint32_t>{2, 4}));
  EXPECT_EQ(out.hits[1].page_num, 6u);
  EXPECT_FALSE(out.hits[1].page_span);
}

TEST_F(SmartSearchTest, PartialMatchesAndWordsMissingEverywhere) {
  const auto f = add_simple("/d/a.pdf", {"zener diode clamp", "diode bridge"});
  const auto out = search(smart_request("diode quasar"));
  ASSERT_FALSE(out.hits.empty());
  EXPECT_EQ(out.missing_everywhere, std::vector<std::string>{"quasar"});
  for (const auto& h : out.hits) EXPECT_EQ(h.file_id, f);

  const auto found = search(smart_request("zener diode"));
  EXPECT_TRUE(found.missing_everywhere.empty());
  ASSERT_EQ(found.hits.size(), 2u);
  EXPECT_TRUE(found.hits[0].keyword_only);
}

TEST_F(SmartSearchTest, MeaningListIsFusedWithItsModelWeight) {
  const auto f = add_simple("/d/a.pdf", {"zener diode clamp", "voltage reference"});
  const std::string model = "granite-97m-multilingual-r2-q8";
  // Page 2 lies along the query's axis, page 1 across it.
  for (std::uint32_t page_num : {1u, 2u}) {
    std::vector<float> v(kStoreDimension, 0.0f);
    v[page_num == 2 ? 0 : 1] = 1.0f;
    add_page_vector(f, page_num, model, v);
  }
  VectorStore store;
  SemanticInput semantic;
  semantic.store = &store;
  semantic.model_id = model;
  semantic.query_vector.assign(kStoreDimension, 0.0f);
  semantic.query_vector[0] = 1.0f;
  const auto out = search(smart_request("zener"), semantic);
  const SearchHit* words = find_page(out.hits, f, 1);
  const SearchHit* meaning = find_page(out.hits, f, 2);
  ASSERT_NE(words, nullptr);
  ASSERT_NE(meaning, nullptr);
  EXPECT_GE(words->score, 1.0f / 61);
  EXPECT_TRUE(words->keyword_only);
  EXPECT_FLOAT_EQ(meaning->score, 0.3f / 61);  // found only by meaning, at rank 0
  EXPECT_FALSE(meaning->weaker);
  EXPECT_FALSE(meaning->keyword_only);
  ASSERT_TRUE(meaning->chunk_range);

  // No meaning search when letter case must match, and only the words' page remains.
  SearchRequest cased_request = smart_request("zener");
  cased_request.match_case = true;
  const auto cased = search(cased_request, semantic);
  EXPECT_EQ(find_page(cased.hits, f, 2), nullptr);
}

TEST_F(SmartSearchTest, LimitBoundsAndTheTransactionIsReleased) {
  for (int i = 0; i < 5; ++i) add_simple("/d/f" + std::to_string(i) + ".pdf", {"capacitor"});
  EXPECT_EQ(search(smart_request("capacitor", 1)).hits.size(), 1u);
  EXPECT_EQ(search(smart_request("capacitor", 0)).hits.size(), 1u);
  EXPECT_EQ(search(smart_request("capacitor", 1'000'000)).hits.size(), 5u);
  // Both searches leave no transaction open behind them.
  SearchRequest exact = smart_request("capacitor");
  exact.mode = 1;
  search(exact);
  EXPECT_TRUE(conn_.exec_batch("BEGIN; COMMIT;"));
  EXPECT_TRUE(search(smart_request("-capacitor")).hits.empty());
}

TEST_F(SmartSearchTest, FileMetadataAndDuplicateCounts) {
  protocol::PdfInfo info;
  info.author = "  Test Lab ";
  info.created_secs = 1'560'000'000;  // 2019
  info.title = " Drift Notes ";
  const auto a = add_file(FileSpec{"/d/a.pdf", {PageSpec{"drift notes body"}}, 1, 10, info, "h"});
  const auto copy =
      add_file(FileSpec{"/e/a-copy.pdf", {PageSpec{"drift notes body"}}, 1, 10, info, "h"});
  protocol::PdfInfo late;
  late.author = "Lab";
  late.created_secs = 5'700'000'000;  // 2150
  const auto b = add_file(FileSpec{"/d/b.pdf", {PageSpec{"drift tables"}}, 1, 10, late});
  const auto out = search(smart_request("drift"));
  const auto shown = out.file_metadata.contains(a) ? a : copy;
  ASSERT_TRUE(out.file_metadata.contains(shown));
  EXPECT_EQ(out.file_metadata.at(shown).title, "Drift Notes");
  EXPECT_EQ(out.file_metadata.at(shown).byline, "Test Lab \u00B7 2019");
  EXPECT_EQ(out.file_metadata.at(b).byline, "Lab");
  // The two copies are folded into one hit whose file counts both.
  ASSERT_EQ(out.hits.size(), 2u);
  const auto kept = out.hits[0].file_id == b ? out.hits[1].file_id : out.hits[0].file_id;
  ASSERT_TRUE(out.duplicate_counts.contains(kept));
  EXPECT_EQ(out.duplicate_counts.at(kept), 2u);
  EXPECT_FALSE(out.duplicate_counts.contains(b));
}

// A file whose name is not valid UTF-8 (a Latin-1 name from an old archive) is stored by its own
// bytes; every road to a hit hands back that path, so that the viewer opens the file the indexer
// read: the words, the meaning, a copy folded into it and the file list.
TEST_F(SmartSearchTest, HitsCarryTheStoredPathOfANameThatIsNotUnicode) {
  const std::filesystem::path latin1 = "/d/bad\xff\xfename.pdf";
  const auto f = add_file(FileSpec{latin1, {PageSpec{"zener diode clamp"}}, 1, 10, {}, "h"});
  add_file(FileSpec{
      "/e/a-longer-name-for-the-copy.pdf", {PageSpec{"zener diode clamp"}}, 1, 10, {}, "h"});
  const auto words = search(smart_request("zener"));
  ASSERT_EQ(words.hits.size(), 1u);
  EXPECT_EQ(words.hits[0].file_id, f);
  EXPECT_EQ(words.hits[0].path.path, latin1);
  EXPECT_EQ(words.hits[0].file_name, "bad\uFFFD\uFFFDname.pdf");  // shown as text

  const auto listing = must(search_keyword_hits(conn_, smart_request("file:bad")));
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].path.path, latin1);

  const std::string model = "granite-97m-multilingual-r2-q8";
  std::vector<float> v(kStoreDimension, 0.0f);
  v[0] = 1.0f;
  add_page_vector(f, 1, model, v);
  VectorStore store;
  SemanticInput semantic;
  semantic.store = &store;
  semantic.model_id = model;
  semantic.query_vector = v;
  const auto meaning = search(smart_request("voltage reference"), semantic);
  const SearchHit* found = find_page(meaning.hits, f, 1);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->path.path, latin1);
}

TEST_F(SmartSearchTest, MostSpecificTermIsTheRarest) {
  for (int i = 0; i < 10; ++i) {
    add_simple("/d/p" + std::to_string(i) + ".pdf",
               {i == 0 ? "zener diode voltage" : "diode voltage"});
  }
  TermFrequencyCache cache;
  auto stats = [&](const std::string& q) {
    auto r = collect_term_stats(conn_, plan_query_terms(parse_query(q), {}, {}), cache);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
  };
  EXPECT_EQ(stats("Diode Zener voltage"), "Zener");
  EXPECT_EQ(stats("diode voltage"), "voltage");  // equal weights: the later term
  EXPECT_EQ(stats(""), std::nullopt);
  ASSERT_TRUE(cache.page_count);
  EXPECT_EQ(*cache.page_count, 10);
  // ln(11 / 1.5) for a word on one page of ten, as a prefix word the most common completion.
  auto terms = collect_highlight_terms(plan_query_terms(parse_query("zener"), {}, {}), 1);
  ASSERT_TRUE(load_term_doc_frequencies(conn_, terms, cache));
  EXPECT_FLOAT_EQ(terms[0].weight, std::log(11.0f / 1.5f));
}

TEST_F(SmartSearchTest, GatherListsFilesAndValueRanges) {
  const auto older = add_simple("/d/reg-old.pdf", {"first page", "second"}, 100);
  const auto newer = add_simple("/d/reg-new.pdf", {"cover"}, 200);
  add_simple("/d/other.pdf", {"regulator output 3.3V at 500mA"});
  const auto listing = must(search_keyword_hits(conn_, smart_request("file:reg")));
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0].file_id, newer);
  EXPECT_EQ(listing[1].file_id, older);
  EXPECT_FLOAT_EQ(listing[0].score, 1.0f);
  EXPECT_TRUE(listing[0].keyword_only);

  const auto range = must(search_keyword_hits(conn_, smart_request("3V..5V")));
  ASSERT_EQ(range.size(), 1u);
  EXPECT_EQ(range[0].file_id, 3);
  EXPECT_TRUE(must(search_keyword_hits(conn_, smart_request("1V..2V"))).empty());

  SearchRequest partial = smart_request("file:reg");
  partial.mode = 2;
  EXPECT_TRUE(must(search_keyword_hits(conn_, partial)).empty());
}

}  // namespace
}  // namespace vorn::query
