#include "core/query/semantic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/embed/vector_blob.h"
#include "tests/core/db/db_fixture.h"

namespace vorn::query {
namespace {

using db::testing::add_file;
using db::testing::must;

constexpr char kModel[] = "mdbr-leaf-ir-q8";
const std::string kOpen = "\uE000";
const std::string kClose = "\uE001";

std::string marked(std::string_view word) { return kOpen + std::string(word) + kClose; }

// Unit vectors along one axis, or between two, are easy to rank by hand.
std::vector<float> axis(std::size_t k, float weight = 1.0f, std::size_t other = 0,
                        float other_weight = 0.0f) {
  std::vector<float> v(kStoreDimension, 0.0f);
  v[k] = weight;
  v[other] += other_weight;
  float norm = 0;
  for (float x : v) norm += x * x;
  for (float& x : v) x /= std::sqrt(norm);
  return v;
}

class SearchByMeaningTest : public db::testing::DbTest {
 protected:
  struct Chunk {
    std::uint32_t start, end;
    std::vector<float> vec;
  };

  std::int64_t add_page(std::int64_t file, std::int64_t page_num, const std::string& body,
                        const std::vector<Chunk>& chunks, const std::string& context = "",
                        const std::string& source = "native", std::int64_t kind = 0) {
    must(conn_.execute(
        "INSERT INTO pages_fts(body, context, chrome, file_name, tags, figure) VALUES (?1, ?2, "
        "'', (SELECT file_name FROM files WHERE id = ?3), '', '')",
        body, context, file));
    const auto rowid = conn_.last_insert_rowid();
    must(conn_.execute(
        "INSERT INTO pages_meta(rowid, file_id, page_num, source, kind) VALUES (?1, ?2, ?3, ?4, "
        "?5)",
        rowid, file, page_num, source, kind));
    must(conn_.execute("INSERT INTO page_embeddings(page_rowid, model) VALUES (?1, ?2)", rowid,
                       kModel));
    for (const auto& c : chunks) {
      must(conn_.execute(
          "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) VALUES (?1, ?2, ?3, "
          "?4)",
          rowid, std::int64_t{c.start}, std::int64_t{c.end},
          db::blob(embed::pack_chunk_vector(c.vec))));
    }
    return rowid;
  }

  std::vector<SearchHit> search(const std::vector<float>& query, std::string_view text,
                                std::size_t limit = 20, const SearchFilters& filters = {}) {
    return must(
        search_by_meaning(conn_, store_, kModel, query, text, parse_query(text), filters, limit));
  }

  VectorStore store_;
};

TEST_F(SearchByMeaningTest, ClosestPagesBecomeHitsWithTheirRowsAndChunk) {
  const auto a = add_file(conn_, "/docs/Motors.pdf", "indexed");
  const auto b = add_file(conn_, "/docs/other.pdf", "indexed");
  const std::string body =
      "Intro words about nothing in particular here.\n"
      "Electric motors convert energy into motion. A motorway is a road.";
  const auto split = static_cast<std::uint32_t>(body.find('\n') + 1);
  add_page(a, 3, body,
           {{0, split, axis(2)}, {split, static_cast<std::uint32_t>(body.size()), axis(1)}},
           "Manual \u203A Drives \u203A Motors", "ocr", 7);
  add_page(b, 1, "Unrelated text of another file.", {{0, 10, axis(1, 1.0f, 5, 1.0f)}});
  add_page(b, 2, "Far away text.", {{0, 5, axis(9)}});

  const auto hits = search(axis(1), "how do motor drives work", 2);
  ASSERT_EQ(hits.size(), 2u);
  const SearchHit& top = hits[0];
  EXPECT_EQ(top.file_id, a);
  EXPECT_EQ(top.path.path, "/docs/Motors.pdf");
  EXPECT_EQ(top.file_name, "Motors.pdf");
  EXPECT_EQ(top.page_num, 3u);
  EXPECT_TRUE(top.is_ocr);
  EXPECT_EQ(top.page_kind, 0);  // a stored kind above 5
  EXPECT_EQ(top.section_title, "Motors");
  EXPECT_EQ(top.section_parent, "Drives");
  EXPECT_FALSE(top.has_heading);
  EXPECT_NEAR(top.score, 1.0f, 0.01f);
  EXPECT_EQ(top.chunk_range, (std::pair<std::uint32_t, std::uint32_t>{
                                 split, static_cast<std::uint32_t>(body.size())}));
  // The sentence with the most query words, from the better of the page's two chunks.
  EXPECT_EQ(top.snippet, "Electric " + marked("motors") + " convert energy into motion");
  EXPECT_TRUE(top.extra_terms.empty() && top.missing_terms.empty());
  EXPECT_FALSE(top.weaker || top.keyword_only);

  EXPECT_EQ(hits[1].file_id, b);
  EXPECT_NEAR(hits[1].score, std::sqrt(0.5f), 0.01f);
  EXPECT_FALSE(hits[1].is_ocr);
  EXPECT_LT(hits[1].score, top.score);
}

TEST_F(SearchByMeaningTest, WrongVectorLengthOrZeroLimitFindsNothingAndTouchesNothing) {
  const auto a = add_file(conn_, "/docs/a.pdf", "indexed");
  add_page(a, 1, "some body text", {{0, 4, axis(1)}});
  EXPECT_TRUE(search(std::vector<float>(383, 0.1f), "query words").empty());
  EXPECT_TRUE(search(axis(1), "query words", 0).empty());
  EXPECT_TRUE(store_.model_id.empty());
  EXPECT_EQ(search(axis(1), "query words").size(), 1u);
  EXPECT_EQ(store_.model_id, kModel);
}

TEST_F(SearchByMeaningTest, FileWordsAndFiltersLimitTheFiles) {
  const auto a = add_file(conn_, "/docs/alpha.pdf", "indexed");
  const auto b = add_file(conn_, "/docs/beta.pdf", "indexed");
  add_page(a, 1, "alpha body text", {{0, 5, axis(1)}});
  add_page(b, 1, "beta body text", {{0, 4, axis(1, 1.0f, 2, 0.5f)}});

  EXPECT_EQ(search(axis(1), "body text").size(), 2u);
  EXPECT_TRUE(search(axis(1), "body text file:gamma").empty());
  const auto only_beta = search(axis(1), "body text file:beta");
  ASSERT_EQ(only_beta.size(), 1u);
  EXPECT_EQ(only_beta[0].file_id, b);

  SearchFilters filters;
  filters.file_id = b;
  const auto one_file = search(axis(1), "body text", 20, filters);
  ASSERT_EQ(one_file.size(), 1u);
  EXPECT_EQ(one_file[0].file_id, b);
  filters.file_id = b + 100;
  EXPECT_TRUE(search(axis(1), "body text", 20, filters).empty());
}

TEST_F(SearchByMeaningTest, ChunkRangeOutsideThePageTextTakesTheSnippetFromTheWholePage) {
  const auto a = add_file(conn_, "/docs/a.pdf", "indexed");
  const std::string body = "Caf\u00e9 motor sentence with several words.";
  add_page(a, 1, body, {{0, 400, axis(1)}});
  add_page(a, 2, body, {{0, 4, axis(1, 1.0f, 2, 0.2f)}});  // ends inside "é"
  const auto hits = search(axis(1), "motor");
  ASSERT_EQ(hits.size(), 2u);
  for (const auto& hit : hits) {
    EXPECT_EQ(hit.snippet, "Caf\u00e9 " + marked("motor") + " sentence with several words");
  }
  EXPECT_EQ(hits[0].chunk_range, (std::pair<std::uint32_t, std::uint32_t>{0, 400}));
}

TEST_F(SearchByMeaningTest, PageWithoutHitRowIsLeftOutAndNoHitGetsAChunkRange) {
  const auto a = add_file(conn_, "/docs/a.pdf", "indexed");
  const auto b = add_file(conn_, "/docs/b.pdf", "indexed");
  add_page(a, 1, "first page text", {{0, 5, axis(1)}});
  add_page(b, 1, "second page text", {{0, 6, axis(1, 1.0f, 2, 0.5f)}});
  // The file row goes while its page and vectors stay: the hit row can no longer be read.
  must(conn_.exec_batch("PRAGMA foreign_keys = OFF"));
  must(conn_.execute("DELETE FROM files WHERE id = ?1", a));
  const auto hits = search(axis(1), "page text");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].file_id, b);
  EXPECT_FALSE(hits[0].chunk_range);

  const auto rows = must(load_semantic_hit_rows(conn_, std::vector<SemanticPage>{{999, 1, "x"}}));
  EXPECT_TRUE(rows.empty());
}

TEST(MeaningHighlightTerms, KeepLongTokensAndCjkFolded) {
  EXPECT_EQ(build_meaning_highlight_terms("An Über motor of DC"),
            (std::vector<std::string>{"uber", "motor"}));
  EXPECT_EQ(build_meaning_highlight_terms("電源 x motor motor"),
            (std::vector<std::string>{"\u96FB", "\u6E90", "motor", "motor"}));
  EXPECT_TRUE(build_meaning_highlight_terms("an of to").empty());
}

TEST(MeaningSnippet, WordsBeginningWithATermAreMarked) {
  const std::vector<std::string> motor{"motor"};
  EXPECT_EQ(mark_meaning_terms("Motors and a motorway, not an electromotor", motor).text,
            marked("Motors") + " and a " + marked("motorway") + ", not an electromotor");
  const auto twice = mark_meaning_terms("motor motor", std::vector<std::string>{"motor", "motor"});
  EXPECT_EQ(twice.terms_found, 2u);  // each entry once
  EXPECT_EQ(mark_meaning_terms("mo\u200Btor " + kOpen + "x" + kClose, motor).text, "motor x");
  EXPECT_EQ(mark_meaning_terms("Cafe\u0301 motor", std::vector<std::string>{"cafe"}).text,
            marked("Cafe\u0301") + " motor");
}

TEST(MeaningSnippet, SentenceWithMostTermsThenMostLettersIsChosen) {
  struct Case {
    const char* name;
    std::string chunk;
    std::vector<std::string> terms;
    std::string snippet;
  };
  const Case cases[] = {
      {"more terms win over an earlier sentence",
       "The motor is here. The motor drive and its torque are there.",
       {"motor", "torque"},
       "The " + marked("motor") + " drive and its " + marked("torque") + " are there"},
      {"no terms: the most letters",
       "12 34 56 ab! Plain words only here! 1a 2b!",
       {},
       "Plain words only here"},
      {"equal terms and share: the first stays", "Alpha one. Bravo two.", {}, "Alpha one"},
      {"tags and asterisks go",
       "**Bold** <b>motor</b> text",
       {"motor"},
       "Bold " + marked("motor") + " text"},
      {"no usable sentence", " . \n ! ", {"motor"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pick_meaning_snippet(c.chunk, c.terms), c.snippet) << c.name;
  }

  std::string long_sentence;
  for (int i = 0; i < 40; ++i) long_sentence += "filler ";
  long_sentence += "motor end";
  const std::string cut = pick_meaning_snippet(long_sentence, std::vector<std::string>{"motor"});
  EXPECT_NE(cut.find(marked("motor")), std::string::npos);
  EXPECT_TRUE(cut.starts_with("\u2026"));
}

}  // namespace
}  // namespace vorn::query
