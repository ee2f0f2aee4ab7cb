#include "core/query/keyword.h"

#include <gtest/gtest.h>

#include "core/query/snippet.h"
#include "core/query/term_stats.h"
#include "index_fixture.h"

namespace vorn::query {
namespace {

using testing::IndexTest;
using testing::must;
using testing::PageSpec;

SearchRequest request(std::string query, std::uint64_t limit = 20, std::uint8_t mode = 1) {
  SearchRequest r;
  r.query = std::move(query);
  r.limit = limit;
  r.mode = mode;
  return r;
}

// The plain keyword pass over the body, as smart search runs it.
std::vector<SearchHit> keyword_search(db::Connection& conn, const SearchRequest& req,
                                      const IntentPlan& plan = {}) {
  const ParsedQuery parsed = parse_query(req.query);
  const auto planned = plan_query_terms(parsed, {}, {});
  std::string expr;
  for (const auto& run : group_term_runs(planned)) {
    std::string r;
    for (const auto& t : run) r += (r.empty() ? "" : " OR ") + build_fts_term_clause(t, req.mode);
    expr += (expr.empty() ? "" : " AND ") + ("(" + r + ")");
  }
  std::string scope = plan.column_scope == 0 ? "{body}" : "{body context chrome tags}";
  TermFrequencyCache cache;
  return must(run_keyword_pass(conn, req, plan, scope + " : (" + expr + ")", planned, {}, cache));
}

TEST(FindTermInText, NeedsAMinusSignNotGluedToAWord) {
  const std::vector<std::string> five{"5"};
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"-5 V", true}, {"range \u22125 to 5", true}, {"x-5", false}, {"15", false}, {"-50", false},
      {"5", false},   {"a \u20135", true}};
  for (const auto& c : cases)
    EXPECT_EQ(find_term_in_text(c.text, five, false), c.expected) << c.text;
  const std::vector<std::string> volt{"V"};
  EXPECT_TRUE(find_term_in_text("at -v now", volt, false));
  EXPECT_FALSE(find_term_in_text("at -v now", volt, true));
}

TEST(OsaDistance, CountsAnAdjacentExchangeOnce) {
  EXPECT_EQ(osa_distance(U"recieve", U"receive"), 1u);
  EXPECT_EQ(osa_distance(U"recieve", U"relieve"), 1u);
  EXPECT_EQ(osa_distance(U"recieve", U"received"), 2u);
  EXPECT_EQ(osa_distance(U"ca", U"abc"), 3u);
}

class KeywordIndex : public IndexTest {};

TEST_F(KeywordIndex, RankingPutsDenserPagesFirstAndContentsPagesLast) {
  const auto dense = add_simple("/d/dense.pdf", {"capacitor capacitor capacitor capacitor"});
  const auto sparse = add_simple(
      "/d/sparse.pdf",
      {"capacitor with many other words around it that dilute the term on this long page"});
  const auto toc =
      add_file({"/d/toc.pdf",
                {PageSpec{"capacitor capacitor capacitor capacitor capacitor", "", "", "", 3}}});
  const auto hits = keyword_search(conn_, request("capacitor"));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].file_id, dense);
  EXPECT_EQ(hits[1].file_id, sparse);
  EXPECT_EQ(hits[2].file_id, toc);
  EXPECT_GT(hits[0].score, hits[1].score);
  EXPECT_EQ(hits[0].path.key, "/d/dense.pdf");
  EXPECT_EQ(hits[0].file_name, "dense.pdf");
  EXPECT_EQ(hits[2].page_kind, 3);
}

TEST_F(KeywordIndex, HitsCarrySnippetsSectionsAndMissingTerms) {
  add_file({"/d/a.pdf",
            {PageSpec{"The forward voltage of the diode is 0.7 V at 10 mA.",
                      "Datasheet \u203A Electrical \u203A Diodes", "", ""}}});
  const auto hits = keyword_search(conn_, request("diode OR zener"), IntentPlan{{}, 2});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NE(
      hits[0].snippet.find(std::string(kHighlightOpen) + "diode" + std::string(kHighlightClose)),
      std::string::npos)
      << hits[0].snippet;
  EXPECT_EQ(hits[0].section_title, "Diodes");
  EXPECT_EQ(hits[0].section_parent, "Electrical");
  EXPECT_TRUE(hits[0].missing_terms.empty());  // zener shares the OR group with diode
}

TEST_F(KeywordIndex, LimitCutsTheListAcrossBatches) {
  for (int i = 0; i < 30; ++i) {
    add_simple("/m/f" + std::to_string(i) + ".pdf", {"resistor value " + std::to_string(i)});
  }
  EXPECT_EQ(keyword_search(conn_, request("resistor", 7)).size(), 7u);
  EXPECT_EQ(keyword_search(conn_, request("resistor", 100)).size(), 30u);
}

TEST_F(KeywordIndex, PagesMatchingOnlyInRunningHeadersKeepOnePagePerFile) {
  const auto f = add_file(
      {"/d/h.pdf",
       {PageSpec{"alpha", "", "Widget Manual", ""}, PageSpec{"beta", "", "Widget Manual", ""},
        PageSpec{"gamma", "", "Widget Manual", ""}}});
  const auto hits = keyword_search(conn_, request("widget"), IntentPlan{{}, 2});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].file_id, f);
  EXPECT_EQ(hits[0].page_num, 1u);
}

TEST_F(KeywordIndex, ValueRangesKeepOnlyPagesWithAQuantityInside) {
  add_simple("/r/in.pdf", {"supply voltage 4 V typical"});
  add_simple("/r/out.pdf", {"supply voltage 12 V typical"});
  const auto hits = keyword_search(conn_, request("supply 3.3..5V"));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path.key, "/r/in.pdf");
  EXPECT_FALSE(hits[0].extra_terms.empty());
}

TEST_F(KeywordIndex, MatchCaseRejectsOtherLetterCase) {
  add_simple("/c/upper.pdf", {"The Vref pin"});
  add_simple("/c/lower.pdf", {"the vref pin"});
  auto req = request("Vref");
  req.exact_words = true;
  const auto hits = keyword_search(conn_, req);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path.key, "/c/upper.pdf");
  EXPECT_NE(hits[0].snippet.find(std::string(kHighlightOpen) + "Vref"), std::string::npos);
}

class ExpansionIndex : public IndexTest {
 protected:
  void SetUp() override {
    auto pages = [](const std::string& word, int count) {
      std::vector<std::string> out;
      for (int i = 0; i < count; ++i) out.push_back(word + " filler" + std::to_string(i));
      return out;
    };
    add_simple("/v/receive.pdf", pages("receive", 12));
    add_simple("/v/relieve.pdf", pages("relieve", 2));
    add_simple("/v/received.pdf", pages("received", 8));
    add_simple("/v/payment.pdf", pages("payment", 30));
    add_simple("/v/payments.pdf", pages("payments", 25));
    add_simple("/v/both.pdf", {"we receive the payment today", "receive payment invoice"});
  }
  std::vector<SearchHit> expand(const std::string& query, std::uint64_t limit = 100) {
    auto req = request(query, limit, 3);
    TermFrequencyCache cache;
    return must(expand_keyword_terms(conn_, req, IntentPlan{}, parse_query(query), cache));
  }
};

TEST_F(ExpansionIndex, MisspelledWordFindsNearSpellingsAndWordForms) {
  // 'recieve' widens to receive and relieve (distance 1), not received (distance 2);
  // 'payments' to payment, not itself; 'invoice' excludes.
  const auto hits = expand("recieve payments -invoice");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path.key, "/v/both.pdf");
  EXPECT_EQ(hits[0].page_num, 1u);
  EXPECT_EQ(hits[0].snippet, "we \uE000receive\uE001 the \uE000payment\uE001 today");
}

TEST_F(ExpansionIndex, QueriesTheExpansionDoesNotApplyToGiveNoHits) {
  EXPECT_TRUE(expand("recieve 3.3..5V").empty());
  EXPECT_TRUE(expand("recieve -40\u00B0C").empty());
  EXPECT_TRUE(expand("zzzzqqq").empty());                    // no candidate: the run is empty
  EXPECT_TRUE(expand("zzzzqqq OR xxyyqq receive").empty());  // one empty run ends the pass
  // relieve is two edits from receive (c to l, then the exchange): nothing within one.
  EXPECT_TRUE(expand("relieve").empty());
  EXPECT_FALSE(expand("recieve").empty());
}

TEST_F(ExpansionIndex, ShortTokensAreSearchedAsTyped) {
  add_simple("/v/abc.pdf", {"abc token"});
  const auto hits = expand("abc");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path.key, "/v/abc.pdf");
}

TEST_F(KeywordIndex, TermWeightsFollowRarityAndAreReadOnce) {
  for (int i = 0; i < 9; ++i) add_simple("/w/" + std::to_string(i) + ".pdf", {"common word"});
  add_simple("/w/rare.pdf", {"common rare"});
  std::vector<HighlightTerm> terms(3);
  terms[0].words = {{HighlightWord{"common", false}}};
  terms[1].words = {{HighlightWord{"rare", false}}};
  terms[2].words = {{HighlightWord{"missing", false}}, {HighlightWord{"rare", false}}};
  TermFrequencyCache cache;
  must(load_term_doc_frequencies(conn_, terms, cache));
  EXPECT_FLOAT_EQ(terms[0].weight, 0.1f);  // ln(11 / 10.5) is below the floor
  EXPECT_NEAR(terms[1].weight, std::log(11.0f / 1.5f), 1e-5);
  EXPECT_NEAR(terms[2].weight, std::log(11.0f / 0.5f), 1e-5);
  EXPECT_EQ(cache.docs.size(), 3u);
}

}  // namespace
}  // namespace vorn::query
