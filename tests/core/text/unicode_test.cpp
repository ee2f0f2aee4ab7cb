#include "core/unicode/unicode.h"

#include <gtest/gtest.h>

namespace vorn::unicode {

TEST(Unicode, FullCaseMappingAndNormalisation) {
  EXPECT_EQ(to_lower("ÄBC İ"), "äbc i̇");
  EXPECT_EQ(to_upper("straße"), "STRASSE");
  EXPECT_EQ(normalize_nfc("e\xCC\x81"), "é");
  EXPECT_EQ(normalize_nfkc("ﬁ ①"), "fi 1");
}

TEST(Unicode, MalformedBytesDecodeAsReplacementOneByteEach) {
  const std::string s = "a\xC3(\xF0\x9F\x98\x80";
  std::size_t i = 0;
  EXPECT_EQ(decode_utf8(s, i), U'a');
  EXPECT_EQ(decode_utf8(s, i), kReplacementChar);
  EXPECT_EQ(i, 2u);
  EXPECT_EQ(decode_utf8(s, i), U'(');
  EXPECT_EQ(decode_utf8(s, i), U'\U0001F600');
  EXPECT_EQ(i, s.size());
  EXPECT_FALSE(is_valid_utf8(s));
  EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD ok"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
}

TEST(Unicode, TrimUsesUnicodeWhiteSpace) {
  EXPECT_EQ(trim("\u00A0\u3000 text here\t\u2003"), "text here");
  EXPECT_EQ(trim(" \t "), "");
}

}  // namespace vorn::unicode
