// Every program links the tokenizer's regular-expression library, which exports functions under
// the C library's POSIX regex names. The C library's must still be the ones our programs (and
// the test framework's matchers and death tests) reach.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <regex.h>

namespace {

TEST(PosixRegex, CallsReachTheCLibrary) {
  regex_t re;
  ASSERT_EQ(regcomp(&re, "^a+b$", REG_EXTENDED | REG_NOSUB), 0);
  EXPECT_EQ(regexec(&re, "aaab", 0, nullptr, 0), 0);
  EXPECT_EQ(regexec(&re, "aaac", 0, nullptr, 0), REG_NOMATCH);
  regfree(&re);
  EXPECT_THAT("id-42", ::testing::MatchesRegex("id-[0-9]+"));
  EXPECT_THAT("id-x", ::testing::Not(::testing::MatchesRegex("id-[0-9]+")));
}

}  // namespace
