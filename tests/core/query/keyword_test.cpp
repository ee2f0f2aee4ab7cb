#include "core/query/keyword.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/path_key.h"
#include "core/query/gather.h"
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
  return must(
      run_keyword_pass(conn, req, {parsed}, plan, scope + " : (" + expr + ")", planned, {}, cache));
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
  req.match_case = true;
  const auto hits = keyword_search(conn_, req);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path.key, "/c/upper.pdf");
  EXPECT_NE(hits[0].snippet.find(std::string(kHighlightOpen) + "Vref"), std::string::npos);
}

TEST_F(KeywordIndex, NegativeNumberMayStandInTheRunningHeader) {
  add_file({"/n/header.pdf",
            {PageSpec{"temperature limits apply", "", "Range -40\u00B0C to 85\u00B0C", ""}}});
  add_simple("/n/none.pdf", {"temperature limits apply 40\u00B0C"});
  const auto hits = keyword_search(conn_, request("temperature -40\u00B0C"), IntentPlan{{}, 2});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path.key, "/n/header.pdf");
}

TEST_F(KeywordIndex, LargeFileSetsAreCheckedInMemoryWithTheSameHits) {
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 600; ++i) {
    ids.push_back(
        add_simple("/l/f" + std::to_string(i) + ".pdf", {i % 2 ? "odd sensor" : "even sensor"}));
  }
  auto req = request("sensor", 1000);
  const auto planned = plan_query_terms(parse_query(req.query), {}, {});
  auto terms = collect_highlight_terms(planned, req.mode);
  auto run = [&](std::span<const std::int64_t> allowed) {
    const ParsedQuery parsed = parse_query(req.query);
    auto hits = must(run_ranked_query(conn_, req, {parsed}, planned, IntentPlan{},
                                      "{body} : (\"sensor\")", terms, allowed));
    std::vector<std::int64_t> out;
    for (const auto& h : hits) out.push_back(h.file_id);
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::int64_t> first500(ids.begin(), ids.begin() + 500);
  const std::vector<std::int64_t> first501(ids.begin(), ids.begin() + 501);
  EXPECT_EQ(run(first500), first500);
  EXPECT_EQ(run(first501), first501);
  EXPECT_EQ(run({}).size(), 600u);
  // The query's own file words narrow the caller's ids further.
  req.query = "sensor file:f1";
  const auto narrowed = run(first500);
  EXPECT_FALSE(narrowed.empty());
  EXPECT_LT(narrowed.size(), 500u);
  req.query = "sensor file:nomatch";
  EXPECT_TRUE(run({}).empty());
}

TEST_F(KeywordIndex, BatchesReadThroughOneRankingMatchOneCallPerBatch) {
  // Pages of varied weight; the chrome-only matches of a file fold into one hit across batches.
  for (int f = 0; f < 12; ++f) {
    std::vector<PageSpec> pages;
    for (int p = 0; p < 4; ++p) {
      std::string body = "filler text";
      for (int k = 0; k <= (f * 7 + p * 3) % 5; ++k) body += " relay";
      pages.push_back(p % 2 ? PageSpec{"other words", "", "relay board", ""} : PageSpec{body});
    }
    add_file({"/b/" + std::string(f % 3 ? "keep" : "drop") + std::to_string(f) + ".pdf", pages});
  }
  auto run = [&](const std::string& query, std::uint64_t limit, std::uint64_t batch) {
    auto req = request(query, limit);
    const ParsedQuery parsed = parse_query(req.query);
    const auto planned = plan_query_terms(parsed, {}, {});
    auto terms = collect_highlight_terms(planned, req.mode);
    const IntentPlan plan{{}, 2};
    const std::string expr = "{body context chrome tags} : (\"relay\")";
    RankedHits windowed;
    for (std::uint64_t offset = 0, calls = 1;; offset += batch, ++calls) {
      const bool more = must(query_ranked_pages(conn_, req, {parsed}, planned, plan, expr, terms,
                                                {}, batch, offset, windowed));
      if (windowed.hits.size() >= req.limit || !more || calls >= 20) break;
    }
    RankedHits single;
    must(read_ranked_batches(conn_, req, {parsed}, planned, plan, expr, terms, {}, batch, 0, 20,
                             single));
    ASSERT_EQ(single.hits.size(), windowed.hits.size()) << query << " " << limit << "/" << batch;
    EXPECT_FALSE(single.hits.empty());
    for (std::size_t i = 0; i < single.hits.size(); ++i) {
      const SearchHit &a = single.hits[i], &b = windowed.hits[i];
      EXPECT_EQ(std::tie(a.file_id, a.page_num, a.snippet, a.score),
                std::tie(b.file_id, b.page_num, b.snippet, b.score))
          << query << " hit " << i;
    }
  };
  for (const std::uint64_t batch : {1u, 3u, 7u, 100u}) {
    run("relay", 5, batch);
    run("relay", 40, batch);
    run("relay file:keep", 6, batch);
  }
}

TEST_F(KeywordIndex, IntentWordsBoostTaggedPagesAndOnlyKnownIntentsReachTheSql) {
  const auto plain = add_file({"/i/plain.pdf", {PageSpec{"pinout pinout", "", "", ""}}});
  const auto tagged = add_file({"/i/tagged.pdf", {PageSpec{"pinout pinout", "", "", "table"}}});
  auto order = [&](std::vector<std::string> intents) {
    std::vector<std::int64_t> ids;
    for (const auto& h : keyword_search(conn_, request("pinout"), IntentPlan{intents, 2})) {
      ids.push_back(h.file_id);
    }
    return ids;
  };
  EXPECT_EQ(order({}), (std::vector<std::int64_t>{plain, tagged}));
  EXPECT_EQ(order({"table"}), (std::vector<std::int64_t>{tagged, plain}));
  // Text that is not an intent word never becomes part of the statement.
  EXPECT_EQ(order({"table') > 0 THEN 1.3 ELSE 1.0 END --"}),
            (std::vector<std::int64_t>{plain, tagged}));
}

// The intent words are parameters numbered after the file filters and the caller's file ids: a
// weighting that took another parameter's place would reorder or drop pages.
TEST_F(KeywordIndex, IntentWordsWeighAlongsideFileFiltersAndFileIds) {
  const auto plain = add_file({"/k/plain.pdf", {PageSpec{"pinout pinout", "", "", ""}}, 500});
  const auto table = add_file({"/k/table.pdf", {PageSpec{"pinout pinout", "", "", "table"}}, 500});
  const auto chart =
      add_file({"/k/chart.pdf", {PageSpec{"pinout pinout", "", "", "chart table"}}, 500});
  add_file({"/elsewhere/chart.pdf", {PageSpec{"pinout pinout", "", "", "chart table"}}, 500});
  const auto old = add_file({"/k/old.pdf", {PageSpec{"pinout pinout", "", "", "chart"}}, 100});
  struct Case {
    std::vector<std::string> intents;
    bool filtered;
    std::vector<std::int64_t> expected;
  };
  const Case cases[] = {
      {{}, false, {plain, table, chart}},
      {{"table"}, false, {table, chart, plain}},
      {{"chart", "table"}, false, {chart, table, plain}},
      {{"chart", "table"}, true, {chart, table, plain}},
      // Text that is no intent word weighs nothing and breaks nothing.
      {{"chart", "it's \"quoted\" ?1 --", "table"}, true, {chart, table, plain}},
  };
  for (const auto& c : cases) {
    SearchRequest req = request("pinout");
    if (c.filtered) {
      req.filters.folder = platform::make_path_key("/k");
      req.filters.modified_since = 400;
    }
    const ParsedQuery parsed = parse_query(req.query);
    const auto planned = plan_query_terms(parsed, {}, {});
    const auto terms = collect_highlight_terms(planned, req.mode);
    const std::vector<std::int64_t> allowed{plain, table, chart, old};
    std::vector<std::int64_t> ids;
    for (const auto& h :
         must(run_ranked_query(conn_, req, {parsed}, planned, IntentPlan{c.intents, 2},
                               "{body context chrome tags} : (\"pinout\")", terms, allowed))) {
      ids.push_back(h.file_id);
    }
    if (!c.filtered) std::erase(ids, old);
    EXPECT_EQ(ids, c.expected) << ::testing::PrintToString(c.intents) << " " << c.filtered;
  }
}

TEST_F(KeywordIndex, DrawingMatchedOnlyInItsTitleShowsItsViewNames) {
  add_file({"/g/housing.pdf",
            {PageSpec{"Housing MX200\nFRONT VIEW\nSIDE VIEW\nHousing MX200",
                      "Drawings \u203A Housing MX200", "", "", 2}}});
  add_file(
      {"/g/text.pdf",
       {PageSpec{"Housing MX200 details of the cover", "Notes \u203A Housing MX200", "", "", 0}}});
  const auto hits = keyword_search(conn_, request("housing"), IntentPlan{{}, 2});
  ASSERT_EQ(hits.size(), 2u);
  for (const auto& h : hits) {
    if (h.path.key == "/g/housing.pdf") {
      EXPECT_EQ(h.snippet, "FRONT VIEW \u00B7 SIDE VIEW");
    } else {
      EXPECT_NE(h.snippet.find("\uE000Housing\uE001"), std::string::npos);
    }
  }
}

// Pages whose words stand only in the running header, or only in the file name when names are
// searched, fold into the first such page of their file; a word in any other text keeps the page.
TEST_F(KeywordIndex, PagesWithTheWordsOutsideTheirTextsFoldIntoOnePerFile) {
  struct Case {
    std::string query;
    std::vector<PageSpec> pages;
    std::string file_name = "a.pdf";
    bool file_names = false;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"kappa", {{"alpha", "", "Kappa Manual"}, {"beta", "", "Kappa Manual"}}, "a.pdf", false, {1}},
      {"lambda",
       {{"alpha", "Lambda \u203A Intro", "Lambda Manual"},
        {"beta", "Lambda \u203A Intro", "Lambda Manual"}},
       "a.pdf",
       false,
       {1, 2}},
      {"omega",
       {{"alpha", "", "Omega Manual", "omega"}, {"beta", "", "Omega Manual", "omega"}},
       "a.pdf",
       false,
       {1, 2}},
      {"sigma",
       {{"sigma here", "", "Sigma Manual"}, {"more sigma", "", "Sigma Manual"}},
       "a.pdf",
       false,
       {1, 2}},
      {"rho",
       {{"alpha", "", "Rho Manual"}, {"rho in the body"}, {"gamma", "", "Rho Manual"}},
       "a.pdf",
       false,
       {1, 2}},
      {"psi",
       {{"p\uE000si\uE001 marked", "", "Psi Manual"}, {"again p\uE000si\uE001", "", "Psi Manual"}},
       "a.pdf",
       false,
       {1, 2}},
      {"theta", {{"alpha"}, {"beta"}}, "Theta Guide.pdf", true, {1}},
      {"theta", {{"alpha", "", "Theta Guide"}, {"theta here"}}, "Theta Guide.pdf", true, {1, 2}},
      {"5..6V", {{"rail at 5.5V"}, {"rail at 5.2V"}}, "a.pdf", true, {1, 2}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string folder = "/fold" + std::to_string(++n) + "/";
    const auto file = add_file({folder + c.file_name, c.pages});
    SearchRequest req = request(c.query, 20, 0);
    req.match_file_names = c.file_names;
    req.filters.folder = platform::make_path_key(folder);
    const ParsedQuery parsed = parse_query(c.query);
    for (const bool when_shown : {false, true}) {
      TermFrequencyCache cache;
      std::vector<std::uint32_t> pages;
      for (const auto& h : must(gather_keyword_hits(conn_, req, {parsed, when_shown}, cache))) {
        EXPECT_EQ(h.file_id, file);
        pages.push_back(h.page_num);
      }
      std::sort(pages.begin(), pages.end());
      EXPECT_EQ(pages, c.expected) << c.query << " in " << folder;
    }
  }
}

// A pass may leave its hits' snippets and missing-word lines for when they are shown: made then,
// they are the ones the pass would have made at once.
TEST_F(KeywordIndex, HitTextsMadeWhenShownAreThoseMadeAtOnce) {
  add_file({"/t/dense.pdf",
            {PageSpec{"the diode forward voltage is 0.7 V at 10 mA", "Datasheet \u203A Diodes", "",
                      "table"},
             PageSpec{"zener diode breakdown", "Datasheet \u203A Zener", "", ""}}});
  add_file(
      {"/t/header.pdf",
       {PageSpec{"alpha", "", "Diode Handbook", ""}, PageSpec{"beta", "", "Diode Handbook", ""},
        PageSpec{"voltage only", "", "Diode Handbook", ""}}});
  add_simple("/t/marked.pdf", {"\uE000diode\uE001 marked text with voltage"});
  add_file({"/t/drawing.pdf",
            {PageSpec{"Diode Housing\nFRONT VIEW\nSIDE VIEW\nDiode Housing",
                      "Drawings \u203A Diode Housing", "", "", 2}}});
  add_simple("/t/supply.pdf", {"supply voltage 4 V typical with a -5 V rail"});
  add_file({"/t/context.pdf", {PageSpec{"unrelated words", "Zener \u203A Notes", "", "zener"}}});
  add_simple("/t/Diode Guide.pdf", {"nothing about it here"});
  add_simple("/t/case.pdf", {"The Vref pin of the Diode\nsecond line with vref"});
  struct Case {
    std::string query;
    std::uint8_t mode;
    bool match_case;
    bool file_names;
  };
  const Case cases[] = {
      {"diode", 0, false, false},
      {"diode voltage", 0, false, false},
      {"diode OR zener voltage", 0, false, false},
      {"zener", 0, false, false},
      {"diode voltage breakdown", 2, false, false},
      {"diod voltag", 3, false, false},
      {"supply 3.3..5V", 0, false, false},
      {"3..5V", 0, false, false},
      {"voltage -5V", 0, false, false},
      {"housing", 0, false, false},
      {"diode guide", 0, false, true},
      {"Diode", 1, true, false},
      {"Vref pin", 1, true, false},
      {"vref OR breakdown", 2, true, false},
  };
  bool saw_missing = false;
  for (const auto& c : cases) {
    SearchRequest req = request(c.query, 20, c.mode);
    req.match_case = c.match_case;
    req.match_file_names = c.file_names;
    const ParsedQuery parsed = parse_query(c.query);
    TermFrequencyCache cache;
    const auto now = must(gather_keyword_hits(conn_, req, {parsed, false}, cache));
    auto later = must(gather_keyword_hits(conn_, req, {parsed, true}, cache));
    ASSERT_EQ(testing::pages_of(later), testing::pages_of(now)) << c.query;
    EXPECT_FALSE(now.empty()) << c.query;
    for (std::size_t k = 0; k < now.size(); ++k) {
      SCOPED_TRACE(c.query + " hit " + std::to_string(k));
      SearchHit& hit = later[k];
      EXPECT_TRUE(hit.snippet.empty());
      EXPECT_TRUE(hit.missing_terms.empty());
      ASSERT_TRUE(hit.text_source);
      EXPECT_EQ(now[k].text_source, nullptr);
      SearchHit lines_only = hit;
      build_missing_terms(lines_only);
      EXPECT_EQ(lines_only.missing_terms, now[k].missing_terms);
      EXPECT_TRUE(lines_only.snippet.empty());
      std::vector<SearchHit> shown{hit};
      build_hit_texts(shown);
      ASSERT_EQ(shown.size(), 1u);
      hit = shown.front();
      EXPECT_EQ(hit.text_source, nullptr);
      EXPECT_EQ(hit.snippet, now[k].snippet);
      EXPECT_EQ(hit.missing_terms, now[k].missing_terms);
      EXPECT_EQ(hit.extra_terms, now[k].extra_terms);
      EXPECT_EQ(hit.section_title, now[k].section_title);
      EXPECT_EQ(hit.score, now[k].score);
      saw_missing = saw_missing || !hit.missing_terms.empty();
    }
  }
  EXPECT_TRUE(saw_missing);
}

// "the" is on every page and "of" on four of six: both common. "capacitor" is on two pages and
// "quasar" on none. Page 1 lists contents.
class CommonTermIndex : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    add_file({"/c/book.pdf",
              {PageSpec{"the of contents the", "", "", "", 3}, PageSpec{"the the the of"},
               PageSpec{"the capacitor"}, PageSpec{"capacitor capacitor capacitor the of"},
               PageSpec{"the of resistor"}, PageSpec{"the words"}}});
  }

  std::vector<std::uint32_t> pages_of(const std::string& query, std::uint8_t mode) {
    std::vector<std::uint32_t> pages;
    for (const auto& h : must(search_keyword_hits(conn_, request(query, 20, mode)))) {
      pages.push_back(h.page_num);
    }
    return pages;
  }
};

TEST_F(CommonTermIndex, APassOfCommonTermsOnlyListsItsPagesInIndexOrderContentsLast) {
  struct Case {
    const char* query;
    std::uint8_t mode;
    std::vector<std::uint32_t> pages;
  };
  const Case cases[] = {
      {"the", 0, {2, 3, 4, 5, 6, 1}},
      {"the of", 0, {2, 4, 5, 1}},
      {"the of", 1, {2, 4, 5, 1}},
      // The any-word pass with nothing but common terms keeps them all.
      {"the of", 2, {2, 3, 4, 5, 6, 1}},
      // One term that is not common: ranked, the denser page first, as before.
      {"the capacitor", 0, {4, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pages_of(c.query, c.mode), c.pages) << c.query << " mode " << int{c.mode};
  }
}

TEST_F(CommonTermIndex, AnyWordPassLeavesCommonTermsOutWhileAHeldTermRemains) {
  struct Case {
    const char* query;
    std::vector<std::uint32_t> pages;
    bool ranked_order = true;
  };
  const Case cases[] = {
      // Pages that hold only "the" or "of" are no longer listed, and the rank is that of the
      // other terms alone: the rarer "resistor" first.
      {"the capacitor", {4, 3}},
      {"of the capacitor resistor", {5, 4, 3}},
      // No page holds "quasar": the common term stays, so that the pass still lists pages.
      {"the quasar", {1, 2, 3, 4, 5, 6}, false},
  };
  for (const Case& c : cases) {
    auto pages = pages_of(c.query, 2);
    if (!c.ranked_order) std::sort(pages.begin(), pages.end());
    EXPECT_EQ(pages, c.pages) << c.query;
  }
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
    const ParsedQuery parsed = parse_query(query);
    return must(expand_keyword_terms(conn_, req, {parsed}, IntentPlan{}, cache));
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

TEST_F(ExpansionIndex, VocabularyKeptBetweenSearchesFollowsNewPagesFromAnyConnection) {
  auto reader = must(db::open_read_only_index_db(dir_ / "index_v2.db"));
  auto files = [&](db::Connection& conn, const std::string& query) {
    auto req = request(query, 100, 3);
    TermFrequencyCache cache;
    std::vector<std::string> out;
    const ParsedQuery parsed = parse_query(query);
    for (const auto& h : must(expand_keyword_terms(conn, req, {parsed}, IntentPlan{}, cache))) {
      out.push_back(h.path.key);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  const std::vector<std::string> before{"/v/both.pdf", "/v/receive.pdf", "/v/relieve.pdf"};
  EXPECT_EQ(files(reader, "recieve"), before);
  EXPECT_EQ(files(conn_, "recieve"), before);
  // A word form and a near spelling that the vocabulary did not hold before.
  add_simple("/v/form.pdf", {"it recieves"});
  add_simple("/v/near.pdf", {"the rexieve"});
  const std::vector<std::string> after{"/v/both.pdf", "/v/form.pdf", "/v/near.pdf",
                                       "/v/receive.pdf", "/v/relieve.pdf"};
  EXPECT_EQ(files(conn_, "recieve"), after);   // written through this connection
  EXPECT_EQ(files(reader, "recieve"), after);  // committed by another connection
}

TEST_F(ExpansionIndex, ShortAndLongTokensOfOneWordAreJoined) {
  // "ab-receive": the short token as typed AND the long token's candidates.
  add_simple("/v/ab.pdf", {"ab receive here"});
  add_simple("/v/ab2.pdf", {"receive only"});
  const auto hits = expand("ab-recieve");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path.key, "/v/ab.pdf");
}

TEST_F(ExpansionIndex, ShortTokensAreSearchedAsTyped) {
  add_simple("/v/abc.pdf", {"abc token"});
  const auto hits = expand("abc");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].path.key, "/v/abc.pdf");
}

}  // namespace
}  // namespace vorn::query
