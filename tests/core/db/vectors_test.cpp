#include "core/db/vectors.h"

#include <gtest/gtest.h>

#include "tests/core/db/db_fixture.h"

namespace vorn::db {
namespace {

using testing::add_file;
using testing::add_page;
using testing::must;

class PageVectorsTest : public testing::DbTest {
 protected:
  std::string header_for(const std::string& title, const std::string& file_name,
                         const std::string& context) {
    auto stmt = must(conn_.prepare("SELECT 7, 'body', COALESCE(NULLIF(?1, ''), ?2), ?3"));
    must(stmt.bind_all(title, file_name, context));
    EXPECT_TRUE(must(stmt.step()));
    return must(build_embedding_input(stmt)).header;
  }
};

TEST_F(PageVectorsTest, HeaderIsTitleAndInnermostSection) {
  struct Case {
    const char *title, *file, *context, *header;
  };
  const Case cases[] = {
      {"ABC123", "x.pdf", "Datasheet \u203A Electrical \u203A Timing\nFigure 1",
       "ABC123 \u2014 Timing"},
      {"ABC123", "x.pdf", "", "ABC123"},
      {"ABC123", "x.pdf", "Datasheet \u203A ", "ABC123"},
      {"", "report.pdf", "", "report.pdf"},
      {"", "report.pdf", "Results\r\nmore", "report.pdf \u2014 Results"},
      {"\u6771\u200B\u4EAC", "x.pdf", "", "\u6771\u4EAC"},
  };
  for (const auto& c : cases) EXPECT_EQ(header_for(c.title, c.file, c.context), c.header);

  std::string long_title;
  for (int i = 0; i < 200; ++i) long_title += "\u00e9";
  const std::string cut = header_for(long_title, "x.pdf", "");
  EXPECT_EQ(cut.size(), 320u);  // 160 two-byte characters
}

TEST_F(PageVectorsTest, LoadsPagesWithoutVectorsOrPendingOcrAndStoresVectors) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 1);
  const auto p1 = add_page(conn_, id, 1, "native", "one");
  const auto p2 = add_page(conn_, id, 2, "native", "two");
  const auto p3 = add_page(conn_, id, 3, "native", "three");
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 3)", id));
  must(conn_.execute("INSERT INTO page_embeddings VALUES (?1, 'm')", p2));  // embedded, no chunks

  auto pages = must(load_pages_to_embed(conn_, 0, 32));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].rowid, p1);
  EXPECT_EQ(pages[0].header, "a.pdf");
  EXPECT_TRUE(must(load_pages_to_embed(conn_, p3, 32)).empty());
  EXPECT_EQ(must(read_index_embedding_model(conn_)), std::optional<std::string>("m"));

  const Bytes v{0, 0, 128, 63, 1, 2};
  must(store_page_vectors(conn_, "granite-97m-multilingual-r2-q8",
                          {{p1, {{0, 3, v}, {1, 3, v}}}, {p2, {{0, 2, v}}}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM chunk_vectors"), 3);
  EXPECT_EQ(count("SELECT COUNT(DISTINCT model) FROM page_embeddings"), 1);
  must(store_page_vectors(conn_, "mdbr-leaf-ir-q8", {{p1, {{0, 1, v}}}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM chunk_vectors WHERE page_rowid = " + std::to_string(p1)),
            1);
  EXPECT_EQ(text("SELECT model FROM page_embeddings WHERE page_rowid = " + std::to_string(p1)),
            "mdbr-leaf-ir-q8");
  EXPECT_EQ(must(read_embedding_coverage(conn_)), (std::pair<std::int64_t, std::int64_t>{2, 3}));

  const auto largest = count("SELECT MAX(id) FROM chunk_vectors");
  must(clear_embeddings(conn_));
  EXPECT_FALSE(must(read_index_embedding_model(conn_)));
  must(store_page_vectors(conn_, "m", {{p1, {{0, 1, v}}}}));
  EXPECT_EQ(count("SELECT id FROM chunk_vectors"), largest + 1);
}

TEST_F(PageVectorsTest, StoringVectorsIsAllOrNothing) {
  const auto id = add_file(conn_, "/d/a.pdf", "indexed");
  const auto p1 = add_page(conn_, id, 1, "native", "one");
  const Bytes v{1};
  // The second page does not exist: its foreign key fails and the first page's rows go too.
  auto r = store_page_vectors(conn_, "m", {{p1, {{0, 1, v}}}, {p1 + 100, {{0, 1, v}}}});
  ASSERT_FALSE(r);
  EXPECT_FALSE(conn_.in_transaction());
  EXPECT_EQ(count("SELECT COUNT(*) FROM page_embeddings"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM chunk_vectors"), 0);
}

}  // namespace
}  // namespace vorn::db
