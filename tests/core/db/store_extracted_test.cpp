#include "core/db/store_extracted.h"

#include <gtest/gtest.h>

#include "core/db/stats.h"
#include "core/db/upkeep.h"
#include "core/platform/path_key.h"
#include "core/protocol/codec.h"
#include "tests/core/db/db_fixture.h"
#include "tests/core/db/text_services_fixture.h"

namespace vorn::db {
namespace {

using protocol::ExtractedPage;
using testing::must;

class StoreExtracted : public testing::DbTest {
 protected:
  ExtractedFile make_file(std::vector<ExtractedPage> pages, std::int64_t mtime = 100) {
    ExtractedFile f;
    f.path = platform::make_path_key("/docs/Manual.pdf");
    f.mtime_secs = mtime;
    f.size_bytes = 5000;
    f.pages = std::move(pages);
    f.ocr_priority = 10;
    f.info = protocol::PdfInfo{"Ann", 1700000000, "  Real Title  "};
    f.file_hash = "00112233445566778899aabbccddeeff";
    return f;
  }
  std::int64_t store(const ExtractedFile& f) {
    return must(store_extracted_file(conn_, f, services_));
  }
  std::string page_text(const std::string& column, int page) {
    return text("SELECT f." + column +
                " FROM pages_fts f JOIN pages_meta m ON m.rowid = f.rowid WHERE m.page_num = " +
                std::to_string(page));
  }
  std::int64_t meta(const std::string& column, int page) {
    return count("SELECT " + column + " FROM pages_meta WHERE page_num = " + std::to_string(page));
  }
  // Turns page `page` into an OCR page as the OCR writer would leave it.
  void make_ocr_page(int page, const std::string& body) {
    const Bytes words = protocol::encode_word_box_list({{"Scan", {0, 0, 1, 1}}});
    must(conn_.execute(
        "UPDATE pages_fts SET body = ?1 WHERE rowid = (SELECT rowid FROM pages_meta WHERE "
        "page_num = ?2)",
        body, page));
    must(conn_.execute(
        "UPDATE pages_meta SET source = 'ocr', ocr_boxes_blob = ?1 WHERE page_num = ?2",
        blob(words), page));
    must(conn_.execute("DELETE FROM ocr_queue WHERE page_num = ?1", page));
  }

  TextServices services_ = testing::make_test_text_services();
};

TEST_F(StoreExtracted, NewFileStoresRowsPagesAcronymsAndJobs) {
  auto f = make_file({{1, "Intro of the Portable Document Format (PDF) 東京abc", false},
                      {2, "", true},
                      {3, "Contents page", false}});
  const auto id = store(f);
  EXPECT_EQ(text("SELECT status FROM files"), "partial_ocr");
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 1);
  EXPECT_EQ(count("SELECT page_count FROM files"), 3);
  EXPECT_EQ(count("SELECT extract_version FROM files"), kExtractVersion);
  EXPECT_EQ(count("SELECT ocr_version FROM files"), 1);
  EXPECT_EQ(count("SELECT info_read FROM files"), 1);
  EXPECT_EQ(text("SELECT title FROM files"), "Real Title");
  EXPECT_EQ(text("SELECT author FROM files"), "Ann");
  EXPECT_EQ(text("SELECT chrome_keys FROM files"), "header");
  EXPECT_EQ(text("SELECT content_hash FROM files").substr(0, 2), "t:");
  EXPECT_EQ(text("SELECT content_hash FROM files").size(), 34u);
  EXPECT_EQ(count("SELECT english FROM files"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM acronyms WHERE file_id = " + std::to_string(id)), 1);

  EXPECT_EQ(page_text("body", 1),
            "Intro of the Portable Document Format (PDF) 東\u200B京\u200Babc");
  EXPECT_EQ(page_text("file_name", 1), "Manual.pdf");
  EXPECT_EQ(page_text("figure", 1), "");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid"), 3);
  EXPECT_EQ(meta("layout_done", 3), 1);  // a contents page gets no layout pass
  EXPECT_EQ(meta("layout_done", 1), 0);
  EXPECT_EQ(meta("kind", 3), 3);
  EXPECT_EQ(count("SELECT priority FROM ocr_queue WHERE page_num = 2"), 10);
  EXPECT_EQ(count("SELECT size_bytes FROM ocr_queue WHERE page_num = 2"), 5000);
}

// A file whose page was cut at the worker's memory bound is indexed with the text read, and
// holds why as its error text; read whole again, it holds none.
TEST_F(StoreExtracted, ACutFileIsIndexedWithItsReasonAsItsErrorText) {
  auto f = make_file({{1, "words of a page read whole", false}, {2, "w0 w1 w2", false}});
  f.cut = "Text cut on page 2 (8 characters kept): reading a page takes more than the 109 MiB";
  store(f);
  EXPECT_EQ(text("SELECT status FROM files"), "indexed");
  EXPECT_EQ(text("SELECT error_msg FROM files"), f.cut);
  EXPECT_EQ(page_text("body", 2), "w0 w1 w2");
  f.cut.clear();
  store(f);
  EXPECT_EQ(count("SELECT COUNT(*) FROM files WHERE error_msg IS NULL"), 1);
}

// The index text holds a word's letters only; the body as the page writes it (its vowels, its
// points, its half-spaces) is kept beside it for the pages that have any, follows the page when
// the file is stored again, and goes with the index when it is cleared.
TEST_F(StoreExtracted, VowelledAndPointedBodiesAreKeptAsWritten) {
  const std::string vowelled =
      "\u0630\u0647\u0628 \u0627\u0644\u0652\u062D\u0650\u0645\u064E\u0627\u0631\u064F";
  const std::string pointed = "\u05D1\u05BC\u05B0\u05E8\u05B5\u05D0\u05E9\u05B4\u0596\u05D9\u05EA";
  const std::string half_space = "\u0645\u06CC\u200C\u06A9\u0646\u06CC\u062F";
  store(make_file(
      {{1, vowelled, false}, {2, "plain words", false}, {3, pointed + " " + half_space, false}}));
  EXPECT_EQ(page_text("body", 1), "\u0630\u0647\u0628 \u0627\u0644\u062D\u0645\u0627\u0631");
  EXPECT_EQ(page_text("body", 3),
            "\u05D1\u05E8\u05D0\u05E9\u05D9\u05EA \u0645\u06CC\u06A9\u0646\u06CC\u062F");
  auto written = [&](int page) {
    return text(
        "SELECT COALESCE((SELECT w.body FROM pages_written w WHERE w.rowid = m.rowid), '-') FROM "
        "pages_meta m WHERE m.page_num = " +
        std::to_string(page));
  };
  EXPECT_EQ(written(1), vowelled);
  EXPECT_EQ(written(2), "-");
  EXPECT_EQ(written(3), pointed + " " + half_space);

  store(make_file({{1, "\u0630\u0647\u0628", false}, {2, vowelled, false}}, 200));
  EXPECT_EQ(written(1), "-");
  EXPECT_EQ(written(2), vowelled);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_written"), 1);

  must(clear_index_db(conn_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_written"), 0);
}

TEST_F(StoreExtracted, UnchangedFileKeepsCurrentOcrAndRequeuesStaleOcr) {
  auto f = make_file({{1, "native text", false}, {2, "", true}});
  store(f);
  make_ocr_page(2, "recognised 日本");
  store(f);
  EXPECT_EQ(text("SELECT status FROM files"), "indexed");
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 0);
  EXPECT_EQ(text("SELECT source FROM pages_meta WHERE page_num = 2"), "ocr");
  EXPECT_EQ(page_text("body", 2), "recognised 日\u200B本");
  EXPECT_EQ(page_text("tags", 2), "ocr");
  EXPECT_EQ(count("SELECT length(ocr_boxes_blob) FROM pages_meta WHERE page_num = 2"), 22);

  must(conn_.execute("UPDATE files SET ocr_version = 0"));
  store(f);
  EXPECT_EQ(text("SELECT source FROM pages_meta WHERE page_num = 2"), "ocr");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_queue WHERE page_num = 2"), 1);
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 1);
  EXPECT_EQ(meta("layout_done", 2), 0);

  // A changed file keeps no OCR text, even for identical pages.
  make_ocr_page(2, "recognised");
  store(make_file(f.pages, 101));
  EXPECT_EQ(text("SELECT source FROM pages_meta WHERE page_num = 2"), "native");
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_queue"), 1);

  // An OCR page that no longer needs OCR is stored from its text layer.
  make_ocr_page(2, "recognised");
  store(make_file({{1, "native text", false}, {2, "now has a text layer", false}}, 101));
  EXPECT_EQ(text("SELECT source FROM pages_meta WHERE page_num = 2"), "native");
  EXPECT_EQ(page_text("body", 2), "now has a text layer");
}

TEST_F(StoreExtracted, EveryPageIsStoredEvenWhenTheAnalysisReturnsFewer) {
  // An analysis that loses the last page used to drop it from the index while the file's page
  // count still promised it.
  const auto analyze = services_.analyze_text_pages;
  services_.analyze_text_pages = [analyze](std::span<const ExtractedPage> pages,
                                           std::span<const protocol::OutlineEntry> outline) {
    auto analysis = analyze(pages, outline);
    analysis.pages.pop_back();
    return analysis;
  };
  store(make_file({{1, "first page", false}, {2, "second page", false}, {3, "third page", false}}));
  EXPECT_EQ(count("SELECT page_count FROM files"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_meta m JOIN pages_fts f ON f.rowid = m.rowid"), 3);
  EXPECT_EQ(page_text("body", 3), "third page");
}

TEST_F(StoreExtracted, AWriteBetweenReadingAndWritingIsSeenByTheWrite) {
  auto f = make_file({{1, "native text", false}, {2, "", true}});
  store(f);
  make_ocr_page(2, "recognised first");
  PreparedFile prepared = prepare_extracted_file(f, must(read_earlier_file(conn_, f)), services_);
  // The OCR pass stores another reading of the page while the file is analysed.
  make_ocr_page(2, "recognised again");
  must(write_prepared_file(conn_, f, std::move(prepared), services_));
  EXPECT_EQ(page_text("body", 2), "recognised again");
  EXPECT_EQ(count("SELECT COUNT(*) FROM files"), 1);
}

TEST_F(StoreExtracted, TextPageKeepsRecognisedPictureWords) {
  auto f = make_file({{1, "Voltage 5 V", false}});
  store(f);
  const Bytes words = protocol::encode_word_box_list({{"Figure", {0, 0, 1, 1}}});
  must(conn_.execute("UPDATE pages_meta SET ocr_boxes_blob = ?1", blob(words)));
  store(f);
  EXPECT_EQ(page_text("body", 1), "Voltage 5 V\nFigure");
  EXPECT_EQ(text("SELECT source FROM pages_meta"), "native");
  EXPECT_EQ(count("SELECT length(ocr_boxes_blob) FROM pages_meta"), 24);
}

TEST_F(StoreExtracted, VectorsFollowUnchangedTextUnderAnUnchangedTitle) {
  auto f = make_file({{1, "first page", false}, {2, "second page", false}});
  store(f);
  for (int page : {1, 2}) {
    must(conn_.execute(
        "INSERT INTO page_embeddings SELECT rowid, 'mdbr-leaf-ir-q8' FROM pages_meta WHERE "
        "page_num = ?1",
        page));
    for (int c = 0; c < 2; ++c) {
      must(conn_.execute(
          "INSERT INTO chunk_vectors(page_rowid, start_byte, end_byte, vec) SELECT rowid, ?2, ?2 "
          "+ 1, x'0102' FROM pages_meta WHERE page_num = ?1",
          page, c));
    }
  }
  // Page 2's context changes (the stand-in analysis names the section after the page number).
  store(make_file({{1, "first page", false}, {3, "second page", false}}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM page_embeddings"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM chunk_vectors v JOIN pages_meta m ON m.rowid = "
                  "v.page_rowid WHERE m.page_num = 1"),
            2);
  EXPECT_EQ(count("SELECT MIN(start_byte) FROM chunk_vectors"), 0);
  EXPECT_EQ(text("SELECT model FROM page_embeddings"), "mdbr-leaf-ir-q8");

  // A new title drops every vector of the file.
  auto retitled = make_file({{1, "first page", false}, {3, "second page", false}});
  retitled.info->title = "Another Title";
  store(retitled);
  EXPECT_EQ(count("SELECT COUNT(*) FROM page_embeddings"), 0);
}

TEST_F(StoreExtracted, FailureMidwayLeavesTheEarlierRowsUntouched) {
  auto f = make_file({{1, "first page", false}, {2, "", true}});
  const auto id = store(f);
  must(conn_.execute("INSERT INTO page_embeddings SELECT rowid, 'm' FROM pages_meta"));
  must(conn_.execute("UPDATE files SET fail_count = 2"));

  // A repeated page number fails at the second page row, after the upsert and the deletions.
  auto broken = make_file({{1, "changed", false}, {1, "again", false}}, 999);
  auto r = store_extracted_file(conn_, broken, services_);
  ASSERT_FALSE(r);
  EXPECT_FALSE(conn_.in_transaction());
  EXPECT_EQ(count("SELECT mtime_secs FROM files"), 100);
  EXPECT_EQ(count("SELECT fail_count FROM files"), 2);
  EXPECT_EQ(count("SELECT id FROM files"), id);
  EXPECT_EQ(page_text("body", 1), "first page");
  EXPECT_EQ(count("SELECT COUNT(*) FROM pages_fts"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_queue"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM page_embeddings"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM acronyms"), 0);
}

TEST_F(StoreExtracted, PictureRegionJobsOnlyForPlainTextPages) {
  auto f = make_file({{1, "text one", false}, {2, "", true}, {3, "text three", false}});
  const protocol::NormRect r{0.1f, 0.1f, 0.5f, 0.5f};
  f.ocr_regions = {{1, {r}}, {2, {r}}, {9, {r}}};
  store(f);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_queue"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ocr_queue WHERE page_num = 2 AND regions IS NULL"), 1);
  EXPECT_EQ(count("SELECT length(regions) FROM ocr_queue WHERE page_num = 1"), 17);

  // Region entries alone still make the file wait for OCR.
  auto regions_only = make_file({{1, "text one", false}, {3, "text three", false}}, 200);
  regions_only.ocr_regions = {{3, {r}}};
  store(regions_only);
  EXPECT_EQ(text("SELECT status FROM files"), "partial_ocr");
  EXPECT_EQ(count("SELECT scanned_pages FROM files"), 1);
}

TEST_F(StoreExtracted, EmptyDocumentAndContentHashThreshold) {
  auto empty = make_file({});
  empty.info.reset();
  store(empty);
  EXPECT_EQ(count("SELECT page_count FROM files"), 0);
  EXPECT_EQ(text("SELECT status FROM files"), "indexed");
  EXPECT_EQ(count("SELECT english FROM files"), -1);
  EXPECT_EQ(text("SELECT content_hash FROM files"), "b:00112233445566778899aabbccddeeff");
  EXPECT_EQ(count("SELECT info_read FROM files"), 0);
  EXPECT_EQ(compute_content_hash({}, ""), "");

  const std::string a39(39, 'a');
  EXPECT_EQ(compute_content_hash({{1, a39 + " !!", false}}, "ff"), "b:ff");
  const std::string h = compute_content_hash({{1, "  " + a39 + "b\n", false}}, "ff");
  EXPECT_EQ(h.size(), 34u);
  // Surrounding white space does not change the hash; the page number does.
  EXPECT_EQ(h, compute_content_hash({{1, a39 + "b", false}}, ""));
  EXPECT_NE(h, compute_content_hash({{2, a39 + "b", false}}, ""));
}

TEST_F(StoreExtracted, WithoutInfoTheEarlierAuthorStaysAndRejectedTitlesFallBack) {
  store(make_file({{1, "Title:Guessed body text", false}}));
  auto again = make_file({{1, "Title:Guessed body text", false}});
  again.info.reset();
  store(again);
  EXPECT_EQ(text("SELECT author FROM files"), "Ann");
  EXPECT_EQ(count("SELECT info_read FROM files"), 1);
  EXPECT_EQ(text("SELECT title FROM files"), "Guessed");

  auto untitled = make_file({{1, "no title here", false}});
  untitled.info->title = " untitled ";
  store(untitled);
  EXPECT_EQ(count("SELECT title IS NULL FROM files"), 1);
}

}  // namespace
}  // namespace vorn::db
