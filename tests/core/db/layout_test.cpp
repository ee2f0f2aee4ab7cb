#include "core/db/layout.h"

#include <gtest/gtest.h>

#include "core/db/stats.h"
#include "core/protocol/codec.h"
#include "tests/core/db/db_fixture.h"
#include "tests/core/db/text_services_fixture.h"

namespace vorn::db {
namespace {

using protocol::FigureBox;
using testing::add_file;
using testing::add_page;
using testing::must;

class Layout : public testing::DbTest {
 protected:
  TextServices services_ = testing::make_test_text_services();
};

TEST_F(Layout, PagesWithoutLayoutAreMarkedAndQueuedPagesWait) {
  const auto a = add_file(conn_, "/d/a.pdf", "indexed");
  add_page(conn_, a, 1, "native", "", 4);
  add_page(conn_, a, 2, "native", "", 5);
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 2)", a));
  EXPECT_FALSE(must(take_layout_batch(conn_, 6)));
  EXPECT_EQ(count("SELECT layout_done FROM pages_meta WHERE page_num = 1"), 1);
  EXPECT_EQ(count("SELECT layout_done FROM pages_meta WHERE page_num = 2"), 0);
  must(conn_.execute("DELETE FROM ocr_queue"));
  EXPECT_FALSE(must(take_layout_batch(conn_, 6)));
  EXPECT_EQ(count("SELECT layout_done FROM pages_meta WHERE page_num = 2"), 1);
}

TEST_F(Layout, BatchesServeTheSmallestFileIdAndSkipFailedFiles) {
  const auto failed = add_file(conn_, "/d/failed.pdf", "error");
  const auto first = add_file(conn_, "/d/first.pdf", "indexed");
  const auto second = add_file(conn_, "/d/second.pdf", "partial_ocr");
  add_page(conn_, failed, 1);
  add_page(conn_, second, 1);
  for (int p : {3, 1, 2}) add_page(conn_, first, p);
  must(conn_.execute("UPDATE pages_fts SET context = 'path' || char(10) || 'Figure 1 caption'"));
  const Bytes words = protocol::encode_word_box_list({{"w", {}}});
  must(
      conn_.execute("UPDATE pages_meta SET source = 'ocr', ocr_boxes_blob = ?1 WHERE file_id = ?2 "
                    "AND page_num = 1",
                    blob(words), first));

  auto batch = must(take_layout_batch(conn_, 2));
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->file_id, first);
  EXPECT_EQ(batch->path, std::filesystem::path("/d/first.pdf"));
  ASSERT_EQ(batch->pages.size(), 2u);
  EXPECT_EQ(batch->pages[0].page_num, 1u);
  EXPECT_EQ(batch->pages[1].page_num, 2u);
  EXPECT_TRUE(batch->pages[0].from_ocr);
  EXPECT_TRUE(batch->pages[0].context_has_line_break);
  EXPECT_EQ(batch->pages[0].words.size(), 1u);
  EXPECT_FALSE(batch->pages[1].from_ocr);
  EXPECT_EQ(must(count_layout_todo(conn_)), 4);

  must(mark_pages_layout_done(conn_, {}));
  must(mark_pages_layout_done(conn_, {batch->pages[0].rowid, batch->pages[1].rowid}));
  EXPECT_EQ(must(count_layout_todo(conn_)), 2);
}

TEST_F(Layout, StoresFiguresTagsAndFigureTextOfDatasheetPlots) {
  const auto id = add_file(conn_, "/d/ds.pdf", "indexed");
  const auto p1 = add_page(conn_, id, 1, "native", "");
  const auto p2 = add_page(conn_, id, 2, "native", "");
  must(conn_.execute(
      "UPDATE pages_fts SET context = 'Typical Characteristics' || char(10) || 'Figure 3 Gain', "
      "tags = 'text text' WHERE rowid = ?1",
      p1));
  must(
      conn_.execute("UPDATE pages_fts SET body = 'as figure 3 shows', tags = 'a a b' WHERE "
                    "rowid = ?1",
                    p2));
  must(
      conn_.execute("INSERT INTO figures(file_id, page_num, label, x0, y0, x1, y1) VALUES (?1, 2, "
                    "'table', 0, 0, 1, 1)",
                    id));
  auto batch = must(take_layout_batch(conn_, 6));
  ASSERT_TRUE(batch);

  const std::vector<protocol::PageFigures> figures = {
      {1, {FigureBox{"image", {0.1f, 0.2f, 0.3f, 0.4f}, 0.9f, "curve"}}}};
  must(store_layout_results(conn_, *batch, figures, services_));

  EXPECT_EQ(text("SELECT label FROM figures WHERE page_num = 1"), "chart");
  EXPECT_EQ(text("SELECT caption FROM figures WHERE page_num = 1"), "Figure 3 Gain");
  auto x0 = must(conn_.prepare("SELECT x0 FROM figures"));
  ASSERT_TRUE(must(x0.step()));
  EXPECT_FLOAT_EQ(static_cast<float>(must(x0.get_double(0))), 0.1f);
  EXPECT_EQ(text("SELECT tags FROM pages_fts WHERE rowid = " + std::to_string(p1)),
            "text chart charts graph graphs plot plots curve curves");
  // The mention query found both pages that name figure 3 (page 1 in its caption line).
  EXPECT_EQ(text("SELECT figure FROM pages_fts WHERE rowid = " + std::to_string(p1)),
            "Figure 3 Gain|curve|p1|p2\n");
  // No entry for page 2: its old figures go, its tags keep their own words once.
  EXPECT_EQ(count("SELECT COUNT(*) FROM figures WHERE page_num = 2"), 0);
  EXPECT_EQ(text("SELECT tags FROM pages_fts WHERE rowid = " + std::to_string(p2)), "a b");
  EXPECT_EQ(count("SELECT SUM(layout_done) FROM pages_meta"), 2);
}

TEST_F(Layout, OcrPageBoxTextComesFromStoredWordsAndRejectedQueriesFallBack) {
  const auto id = add_file(conn_, "/d/broken.pdf", "indexed");
  const auto p1 = add_page(conn_, id, 1, "ocr", "");
  add_page(conn_, id, 2, "native", "other page");
  must(conn_.execute("UPDATE pages_fts SET context = 'x' || char(10) || 'Figure 9 Table'"));
  std::vector<protocol::OcrWordBox> words = {{"in", {0.1f, 0.1f, 0.2f, 0.2f}},
                                             {"out", {0.8f, 0.8f, 0.9f, 0.9f}},
                                             {std::string(2000, 'x'), {0.3f, 0.3f, 0.4f, 0.4f}}};
  must(conn_.execute("UPDATE pages_meta SET ocr_boxes_blob = ?1 WHERE rowid = ?2",
                     blob(protocol::encode_word_box_list(words)), p1));
  auto batch = must(take_layout_batch(conn_, 1));
  ASSERT_TRUE(batch);
  must(store_layout_results(
      conn_, *batch, {{1, {FigureBox{"table", {0, 0, 0.5f, 0.5f}, 1, "worker text"}}}}, services_));
  const std::string box_text = text("SELECT text FROM figures");
  EXPECT_EQ(box_text, "in " + std::string(1497, 'x'));
  EXPECT_EQ(text("SELECT figure FROM pages_fts WHERE rowid = " + std::to_string(p1)),
            "Figure 9 Table|" + box_text + "|p1|p2\n");
}

TEST_F(Layout, PageThatVanishedFailsTheWholeBatch) {
  const auto id = add_file(conn_, "/d/a.pdf", "indexed");
  add_page(conn_, id, 1);
  add_page(conn_, id, 2);
  auto batch = must(take_layout_batch(conn_, 6));
  ASSERT_TRUE(batch);
  must(conn_.execute("DELETE FROM pages_meta WHERE page_num = 2"));
  EXPECT_FALSE(store_layout_results(conn_, *batch, {}, services_));
  EXPECT_FALSE(conn_.in_transaction());
  EXPECT_EQ(count("SELECT layout_done FROM pages_meta"), 0);
}

}  // namespace
}  // namespace vorn::db
