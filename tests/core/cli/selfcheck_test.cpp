#include "core/cli/selfcheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::cli {
namespace {

TEST(Selfcheck, ConsoleSnippetShowsOnlyTheHighlightMarkersAsGuillemets) {
  EXPECT_EQ(console_snippet("a \xEE\x80\x80word\xEE\x80\x81 \xEE\x80\x82 \xC3\xA9"),
            "a \u00ABword\u00BB \xEE\x80\x82 \xC3\xA9");
  EXPECT_EQ(console_snippet(""), "");
}

TEST(Selfcheck, SemanticFlagIsAnyWholeArgumentIncludingTheProgramPath) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(has_semantic_flag(Args{"vornpdf", "--selfcheck", "--semantic"}));
  EXPECT_TRUE(has_semantic_flag(Args{"--semantic", "--selfcheck"}));
  EXPECT_FALSE(has_semantic_flag(Args{"vornpdf", "--selfcheck", "--Semantic", "--semantic=1"}));
}

}  // namespace
}  // namespace vorn::cli
