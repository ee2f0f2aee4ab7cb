#include "core/cards/chrome.h"

#include <gtest/gtest.h>

namespace vorn::cards {
namespace {

TEST(ChromeLine, MasksPageNumbersAndKeepsOtherNumbers) {
  struct Case {
    const char* line;
    const char* key;
    std::vector<std::uint32_t> numbers;
  };
  const Case cases[] = {
      {"Page 3 of 12", "page#of#", {12}},
      {"Page 12", "page#", {}},
      {"p. 12", "p.#", {}},
      {"Page12", "page#", {}},
      {"p12", "p12", {}},
      {"Chapter 3 Results 45", "chapter3results#", {45}},
      {"Datasheet Rev 3", "datasheetrev3", {}},
      {"Datasheet 7", "datasheet#", {7}},
      {"Annual Report 2019", "annualreport2019", {}},
      {"Annual Report 2200", "annualreport#", {2200}},
      {"Price 1,250.00", "price1,250.00", {}},
      {"Gain 20 dB", "gain20db", {}},
      {"1. Introduction", "1.introduction", {}},
      {"Company Name | 3/12", "companyname#/12", {}},
      {"Issue 3/2019", "issue3/2019", {}},
  };
  for (const Case& c : cases) {
    const NormalizedChromeLine n = normalize_chrome_line(c.line);
    EXPECT_EQ(n.key, c.key) << c.line;
    EXPECT_EQ(n.numbers, c.numbers) << c.line;
  }
}

TEST(ChromeKeys, RisingOrConstantNumbersQualify) {
  using E = std::vector<std::vector<std::uint32_t>>;
  EXPECT_TRUE(qualifies_as_chrome_key(E{{45}, {46}, {47}, {48}}, 3));
  EXPECT_FALSE(qualifies_as_chrome_key(E{{45}, {47}, {46}}, 3));
  EXPECT_TRUE(qualifies_as_chrome_key(E{{1}, {2}, {3}, {5}, {4}, {6}}, 3));
  EXPECT_FALSE(qualifies_as_chrome_key(E{{1}, {2}, {3}, {5}, {4}, {3}}, 3));
  EXPECT_TRUE(qualifies_as_chrome_key(E{{12}, {12}, {12}}, 3));
  EXPECT_FALSE(qualifies_as_chrome_key(E{{}, {}}, 3));
}

TEST(ChromeKeys, HeaderOfAFourPageDocumentIsSplitOff) {
  const char* names[] = {"alpha", "beta", "gamma", "delta"};
  std::vector<std::string> pages;
  for (int i = 1; i <= 4; ++i) {
    pages.push_back("Journal of Physics " + std::to_string(44 + i) + "\nBody text of " +
                    names[i - 1] + "\nmore " + names[i - 1] + "\n");
  }
  const auto keys = collect_chrome_keys(pages);
  ASSERT_EQ(keys, std::vector<std::string>{"journalofphysics#"});
  const auto [body, chrome] = split_page_chrome(pages[1], keys);
  EXPECT_EQ(body, "Body text of beta\nmore beta");
  EXPECT_EQ(chrome, "Journal of Physics 46");
  EXPECT_TRUE(collect_chrome_keys({pages[0], pages[1], pages[2]}).empty());
  EXPECT_EQ(split_page_chrome("  x  ", {}).first, "  x  ");
}

}  // namespace
}  // namespace vorn::cards
