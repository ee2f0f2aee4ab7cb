#include "core/db/doc_info.h"

#include <gtest/gtest.h>

#include "tests/core/db/db_fixture.h"
#include "tests/core/db/text_services_fixture.h"

namespace vorn::db {
namespace {

using testing::add_file;
using testing::add_page;
using testing::must;

class DocumentInfo : public testing::DbTest {
 protected:
  TextServices services_ = testing::make_test_text_services();
};

TEST_F(DocumentInfo, StoresInformationAndKeepsTitlesItRejects) {
  const auto a = add_file(conn_, "/d/a.pdf", "indexed");
  const auto b = add_file(conn_, "/d/b.pdf", "indexed");
  must(conn_.execute("UPDATE files SET title = 'Kept', author = 'Old'"));
  must(store_document_info(conn_,
                           {{a, protocol::PdfInfo{std::nullopt, 42, std::string("   ")}},
                            {b, protocol::PdfInfo{"Bo", std::nullopt, std::string(" New Title ")}},
                            {999, protocol::PdfInfo{}}},
                           services_));
  EXPECT_EQ(count("SELECT author IS NULL FROM files WHERE id = 1"), 1);
  EXPECT_EQ(count("SELECT created_secs FROM files WHERE id = 1"), 42);
  EXPECT_EQ(text("SELECT title FROM files WHERE id = 1"), "Kept");
  EXPECT_EQ(text("SELECT title FROM files WHERE id = 2"), "New Title");
  EXPECT_EQ(count("SELECT SUM(info_read) FROM files"), 2);
  EXPECT_TRUE(must(list_files_missing_info(conn_, 64)).empty());
  must(store_document_info(conn_, {}, services_));
}

TEST_F(DocumentInfo, FailedReadIsNotFinalAndIsRetriedAfterReopening) {
  const auto a = add_file(conn_, "/d/a.pdf", "indexed");
  add_file(conn_, "/d/gone.pdf", "error");
  auto missing = must(list_files_missing_info(conn_, 64));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].second, std::filesystem::path("/d/a.pdf"));

  must(store_document_info(conn_, {{a, std::nullopt}}, services_));
  EXPECT_TRUE(must(list_files_missing_info(conn_, 64)).empty());  // no spinning this run
  conn_ = must(open_index_db(db_path()));
  EXPECT_EQ(must(list_files_missing_info(conn_, 64)).size(), 1u);
  EXPECT_TRUE(must(list_files_missing_info(conn_, 0)).empty());
}

TEST(LanguageMark, CountsAndSampleLimits) {
  struct Case {
    std::uint32_t en, other;
    std::int64_t mark;
  };
  for (const Case c : {Case{6, 3, -1}, Case{5, 5, 1}, Case{4, 6, 0}}) {
    TextServices s;
    s.detect_english_text = [&](std::string_view) { return std::pair{c.en, c.other}; };
    EXPECT_EQ(language_mark({"x"}, s), c.mark);
  }

  TextServices s;
  std::string seen;
  s.detect_english_text = [&](std::string_view sample) {
    seen = std::string(sample);
    return std::pair{0u, 0u};
  };
  // The cut lands inside a two-byte character and moves back to its start.
  std::string first(19999, 'a');
  first += "\u00e9\u00e9";
  language_mark({first, "later"}, s);
  EXPECT_EQ(seen.size(), 20000u);
  EXPECT_EQ(seen.substr(19998), "a ");
  language_mark({std::string(19998, 'a'), "bc", "d"}, s);
  EXPECT_EQ(seen.size(), 20001u);
  EXPECT_EQ(seen.substr(19999), "b ");
  language_mark({}, s);
  EXPECT_EQ(seen, "");
}

TEST_F(DocumentInfo, DetectsEnglishFromStoredBodiesWithoutSeparators) {
  const auto en = add_file(conn_, "/d/en.pdf", "indexed");
  add_page(conn_, en, 1, "native", "one two three four five six");
  add_page(conn_, en, 2, "native", "seven eight nine ten");
  const auto cjk = add_file(conn_, "/d/cjk.pdf", "indexed");
  // Separated as stored: without its separators this is one non-English word per line.
  std::string body;
  for (int i = 0; i < 12; ++i) body += "日\u200Bx\n";
  add_page(conn_, cjk, 1, "native", body);
  const auto empty = add_file(conn_, "/d/empty.pdf", "partial_ocr");
  must(conn_.execute("UPDATE files SET english = 1 WHERE id = ?1", empty));
  must(conn_.execute("UPDATE files SET english = NULL WHERE id IN (?1, ?2)", en, cjk));
  add_file(conn_, "/d/none.pdf", "indexed");

  EXPECT_EQ(must(detect_english_files(conn_, 0, services_)), 0);
  EXPECT_EQ(must(detect_english_files(conn_, 500, services_)), 3);
  EXPECT_EQ(count("SELECT english FROM files WHERE id = 1"), 1);
  EXPECT_EQ(count("SELECT english FROM files WHERE id = 2"), 0);
  EXPECT_EQ(count("SELECT english FROM files WHERE id = 4"), -1);
  EXPECT_EQ(must(detect_english_files(conn_, 500, services_)), 0);
}

}  // namespace
}  // namespace vorn::db
