#include "core/query/rerank.h"

#include <gtest/gtest.h>

#include "core/worker_pool/pool.h"
#include "tests/core/db/db_fixture.h"
#include "tests/core/embed/generated_models.h"

namespace vorn::query {
namespace {

using db::testing::add_file;
using db::testing::add_page;
using db::testing::must;

const std::string kOpen = "\uE000";
const std::string kClose = "\uE001";

SearchHit make_hit(std::int64_t file, std::uint32_t page, float score = 0.0f,
                   std::string name = "doc.pdf") {
  SearchHit h;
  h.file_id = file;
  h.page_num = page;
  h.score = score;
  h.file_name = std::move(name);
  return h;
}

std::string words(int count, const std::string& word = "filler") {
  std::string out;
  for (int i = 0; i < count; ++i) out += word + " ";
  return out;
}

TEST(RerankTerms, LowerCasedWordsAndCjkBigramsWithoutRepeats) {
  struct Case {
    const char* query;
    std::vector<std::string> terms;
  };
  const Case cases[] = {
      {"\u96FB\u6E90\u96FB\u5727", {"\u96FB\u6E90", "\u6E90\u96FB", "\u96FB\u5727"}},
      {"\u96FB", {"\u96FB"}},
      {"a Motor motor, DC-DC", {"motor", "dc"}},
      {"USB\u96FB\u6E90 x", {"usb", "\u96FB\u6E90"}},
      {"\u00C9T\u00C9 3\u00B2", {"\u00E9t\u00E9", "3\u00B2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(build_rerank_terms(c.query), c.terms) << c.query;
}

TEST(RerankHeadings, CaptionAndHeadingLinesUpToEight) {
  EXPECT_EQ(collect_heading_lines("# Results\r\n**Table 2:   Ratings**\nTables of data\n"
                                  "  fig. 3 curve\nFIGURE 4 x\nsection 2\n\u56F3 5\nplain"),
            (std::vector<std::string>{"# Results", "**Table 2: Ratings**", "fig. 3 curve",
                                      "FIGURE 4 x", "section 2", "\u56F3 5"}));
  std::string many;
  for (int i = 1; i <= 9; ++i) many += "# Heading " + std::to_string(i) + "\n# Heading 1\n";
  const auto lines = collect_heading_lines(many);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines.back(), "# Heading 8");
  EXPECT_TRUE(collect_heading_lines("# " + std::string(200, 'x')).empty());
}

TEST(RerankWindow, ScoresDistinctTermsThenOccurrencesThenEarlierWindow) {
  const std::string text = "Motor MOTOR torque motormotor";
  const std::vector<std::string> terms{"motor", "torque", "absent"};
  EXPECT_EQ(score_passage_window(text, terms, 3, 1, {0, text.size()}), (WindowScore{2, 5, 2}));
  EXPECT_EQ(score_passage_window(text, terms, 3, 0, {0, 5}), (WindowScore{1, 1, 3}));
}

class RerankPassagesTest : public db::testing::DbTest {};

TEST_F(RerankPassagesTest, ChoosesHitsFromTheFirstFilesAndSkipsWeakerOnes) {
  // Documents A, A, B, C, D, A with at most three files: D's hit is left out.
  std::vector<SearchHit> hits{make_hit(1, 1), make_hit(1, 2), make_hit(2, 1),
                              make_hit(3, 1), make_hit(4, 1), make_hit(1, 3)};
  auto chosen = must(load_rerank_passages(conn_, "q", hits, 3, 15));
  EXPECT_EQ(chosen.indices, (std::vector<std::size_t>{0, 1, 2, 3, 5}));
  EXPECT_EQ(chosen.passages.size(), 5u);
  EXPECT_EQ(must(load_rerank_passages(conn_, "q", hits, 3, 2)).indices,
            (std::vector<std::size_t>{0, 1}));

  hits[1].weaker = true;
  EXPECT_EQ(must(load_rerank_passages(conn_, "q", hits, 3, 15)).indices,
            (std::vector<std::size_t>{0, 2, 3, 5}));
  for (auto& h : hits) h.weaker = true;
  hits[0].weaker = false;
  const auto none = must(load_rerank_passages(conn_, "q", hits, 3, 15));
  EXPECT_TRUE(none.indices.empty() && none.passages.empty());
}

TEST_F(RerankPassagesTest, PassageIsFileNameHeadingsAndTheWindowWithMostQueryWords) {
  const auto file = add_file(conn_, "/d/Report.pdf", "indexed");
  // 8 + 192 + 2 + 206 words: the query words sit only in the second window (words 128 to 287).
  std::string body = "# Results\n**Table 2: Ratings**\nTables of data\n" + words(192) +
                     "torque motor " + words(206);
  add_page(conn_, file, 1, "native", body);
  add_page(conn_, file, 2, "native", "two\u200B words");
  std::vector<SearchHit> hits{make_hit(file, 1, 0, "Report.pdf"),
                              make_hit(file, 2, 0, "Report.pdf"),
                              make_hit(file, 9, 0, "Report.pdf")};
  hits[2].snippet = "from the " + kOpen + "snippet" + kClose;

  const auto out = must(load_rerank_passages(conn_, "Motor torque?", hits, 5, 15));
  ASSERT_EQ(out.passages.size(), 3u);
  const std::string& first = out.passages[0];
  EXPECT_TRUE(first.starts_with("Report.pdf\n# Results\n**Table 2: Ratings**\nfiller ")) << first;
  EXPECT_NE(first.find("torque motor"), std::string::npos);
  EXPECT_EQ(first.find("Tables of data"), std::string::npos);  // not in the chosen window
  EXPECT_EQ(out.passages[1], "Report.pdf\ntwo words");         // too short for windows
  EXPECT_EQ(out.passages[2], "Report.pdf\nfrom the snippet");  // no page text

  // Without any query word in the page, the first window is taken.
  const auto plain = must(load_rerank_passages(conn_, "absent", hits, 5, 15));
  EXPECT_NE(plain.passages[0].find("Tables of data"), std::string::npos);
}

TEST(ApplyRerankOrder, FoldsScoresAndReordersOnlyTheChosenPlaces) {
  std::vector<SearchHit> hits{make_hit(1, 1, 0.10f), make_hit(9, 9, 5.0f), make_hit(2, 1, 0.11f)};
  const std::vector<std::size_t> indices{0, 2};
  apply_rerank_order(hits, indices, std::vector<float>{2.0f, 1.0f}, 0.003f, false);
  EXPECT_EQ(hits[0].file_id, 2);
  EXPECT_FLOAT_EQ(hits[0].score, 0.113f);
  EXPECT_EQ(hits[1].file_id, 9);
  EXPECT_EQ(hits[1].score, 5.0f);
  EXPECT_EQ(hits[2].file_id, 1);
  EXPECT_FLOAT_EQ(hits[2].score, 0.106f);

  // Mismatched or too few scores, or indices that are no places of the list: unchanged.
  const auto before = hits;
  apply_rerank_order(hits, indices, std::vector<float>{1.0f}, 1.0f, false);
  apply_rerank_order(hits, std::vector<std::size_t>{1}, std::vector<float>{1.0f}, 1.0f, false);
  apply_rerank_order(hits, std::vector<std::size_t>{0, 7}, std::vector<float>{1, 2}, 1.0f, false);
  for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].score, before[i].score);
}

TEST(ApplyRerankOrder, WeakerThenKeywordOnlyForShortQueriesThenContentsPagesGoLast) {
  std::vector<SearchHit> hits;
  for (int i = 0; i < 4; ++i) hits.push_back(make_hit(i, 1, 0.0f));
  hits[0].weaker = true;  // best rerank score but weaker
  hits[1].page_kind = 5;  // contents page
  hits[2].keyword_only = true;
  const std::vector<std::size_t> all{0, 1, 2, 3};
  const std::vector<float> scores{4, 3, 1, 2};

  auto long_query = hits;
  apply_rerank_order(long_query, all, scores, 1.0f, false);
  std::vector<std::int64_t> order;
  for (const auto& h : long_query) order.push_back(h.file_id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{3, 2, 1, 0}));

  auto short_query = hits;
  apply_rerank_order(short_query, all, scores, 1.0f, true);
  order.clear();
  for (const auto& h : short_query) order.push_back(h.file_id);
  EXPECT_EQ(order, (std::vector<std::int64_t>{2, 3, 1, 0}));
}

TEST_F(RerankPassagesTest, SnippetCandidatesComeFromTheChunksOfUnmarkedMeaningHits) {
  const auto file = add_file(conn_, "/d/a.pdf", "indexed");
  const std::string body =
      "Short one. The first long sentence has words. <b>Second</b> **long** sentence is here. "
      "\u96FB\u6E90\u96FB\u5727\u304C\u9AD8\u3044\u3002Tail.";
  add_page(conn_, file, 1, "native", body);
  add_page(conn_, file, 2, "native", "Too short. Also short.");
  std::vector<SearchHit> hits;
  const auto with_range = [&](std::uint32_t page, std::uint32_t start, std::uint32_t end) {
    SearchHit h = make_hit(file, page);
    h.chunk_range = std::pair{start, end};
    return h;
  };
  const auto end = static_cast<std::uint32_t>(body.size());
  hits.push_back(make_hit(file, 1));          // no chunk range: not a meaning hit
  hits.push_back(with_range(1, 0, end));      // taken
  hits.push_back(with_range(1, 0, end + 1));  // range beyond the text
  const auto inside = static_cast<std::uint32_t>(body.find("\u9AD8") + 1);
  hits.push_back(with_range(1, 0, inside));  // ends inside a character
  hits.push_back(with_range(2, 0, 22));      // only short sentences
  hits.push_back(with_range(7, 0, 3));       // no page text
  SearchHit marked = with_range(1, 0, end);
  marked.snippet = "a " + kOpen + "marked" + kClose + " word";
  hits.push_back(marked);

  const auto out = must(load_rerank_page_texts(conn_, hits));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].hit_index, 1u);
  EXPECT_EQ(
      out[0].sentences,
      (std::vector<std::string>{"The first long sentence has words", "Second long sentence is here",
                                "\u96FB\u6E90\u96FB\u5727\u304C\u9AD8\u3044"}));
}

TEST_F(RerankPassagesTest, AtMostFiveHitsAndTwelveSentences) {
  const auto file = add_file(conn_, "/d/a.pdf", "indexed");
  std::string body;
  for (int i = 0; i < 20; ++i) body += "Sentence number " + std::to_string(i) + " has words. ";
  add_page(conn_, file, 1, "native", body);
  std::vector<SearchHit> hits(7, make_hit(file, 1));
  for (auto& h : hits) {
    h.chunk_range =
        std::pair<std::uint32_t, std::uint32_t>{0, static_cast<std::uint32_t>(body.size())};
  }
  const auto out = must(load_rerank_page_texts(conn_, hits));
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[4].hit_index, 4u);
  EXPECT_EQ(out[0].sentences.size(), 12u);
  EXPECT_EQ(out[0].sentences[11], "Sentence number 11 has words");
}

// The whole round trip: the passages go to a real worker process serving with the product's
// handlers, whose reranker is a generated one-logit cross-encoder (its logit grows with the
// share of passage tokens in the pair), and its scores decide the order.
TEST_F(RerankPassagesTest, CrossEncoderScoresFromAWorkerReorderTheChosenHits) {
  const auto model_dir = embed::testing::generated_models() / "rerank_logit";
  const auto file = add_file(conn_, "/d/a.pdf", "indexed");
  add_page(conn_, file, 1, "native", "fox");
  add_page(conn_, file, 2, "native", words(60, "dog"));
  add_page(conn_, file, 3, "native", words(8, "dog"));
  std::vector<SearchHit> hits{make_hit(file, 1, 0.30f, "a.pdf"), make_hit(file, 2, 0.20f, "a.pdf"),
                              make_hit(file, 3, 0.10f, "a.pdf"), make_hit(file, 4, 0.05f, "a.pdf")};
  hits[3].weaker = true;  // never sent

  // The semantic worker starts on its first request and inherits this.
  ::setenv("VORN_TEST_WORKER_PRODUCT", "1", 1);
  auto pool = worker::start_worker_pool(VORN_TEST_WORKER_PATH, std::nullopt);
  ASSERT_TRUE(pool) << pool.error().message;
  const std::string query = "fox";
  const auto chosen = must(load_rerank_passages(conn_, query, hits, 5, 15));
  ASSERT_EQ(chosen.indices, (std::vector<std::size_t>{0, 1, 2}));
  auto answer = worker::call_semantic_worker(
      **pool, protocol::request::Rerank{protocol::EmbeddingModel::MultilingualGranite, model_dir,
                                        query, chosen.passages});
  worker::shut_down_worker_pool(**pool);
  ::unsetenv("VORN_TEST_WORKER_PRODUCT");
  ASSERT_TRUE(answer) << answer.error().message;
  const auto* reranked = std::get_if<protocol::response::Reranked>(&*answer);
  ASSERT_NE(reranked, nullptr);
  ASSERT_EQ(reranked->scores.size(), 3u);

  // The model's logit: the mean over the pair's tokens of a table value plus 1000 for each
  // passage token.
  const auto pairs = embed::testing::encode_for_model(model_dir / "reranker_tokenizer.json", 256,
                                                      chosen.passages, &query);
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    double sum = 0;
    for (std::size_t t = 0; t < pairs[i].ids.size(); ++t) {
      sum += embed::testing::table_value(pairs[i].ids[t], 0) + 1000.0 * pairs[i].type_ids[t];
    }
    EXPECT_NEAR(reranked->scores[i], sum / static_cast<double>(pairs[i].ids.size()), 1e-2);
  }

  apply_rerank_order(hits, chosen.indices, reranked->scores, 0.003f, false);
  std::vector<std::uint32_t> order;
  for (const auto& h : hits) order.push_back(h.page_num);
  EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 3, 1, 4}));
  EXPECT_FLOAT_EQ(hits[0].score, 0.20f + 0.003f * reranked->scores[1]);
  EXPECT_EQ(hits[3].score, 0.05f);
}

}  // namespace
}  // namespace vorn::query
