#include "core/db/paths.h"

#include <gtest/gtest.h>

#include "core/platform/path_key.h"
#include "tests/core/db/db_fixture.h"

namespace vorn::db {
namespace {

using testing::must;

TEST(MakePathKey, KeepsTheLinuxPathExactlySoDistinctFilesNeverShareAKey) {
  const std::vector<std::string> distinct = {
      "/docs/Report.pdf",    "/docs/report.pdf",     "/docs/a\\b.pdf",    "/docs/a/b.pdf",
      "/docs/caf\u00e9.pdf", "/docs/cafe\u0301.pdf", "/docs/bad\xff.pdf", "/docs/bad\xfe.pdf"};
  std::set<std::string> keys;
  for (const auto& p : distinct) {
    platform::PathKey k = platform::make_path_key(p);
    EXPECT_EQ(k.key, p);
    EXPECT_EQ(k.path, std::filesystem::path(p));
    keys.insert(k.key);
  }
  EXPECT_EQ(keys.size(), distinct.size());
}

TEST(CheckPathKeyWithin, ComparesWholeComponents) {
  struct Case {
    const char* key;
    const char* root;
    bool within;
  };
  const Case cases[] = {
      {"/docs", "/docs", true},          {"/docs/a.pdf", "/docs", true},
      {"/docs/a.pdf", "/docs/", true},   {"/docs2/a.pdf", "/docs", false},
      {"/docsx/a.pdf", "/docs/", false}, {"/a.pdf", "/", true},
      {"/doc", "/docs", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::check_path_key_within(c.key, c.root), c.within)
        << c.key << " in " << c.root;
  }
}

TEST(ParseFileStatus, IsExactAndDefaultsToError) {
  EXPECT_EQ(parse_file_status("indexed"), FileStatus::Indexed);
  EXPECT_EQ(parse_file_status("partial_ocr"), FileStatus::PartialOcr);
  EXPECT_EQ(parse_file_status("cloud_only"), FileStatus::CloudOnly);
  EXPECT_EQ(parse_file_status("encrypted"), FileStatus::Encrypted);
  EXPECT_EQ(parse_file_status("Indexed"), FileStatus::Error);
  for (auto s : {FileStatus::Indexed, FileStatus::PartialOcr, FileStatus::CloudOnly,
                 FileStatus::Encrypted, FileStatus::Error}) {
    EXPECT_EQ(parse_file_status(file_status_text(s)), s);
  }
}

TEST(StoredPath, EncodesUtf16LittleEndianAndRestoresNonUtf8Names) {
  EXPECT_EQ(encode_path_raw("/a"), (Bytes{0x2F, 0x00, 0x61, 0x00}));
  EXPECT_TRUE(encode_path_raw("").empty());

  Connection conn = must(Connection::open(":memory:", 0x6 /* READWRITE|CREATE */));
  const std::filesystem::path odd = std::string("/d/na\xffme\xe2\x82.pdf");
  auto stmt = must(conn.prepare("SELECT ?1, ?2"));
  const Bytes raw = encode_path_raw(odd);
  must(stmt.bind_all("display", blob(raw)));
  ASSERT_TRUE(must(stmt.step()));
  EXPECT_EQ(must(read_path_raw(stmt, 0, 1)), odd);
  EXPECT_EQ(path_display_text(odd), "/d/na\uFFFDme\uFFFD\uFFFD.pdf");
  EXPECT_EQ(path_file_name_text(odd), "na\uFFFDme\uFFFD\uFFFD.pdf");

  // An odd number of raw bytes is not a stored path: the display text is used.
  auto odd_stmt = must(conn.prepare("SELECT '/shown.pdf', x'414243'"));
  ASSERT_TRUE(must(odd_stmt.step()));
  EXPECT_EQ(must(read_path_raw(odd_stmt, 0, 1)), std::filesystem::path("/shown.pdf"));
  // A raw column of the wrong type is an error.
  auto wrong = must(conn.prepare("SELECT '/shown.pdf', 12"));
  ASSERT_TRUE(must(wrong.step()));
  auto r = read_path_raw(wrong, 0, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, DbError::Kind::WrongType);
}

}  // namespace
}  // namespace vorn::db
