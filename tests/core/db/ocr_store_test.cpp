#include "core/db/ocr_store.h"

#include <gtest/gtest.h>

#include "core/db/ocr_queue.h"
#include "core/db/stats.h"
#include "core/protocol/codec.h"
#include "tests/core/db/db_fixture.h"
#include "tests/core/db/text_services_fixture.h"

namespace vorn::db {
namespace {

using protocol::OcrWordBox;
using testing::add_file;
using testing::add_page;
using testing::add_vector;
using testing::must;

class StoreOcr : public testing::DbTest {
 protected:
  std::vector<OcrWordBox> decoded_words(int page) {
    auto stmt = must(conn_.prepare("SELECT ocr_boxes_blob FROM pages_meta WHERE page_num = ?1"));
    must(stmt.bind_all(page));
    EXPECT_TRUE(must(stmt.step()));
    auto bytes = must(stmt.get_opt_blob(0));
    EXPECT_TRUE(bytes);
    protocol::ByteReader reader{std::span<const std::uint8_t>(*bytes)};
    return *protocol::read_word_box_list(reader);
  }
  TextServices services_ = testing::make_test_text_services();
};

TEST_F(StoreOcr, NothingToStoreTouchesNothing) {
  must(store_ocr_page(conn_, 12345, {}, {}, services_));
  EXPECT_FALSE(conn_.in_transaction());
}

TEST_F(StoreOcr, WholePageTextReplacesTheScannedPage) {
  const auto id = add_file(conn_, "/d/scan.pdf", "partial_ocr", 2);
  const auto row = add_page(conn_, id, 1);
  add_vector(conn_, row);
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 1), (?1, 2)", id));
  must(conn_.execute("UPDATE files SET english = 1"));

  const std::vector<OcrWordBox> words = {{"Hello", {0, 0, 0.4f, 0.1f}},
                                         {"world", {0.5f, 0, 0.9f, 0.1f}}};
  must(store_ocr_page(conn_, id, {{1, "Hello world", words}}, {}, services_));
  EXPECT_EQ(text("SELECT body FROM pages_fts"), "Hello world");
  EXPECT_EQ(text("SELECT tags FROM pages_fts"), "ocr");
  EXPECT_EQ(text("SELECT source FROM pages_meta"), "ocr");
  EXPECT_EQ(decoded_words(1), words);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM chunk_vectors") + count("SELECT COUNT(*) FROM page_embeddings"),
      0);
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 1);
  EXPECT_EQ(text("SELECT status FROM files"), "partial_ocr");
  EXPECT_EQ(count("SELECT english IS NULL FROM files"), 1);

  // The answer left page 2 out: it leaves the queue without text and the file is done.
  must(store_ocr_page(conn_, id, {}, {2}, services_));
  EXPECT_EQ(text("SELECT status FROM files"), "indexed");
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 0);
}

// Recognised text replaces the body as written with the page's index text: a vowelled page read
// again as plain words keeps no written body, vowelled words read keep theirs, and the words of
// a text layer that the recognizer did not read are kept as written.
TEST_F(StoreOcr, RecognisedTextReplacesTheBodyAsWritten) {
  const std::string vowelled = "\u0627\u0644\u0652\u062D\u0650\u0645\u064E\u0627\u0631\u064F";
  const auto id = add_file(conn_, "/d/scan.pdf", "partial_ocr", 3);
  const auto first = add_page(conn_, id, 1, "ocr");
  must(conn_.execute("INSERT INTO pages_written(rowid, body) VALUES (?1, ?2)", first, vowelled));
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 1), (?1, 2)", id));
  must(store_ocr_page(conn_, id, {{1, "Hello world", {}}, {2, vowelled, {}}}, {}, services_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_written WHERE rowid = " + std::to_string(first)), 0);
  EXPECT_EQ(text("SELECT w.body FROM pages_written w JOIN pages_meta m ON m.rowid = w.rowid "
                 "WHERE m.page_num = 2"),
            vowelled);

  const auto layer = add_page(conn_, id, 3, "native", "\u0627\u0644\u062D\u0645\u0627\u0631");
  must(conn_.execute("INSERT INTO pages_written(rowid, body) VALUES (?1, ?2)", layer, vowelled));
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 3)", id));
  must(store_ocr_page(conn_, id, {{3, "Hello world", {}}}, {}, services_));
  EXPECT_EQ(text("SELECT body FROM pages_written WHERE rowid = " + std::to_string(layer)),
            "Hello world\n" + vowelled);
}

TEST_F(StoreOcr, PageWithoutARowGetsOneSharingItsRowid) {
  const auto id = add_file(conn_, "/d/東京.pdf", "partial_ocr", 1);
  must(conn_.execute("UPDATE files SET chrome_keys = ''"));
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 4)", id));
  must(store_ocr_page(conn_, id, {{4, "Contents", {}}}, {}, services_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid"), 1);
  EXPECT_EQ(text("SELECT file_name FROM pages_fts"), "東\u200B京.pdf");
  EXPECT_EQ(count("SELECT kind FROM pages_meta"), 3);
  EXPECT_EQ(count("SELECT layout_done FROM pages_meta"), 1);
  EXPECT_EQ(count("SELECT length(ocr_boxes_blob) FROM pages_meta"), 1);  // an empty list, not NULL
}

TEST_F(StoreOcr, PictureRegionsAddOnlyNewWordsToTheTextLayer) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 1);
  add_page(conn_, id, 1, "native", "Voltage 5 V");
  must(
      conn_.execute("INSERT INTO ocr_queue(file_id, page_num, regions) VALUES (?1, 1, x'00')", id));
  const std::vector<OcrWordBox> words = {
      {"Voltage", {}}, {"Figure", {}}, {"OK", {}}, {"a-b-c", {}}};
  must(store_ocr_page(conn_, id, {{1, "Voltage Figure OK a-b-c", words}}, {}, services_));
  EXPECT_EQ(text("SELECT body FROM pages_fts"), "Voltage 5 V\nFigure");
  EXPECT_EQ(text("SELECT source FROM pages_meta"), "native");
  EXPECT_EQ(decoded_words(1), (std::vector<OcrWordBox>{{"Figure", {}}}));
  // The page counts as read by OCR, in the figures of this session and of the next start alike.
  EXPECT_EQ(count_ocr_work(conn_), (std::pair<std::int64_t, std::int64_t>{1, 0}));
  EXPECT_EQ(must(read_index_stats(conn_)).ocr_pages, 1);
}

// The recognizer gives a picture's text word by word, each word where its letters are: a line
// that adds to the page joins it whole, its short and known words too, on one line of its own;
// a line whose words the page holds already is left out.
TEST_F(StoreOcr, PictureRegionsReadWordByWordAddTheirNewLinesWhole) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 1);
  add_page(conn_, id, 1, "native", "Figure 2: Setup Routine");
  must(
      conn_.execute("INSERT INTO ocr_queue(file_id, page_num, regions) VALUES (?1, 1, x'00')", id));
  // Words of one recognised line share its band and meet halfway between their letters.
  auto line = [](std::initializer_list<const char*> texts, float y) {
    std::vector<OcrWordBox> out;
    float x = 0.1f;
    for (const char* t : texts) {
      out.push_back({t, {x, y, x + 0.1f, y + 0.03f}});
      x += 0.1f;
    }
    return out;
  };
  const auto first = line({"It", "needs", "to", "know", "the", "path", "of", "MathHub"}, 0.2f);
  const auto known = line({"Setup", "Routine"}, 0.3f);
  const auto last = line({"Back", "Next"}, 0.4f);
  std::vector<OcrWordBox> words = first;
  words.insert(words.end(), known.begin(), known.end());
  words.insert(words.end(), last.begin(), last.end());
  must(store_ocr_page(conn_, id, {{1, "", words}}, {}, services_));
  EXPECT_EQ(text("SELECT body FROM pages_fts"),
            "Figure 2: Setup Routine\nIt needs to know the path of MathHub\nBack Next");
  std::vector<OcrWordBox> kept = first;
  kept.insert(kept.end(), last.begin(), last.end());
  EXPECT_EQ(decoded_words(1), kept);
  // The page read again keeps them so.
  EXPECT_EQ(append_region_texts("Figure 2", kept),
            "Figure 2\nIt needs to know the path of MathHub\nBack Next");
}

// A thin text layer over a dense drawing goes to OCR, which reads the drawing and garbles the
// words: a layer OCR read the same stays the page's text (a line of code keeps the word OCR read
// with a zero for an O), and OCR adds only the lines of words the layer lacks.
TEST_F(StoreOcr, WholePageOcrKeepsTheTextLayersWordsItDidNotRead) {
  const auto id = add_file(conn_, "/d/drawing.pdf", "partial_ocr", 1);
  add_page(conn_, id, 1, "native",
           "KRETON filter 5 V\nfilter housing\nKRETON housing\n"
           "\\PstPolygon[PolyOffset=4,PolyNbSides=\\i]\\hspace{5mm}}");
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 1)", id));
  const std::vector<OcrWordBox> words = {{"K", {}}, {"RTON", {}}, {"filter", {}}, {"housing", {}}};
  must(store_ocr_page(
      conn_, id,
      {{1, "K RTON filter housing\n\\PstPolygon[Poly0ffset=4,PolyNbSides=\\i]\\hspace{5mm}}",
        words}},
      {}, services_));
  EXPECT_EQ(text("SELECT body FROM pages_fts"),
            "KRETON filter 5 V\nfilter housing\nKRETON housing\n"
            "\\PstPolygon[PolyOffset=4,PolyNbSides=\\i]\\hspace{5mm}}\nRTON");
  EXPECT_EQ(text("SELECT source FROM pages_meta"), "ocr");
  EXPECT_EQ(decoded_words(1), words);
}

// The same for the layer's running header: a slide whose OCR glues the header's words together
// ("theWorld") keeps the header's own words, and none of OCR's glued ones.
TEST_F(StoreOcr, WholePageOcrKeepsTheRunningHeadersWordsItDidNotRead) {
  const auto id = add_file(conn_, "/d/slides.pdf", "partial_ocr", 1);
  const auto row = add_page(conn_, id, 1, "native", "Western Indo-Pacific");
  must(conn_.execute(
      "UPDATE pages_fts SET chrome = 'Biogeography of the World\nLectures 31-34' WHERE rowid = ?1",
      row));
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 1)", id));
  must(store_ocr_page(conn_, id,
                      {{1, "Biogeography of theWorld Lectures 31-34 Western Indo-Pacific", {}}}, {},
                      services_));
  EXPECT_EQ(text("SELECT body FROM pages_fts"),
            "Western Indo-Pacific\nBiogeography of the World\nLectures 31-34");
}

// Slides sent to OCR keep their text layer's words where OCR read the same, however it ran them
// together, and gain the line OCR read in a picture the layer lacks. A garbled layer (custom
// glyphs, a control character for each space) gives way to OCR's words: its running head, whose
// words run together, never takes the place of the head OCR read word by word, and a layer line
// of a word OCR did not read at all still stays.
TEST_F(StoreOcr, WholePageOcrKeepsALayerItReadTheSameAndNoGluedLine) {
  const auto id = add_file(conn_, "/d/deck.pdf", "partial_ocr", 2);
  add_page(conn_, id, 1, "native",
           "You can combine the sidebar option with the theme\nUsing BFH colours\nVersion 0.4");
  add_page(
      conn_, id, 2, "native",
      "OverviewoftheTe MY Chuttur ndFutureDirections\nXq3 Zr#w Pl@ ffq Wvr\nSzcz\u0119\u015bcie");
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 1), (?1, 2)", id));
  const auto line = [](std::string text, float y) {
    return OcrWordBox{std::move(text), {0.1f, y, 0.9f, y + 0.03f}};
  };
  const std::vector<OcrWordBox> slide = {line("youcancombinethesidebaroptionwiththe theme", 0.2f),
                                         line("usingBFH colours", 0.3f), line("Version0.4", 0.4f),
                                         line("Northfield campus map", 0.6f)};
  const std::vector<OcrWordBox> paper = {
      line("Overview of the Technology Acceptance Model: Origins, Developments and Future "
           "Directions",
           0.05f),
      line("Mohammed Chuttur", 0.1f), line("The model explains how users come to accept", 0.2f)};
  const auto text_of = [](const std::vector<OcrWordBox>& words) {
    std::string out;
    for (const OcrWordBox& w : words) out += (out.empty() ? "" : " ") + w.text;
    return out;
  };
  must(store_ocr_page(conn_, id, {{1, text_of(slide), slide}, {2, text_of(paper), paper}}, {},
                      services_));
  EXPECT_EQ(text("SELECT body FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid "
                 "WHERE m.page_num = 1"),
            "You can combine the sidebar option with the theme\nUsing BFH colours\nVersion 0.4\n"
            "Northfield campus map");
  EXPECT_EQ(text("SELECT body FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid "
                 "WHERE m.page_num = 2"),
            text_of(paper) + "\nXq3 Zr#w Pl@ ffq Wvr\nSzcz\u0119\u015bcie");
  EXPECT_EQ(decoded_words(1), slide);
}

// A layer line whose words OCR read apart is not kept beside them: a garbled layer that drops
// its spaces glues a running head together, and OCR's words of it serve however many of the
// layer's other words OCR read the same. A line that reads more of its words apart as OCR does
// than it glues, or glues one word only, still reads as words and is kept for the word OCR
// split.
TEST_F(StoreOcr, WholePageOcrLeavesOutTheLayersLinesThatGlueItsWords) {
  const auto id = add_file(conn_, "/d/paper.pdf", "partial_ocr", 1);
  add_page(conn_, id, 1, "native",
           "OverviewoftheTe MY Chuttur ndFutureDirections\nThe something else happened\n"
           ". PageStyle\nofthedata modelwas");
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 1)", id));
  must(store_ocr_page(conn_, id,
                      {{1,
                        "Overview of the Technology Model and Future Directions\nM.Y. Chuttur\n"
                        "The some thing else happened\nPag eStyle\nof the data model was",
                        {}}},
                      {}, services_));
  EXPECT_EQ(text("SELECT body FROM pages_fts"),
            "Overview of the Technology Model and Future Directions\nM.Y. Chuttur\n"
            "The some thing else happened\nPag eStyle\nof the data model was\n"
            "The something else happened\n. PageStyle");
}

TEST_F(StoreOcr, SymbolOnlyTextKeepsThePageTextButTakesTheNewSource) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 1);
  add_vector(conn_, add_page(conn_, id, 1, "native", "old text", 0, 1));
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 1)", id));
  must(store_ocr_page(conn_, id, {{1, "-- ..", {}}}, {}, services_));
  EXPECT_EQ(text("SELECT body FROM pages_fts"), "old text");
  EXPECT_EQ(count("SELECT layout_done FROM pages_meta"), 1);
  EXPECT_EQ(text("SELECT source FROM pages_meta"), "ocr");
  EXPECT_EQ(count("SELECT COUNT(*) FROM chunk_vectors"), 0);
}

TEST_F(StoreOcr, DeletedFileFailsAndWritesNothing) {
  const auto id = add_file(conn_, "/d/a.pdf", "partial_ocr", 1);
  must(conn_.execute("INSERT INTO ocr_queue(file_id, page_num) VALUES (?1, 1)", id));
  auto r = store_ocr_page(conn_, id + 1, {{1, "text", {}}}, {1}, services_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DbError::Kind::NoRow);
  EXPECT_FALSE(conn_.in_transaction());
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_queue"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_meta"), 0);
}

}  // namespace
}  // namespace vorn::db
