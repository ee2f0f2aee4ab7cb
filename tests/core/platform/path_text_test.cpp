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

}  // namespace vorn::platform
