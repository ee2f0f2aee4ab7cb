#include "core/query/copies.h"

#include <gtest/gtest.h>

#include "core/platform/path_key.h"
#include "core/protocol/codec.h"
#include "core/query/file_details.h"
#include "index_fixture.h"

namespace vorn::query {
namespace {

using testing::FileSpec;
using testing::IndexTest;
using testing::must;
using testing::PageSpec;

TEST(CopyNameKey, RemovesOneNumberedSuffixAndCopyMarkers) {
  struct Case {
    std::string name, key;
  };
  const Case cases[] = {
      {"Report - Copy (2).pdf", "report"},
      {"Report (2) - Copy.pdf", "report (2)"},
      {"Report(12).pdf", "report"},
      {"report.pdf", "report"},
      {"Report (final).pdf", "report (final)"},
      {"Report ().pdf", "report ()"},
      {"notes_copy.txt", "notes"},
      {"..", ".."},
      {".hidden", ".hidden"},
      {"Manual copy.pdf", "manual"},
  };
  for (const auto& c : cases) EXPECT_EQ(copy_name_key(c.name), c.key) << c.name;
}

TEST(CopySortKey, PrefersCopiesOutsideDownloadsThenShorterNames) {
  EXPECT_LT(copy_sort_key("/docs/report (1).pdf", 14),
            copy_sort_key("/home/me/Downloads/r.pdf", 5));
  EXPECT_LT(copy_sort_key("/docs/report.pdf", 10), copy_sort_key("/docs/report (1).pdf", 14));
  EXPECT_LT(copy_sort_key("/a/x.pdf", 5), copy_sort_key("/b/x.pdf", 5));
  EXPECT_EQ(make_sql_placeholders(3), "?,?,?");
}

class CopiesIndex : public IndexTest {
 protected:
  // Long enough page texts give the files a content hash; short ones leave it empty.
  const std::string long_text_ = "The same document body with plenty of letters for the digest.";

  SearchHit hit(std::int64_t file, std::uint32_t page) {
    SearchHit h;
    h.file_id = file;
    h.page_num = page;
    auto stmt = must(conn_.prepare("SELECT display_path, file_name FROM files WHERE id = ?1"));
    must(stmt.bind_all(file));
    EXPECT_TRUE(must(stmt.step()));
    h.path = platform::make_path_key(must(stmt.get_text(0)));
    h.file_name = must(stmt.get_text(1));
    return h;
  }
};

TEST_F(CopiesIndex, SameContentHashFoldsToTheCopyOutsideDownloadsAtTheBetterRank) {
  const auto dl = add_simple("/home/me/Downloads/spec.pdf", {"x", "y", long_text_});
  const auto docs = add_simple("/docs/spec.pdf", {"x", "y", long_text_});
  const auto other = add_simple("/docs/other.pdf", {"other text"});
  std::vector<SearchHit> hits{hit(dl, 3), hit(other, 1), hit(docs, 3)};
  must(merge_duplicate_hits(conn_, hits));
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].file_id, docs);
  EXPECT_EQ(hits[0].page_num, 3u);
  EXPECT_EQ(hits[0].path.key, "/docs/spec.pdf");
  EXPECT_EQ(hits[0].file_name, "spec.pdf");
  EXPECT_EQ(hits[1].file_id, other);
}

TEST_F(CopiesIndex, NumberedCopyFoldsToTheShorterName) {
  const auto copy = add_simple("/docs/Manual (1).pdf", {long_text_});
  const auto orig = add_simple("/docs/Manual.pdf", {long_text_});
  std::vector<SearchHit> hits{hit(copy, 1), hit(orig, 1)};
  must(merge_duplicate_hits(conn_, hits));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].file_id, orig);
}

TEST_F(CopiesIndex, FilesWithoutHashFoldOnlyWithEqualFirstPages) {
  const auto a = add_file({"/x/report.pdf", {PageSpec{"short a"}}, 1, 700});
  const auto b = add_file({"/y/report (1).pdf", {PageSpec{"short a"}}, 1, 700});
  const auto c = add_file({"/z/report.pdf", {PageSpec{"short c"}}, 1, 700});
  const auto zero = add_file({"/z/empty.pdf", {PageSpec{"short a"}}, 1, 0});
  const auto hashed = add_simple("/w/report.pdf", {long_text_});
  std::vector<SearchHit> hits{hit(b, 1), hit(c, 1), hit(a, 1), hit(zero, 1), hit(hashed, 1)};
  must(merge_duplicate_hits(conn_, hits));
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].file_id, a);  // b folded into a at b's rank, a's own hit dropped
  EXPECT_EQ(hits[1].file_id, c);
  EXPECT_EQ(hits[2].file_id, zero);
  EXPECT_EQ(hits[3].file_id, hashed);
}

TEST_F(CopiesIndex, OneFileOrNoFoldLeavesTheListAlone) {
  const auto f = add_simple("/a/one.pdf", {"one", "two"});
  std::vector<SearchHit> hits{hit(f, 1), hit(f, 1), hit(f, 2)};
  must(merge_duplicate_hits(conn_, hits));
  EXPECT_EQ(hits.size(), 3u);
  const auto g = add_simple("/a/two.pdf", {"three"});
  hits.push_back(hit(g, 1));
  must(merge_duplicate_hits(conn_, hits));
  EXPECT_EQ(hits.size(), 4u);  // duplicates stay unless something folded
}

TEST_F(CopiesIndex, ManyDistinctFilesAreReadInBatches) {
  std::vector<SearchHit> hits;
  for (int i = 0; i < 1200; ++i) {
    auto id = add_simple("/many/f" + std::to_string(i) + ".pdf", {"page " + std::to_string(i)});
    hits.push_back(hit(id, 1));
  }
  const auto copy = add_simple("/many/Downloads/f0.pdf", {"page 0"});
  hits.push_back(hit(copy, 1));
  must(merge_duplicate_hits(conn_, hits));
  EXPECT_EQ(hits.size(), 1200u);
}

TEST_F(CopiesIndex, CopyListsAreSortedByTheCopyOrder) {
  add_simple("/home/me/Downloads/spec.pdf", {long_text_});
  add_simple("/docs/b/spec.pdf", {long_text_});
  add_simple("/docs/a/spec.pdf", {long_text_});
  EXPECT_EQ(must(find_duplicates_of_file(conn_, "/docs/b/spec.pdf")),
            (std::vector<std::string>{"/docs/a/spec.pdf", "/docs/b/spec.pdf",
                                      "/home/me/Downloads/spec.pdf"}));
  EXPECT_EQ(must(find_duplicates_of_file(conn_, "/not/indexed.pdf")),
            std::vector<std::string>{"/not/indexed.pdf"});
}

TEST_F(CopiesIndex, CopyListsWithoutHashCompareFirstPages) {
  add_file({"/x/report.pdf", {PageSpec{"short a"}}, 1, 700});
  add_file({"/y/report (1).pdf", {PageSpec{"short a"}}, 1, 700});
  add_file({"/z/report (2).pdf", {PageSpec{"short b"}}, 1, 700});
  EXPECT_EQ(must(find_duplicates_of_file(conn_, "/y/report (1).pdf")),
            (std::vector<std::string>{"/x/report.pdf", "/y/report (1).pdf"}));
  EXPECT_EQ(must(find_duplicates_of_file(conn_, "/z/report (2).pdf")),
            std::vector<std::string>{"/z/report (2).pdf"});
}

TEST_F(CopiesIndex, CopyCountsCoverTheWholeIndex) {
  const auto a = add_simple("/a/spec.pdf", {long_text_});
  add_simple("/b/spec.pdf", {long_text_});
  add_simple("/c/spec.pdf", {long_text_});
  const auto single = add_simple("/d/single.pdf", {long_text_ + " different"});
  const auto loose1 = add_file({"/x/report.pdf", {PageSpec{"short a"}}, 1, 700});
  add_file({"/y/report (1).pdf", {PageSpec{"short a"}}, 1, 700});
  auto counts = must(find_duplicates_for_hits(conn_, {a, a, single, loose1}));
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[a], 3u);
  EXPECT_EQ(counts[loose1], 2u);
}

TEST_F(CopiesIndex, FileDetailsCitationAndNewestFirst) {
  // 2021-06-01 UTC.
  const auto f = add_file({"/x/Data Sheet.pdf",
                           {PageSpec{"one"}, PageSpec{"two"}, PageSpec{"three"},
                            PageSpec{"four", "Specs \u203A Limits"}},
                           1'622'505'600,
                           10,
                           protocol::PdfInfo{"  Jane Doe ", {}, {}}});
  EXPECT_EQ(make_page_citation(conn_, f, "/x/Data Sheet.pdf", 4, ""),
            "Data Sheet (Jane Doe, 2021), p. 4, \u00A7Limits");
  EXPECT_EQ(make_page_citation(conn_, f, "/x/Data Sheet.pdf", 1, " Intro "),
            "Data Sheet (Jane Doe, 2021), p. 1, \u00A7Intro");
  EXPECT_EQ(make_page_citation(conn_, 999, "/x/Other.pdf", 2, ""), "Other, p. 2");
  // No usable time gives no year: 0, and years outside 1970..2100.
  for (std::int64_t t : {std::int64_t{0}, std::int64_t{4'200'000'000}}) {
    const auto g = add_file({"/x/T" + std::to_string(t) + ".pdf",
                             {PageSpec{"p"}},
                             t,
                             10,
                             protocol::PdfInfo{{}, {}, std::string("Stored Title")}});
    EXPECT_EQ(make_page_citation(conn_, g, "/x/whatever.pdf", 1, ""), "Stored Title, p. 1");
  }
  EXPECT_EQ(format_quote_with_citation("first line\r\n\n  second  \n", "C"),
            "\u201Cfirst line second\u201D \u2014 C");
  // Lines broken inside Japanese words, or after its full stop, join without a space; a line
  // of Latin letters after them still takes one.
  EXPECT_EQ(format_quote_with_citation("日本語の文書の多\nくが読める。\n次の行\nTeX Live", "C"),
            "\u201C日本語の文書の多くが読める。次の行 TeX Live\u201D \u2014 C");
  // Thai, Lao, Khmer and Myanmar write no space between words either, and a line may break
  // inside one ("สิ่ง / แวดล้อม"): they join as they are, and Latin after them takes a space.
  const std::pair<const char*, const char*> unspaced[] = {
      {"การรักษาสิ่ง\nแวดล้อม\nLaTeX", "การรักษาสิ่งแวดล้อม LaTeX"},
      {"ນະຄອນຫຼວງ\nວຽງຈັນ", "ນະຄອນຫຼວງວຽງຈັນ"},
      {"សិស្ស\nជាច្រើន", "សិស្សជាច្រើន"},
      {"မြန်မာ\nစာ", "မြန်မာစာ"},
  };
  for (const auto& [lines, joined] : unspaced) {
    EXPECT_EQ(format_quote_with_citation(lines, "C"),
              std::string("\u201C") + joined + "\u201D \u2014 C");
  }

  auto found = must(find_file_by_path_key(conn_, platform::make_path_key("/x/Data Sheet.pdf").key));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, f);
  EXPECT_FALSE(must(find_file_by_path_key(conn_, "/nope.pdf")));
}

TEST_F(CopiesIndex, NewestFileFirstKeepsFirstSeenOrderOnTies) {
  const auto old = add_simple("/t/old.pdf", {"a"}, 100);
  const auto second = add_simple("/t/second.pdf", {"b"}, 300);
  const auto third = add_simple("/t/third.pdf", {"c"}, 300);
  std::vector<SearchHit> hits{hit(old, 1), hit(second, 1), hit(third, 1), hit(second, 2)};
  must(sort_hits_by_file_mtime(conn_, hits));
  EXPECT_EQ(testing::pages_of(hits), (std::vector<std::pair<std::int64_t, std::uint32_t>>{
                                         {second, 1}, {second, 2}, {third, 1}, {old, 1}}));
}

TEST_F(CopiesIndex, OcrBoxesDecodeOrGiveNone) {
  const auto f = add_simple("/o/scan.pdf", {"a", "b"});
  const std::vector<protocol::OcrWordBox> boxes{{"word", {0.1f, 0.2f, 0.3f, 0.4f}}};
  must(
      conn_.execute("UPDATE pages_meta SET source = 'ocr', ocr_boxes_blob = ?1 WHERE file_id = ?2 "
                    "AND page_num = 1",
                    db::blob(protocol::encode_word_box_list(boxes)), f));
  const db::Bytes corrupt{0x05, 0x01};
  must(
      conn_.execute("UPDATE pages_meta SET ocr_boxes_blob = ?1 WHERE file_id = ?2 AND page_num = 2",
                    db::blob(corrupt), f));
  auto one = must(load_page_ocr_boxes(conn_, f, 1));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->boxes, boxes);
  EXPECT_FALSE(one->text_layer);
  EXPECT_FALSE(must(load_page_ocr_boxes(conn_, f, 2)));
  EXPECT_FALSE(must(load_page_ocr_boxes(conn_, f, 9)));
}

// The text a page of the PDF's own text layer is stored with, its running header after the rest;
// none for a page read by OCR or one the index does not hold.
TEST_F(CopiesIndex, APageTextIsReadAsStored) {
  const auto f = add_file(
      {"/t/manual.pdf", {{"Each module is self-contained.", "", "Manual header"}, {"scanned"}}});
  must(
      conn_.execute("UPDATE pages_meta SET source = 'ocr' WHERE file_id = ?1 AND page_num = 2", f));
  EXPECT_EQ(must(load_page_text(conn_, f, 1)), "Each module is self-contained.\nManual header");
  EXPECT_FALSE(must(load_page_text(conn_, f, 2)));
  EXPECT_FALSE(must(load_page_text(conn_, f, 3)));
}

TEST(FileScoreOrder, WeakerLastThenScoreThenFirstSeen) {
  SearchHit a, b;
  a.file_id = 1;
  b.file_id = 2;
  std::unordered_map<std::int64_t, float> scores{{1, 0.5f}, {2, 0.9f}};
  std::unordered_map<std::int64_t, std::size_t> seen{{1, 0}, {2, 1}};
  EXPECT_TRUE(compare_hits_by_file_score(scores, seen, b, a));
  b.weaker = true;
  EXPECT_TRUE(compare_hits_by_file_score(scores, seen, a, b));
  b.weaker = false;
  scores[2] = 0.5f;
  EXPECT_TRUE(compare_hits_by_file_score(scores, seen, a, b));
  EXPECT_FALSE(compare_hits_by_file_score(scores, seen, b, a));
}

}  // namespace
}  // namespace vorn::query
