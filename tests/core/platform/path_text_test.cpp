#include "core/platform/path_text.h"

#include <gtest/gtest.h>

namespace vorn::platform {

TEST(PathText, EveryByteStringSurvivesTheRoundTrip) {
  const std::string cases[] = {"/data/Report.pdf",
                               "/data/r\xC3\xA9sum\xC3\xA9.pdf",
                               "/data/\xE9t\xE9.pdf",  // Latin-1 bytes, not UTF-8
                               "/data/\xF0\x9F\x93\x84 emoji.pdf",
                               "/data/\xED\xA0\x80.pdf",
                               ""};
  for (const std::string& bytes : cases) {
    EXPECT_EQ(utf16_to_bytes(bytes_to_utf16(bytes)), bytes);
    EXPECT_EQ(path_from_utf16(path_to_utf16(bytes)).native(), bytes);
  }
  EXPECT_EQ(bytes_to_utf16("/d/\xE9"), (std::u16string{u'/', u'd', u'/', char16_t(0xDCE9)}));
  // The Latin-1 and the UTF-8 spelling of one name stay two texts.
  EXPECT_NE(bytes_to_utf16("\xE9"), bytes_to_utf16("\xC3\xA9"));
}

TEST(PathText, EscapedBytesNameEveryPathExactly) {
  const std::string cases[] = {"/data/Report.pdf",    "/data/r\xC3\xA9sum\xC3\xA9.pdf",
                               "/data/\xE9t\xE9.pdf", "/data/100%25 %.pdf",
                               "/d/\xED\xA0\x80",     ""};
  for (const std::string& bytes : cases) {
    auto back = unescape_path_bytes(escape_path_bytes(bytes));
    ASSERT_TRUE(back) << bytes;
    EXPECT_EQ(back->native(), bytes);
  }
  EXPECT_EQ(escape_path_bytes("/d/bad\xFF\xFEname 5%.pdf"), "/d/bad%FF%FEname 5%25.pdf");
  EXPECT_EQ(escape_path_bytes("/d/r\xC3\xA9sum\xC3\xA9.pdf"), "/d/r\xC3\xA9sum\xC3\xA9.pdf");
  EXPECT_EQ(unescape_path_bytes("/d/%e9t%E9")->native(), "/d/\xE9t\xE9");
  for (const char* broken : {"/d/%", "/d/%F", "/d/%G0", "%%41"}) {
    EXPECT_FALSE(unescape_path_bytes(broken)) << broken;
  }
}

}  // namespace vorn::platform
