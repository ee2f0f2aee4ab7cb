#include "core/text/chrome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn::text {
namespace {

using Numbers = std::vector<std::uint32_t>;

TEST(Chrome, NormalizesLinesMaskingRunningNumbers) {
  struct Case {
    const char* line;
    const char* key;
    Numbers recorded;
  };
  const Case cases[] = {
      {"Page 3 of 12", "page#of#", {12}},
      {"Journal of Physics 45", "journalofphysics#", {45}},
      {"Page 12", "page#", {}},
      {"p. 12", "p.#", {}},
      {"Page12", "page#", {}},
      {"p12", "p12", {}},
      {"Chapter 3 Results 45", "chapter3results#", {45}},
      {"Datasheet Rev 3", "datasheetrev3", {}},
      {"Datasheet 7", "datasheet#", {7}},
      {"\u00A9 2019 The Authors", "\u00A92019theauthors", {}},
      {"Annual Report 2019", "annualreport2019", {}},
      {"Annual Report 2200", "annualreport#", {2200}},
      {"Price 1,250.00", "price1,250.00", {}},
      {"Gain 20 dB", "gain20db", {}},
      {"1. Introduction", "1.introduction", {}},
      {"Company Name | 3/12", "companyname#/12", {}},
      {"Issue 3/2019", "issue3/2019", {}},
      {"  ## Seite 4 von 9 ", "seite#von#", {9}},
      {"Report 99999999999", "report99999999999", {}},
      {"Size = 5", "size=5", {}},
      {"Report 0", "report0", {}},
      {"\u00C4RZTE Blatt 3", "\u00E4rzteblatt#", {3}},
  };
  for (const Case& c : cases) {
    const NormalizedChromeLine n = normalize_chrome_line(c.line);
    EXPECT_EQ(n.key, c.key) << c.line;
    EXPECT_EQ(n.recorded, c.recorded) << c.line;
  }
}

TEST(Chrome, PageTotalsAndUnits) {
  EXPECT_TRUE(check_page_total("12", 3, true).is_total);
  EXPECT_EQ(check_page_total("12 ", 3, false).total, 12u);
  EXPECT_FALSE(check_page_total("2", 3, false).is_total);    // total below the page
  EXPECT_FALSE(check_page_total("1", 0, false).is_total);    // page 0
  EXPECT_FALSE(check_page_total("2019", 3, true).is_total);  // month and year
  EXPECT_TRUE(check_page_total("2019", 13, true).is_total);  // no month
  EXPECT_TRUE(check_page_total("2019", 3, false).is_total);  // "3 of 2019"
  EXPECT_FALSE(check_page_total("12 mm", 3, false).is_total);
  EXPECT_FALSE(check_page_total("12%", 3, false).is_total);
  EXPECT_FALSE(check_page_total("12.5", 3, false).is_total);
  EXPECT_FALSE(check_page_total("12/4", 3, true).is_total);
  EXPECT_FALSE(check_page_total("x", 3, true).is_total);

  EXPECT_TRUE(starts_with_unit("  mm wide"));
  EXPECT_TRUE(starts_with_unit("\u00B5s"));
  EXPECT_TRUE(starts_with_unit("% more"));
  EXPECT_TRUE(starts_with_unit("V"));
  EXPECT_FALSE(starts_with_unit("of 12"));
  EXPECT_FALSE(starts_with_unit(""));
}

TEST(Chrome, KeyQualification) {
  const std::vector<Numbers> constant = {{12}, {12}, {12}};
  const std::vector<Numbers> rising = {{45}, {46}, {47}, {48}};
  const std::vector<Numbers> three_unordered = {{45}, {47}, {46}};
  const std::vector<Numbers> six_mostly_rising = {{1}, {2}, {3}, {5}, {4}, {6}};
  const std::vector<Numbers> six_falling_end = {{1}, {2}, {3}, {5}, {4}, {3}};
  const std::vector<Numbers> no_number_first = {{}, {2, 3}, {4}};
  const std::vector<Numbers> two_numbers_first = {{1}, {2, 3}, {}};
  EXPECT_TRUE(qualifies_as_chrome_key(constant, 3));
  EXPECT_FALSE(qualifies_as_chrome_key(constant, 4));
  EXPECT_TRUE(qualifies_as_chrome_key(rising, 3));
  EXPECT_FALSE(qualifies_as_chrome_key(three_unordered, 3));
  EXPECT_TRUE(qualifies_as_chrome_key(six_mostly_rising, 3));
  EXPECT_FALSE(qualifies_as_chrome_key(six_falling_end, 3));
  EXPECT_TRUE(qualifies_as_chrome_key(no_number_first, 3));
  EXPECT_FALSE(qualifies_as_chrome_key(two_numbers_first, 3));
}

const char* const kTopics[] = {"alpha", "beta",  "gamma", "delta", "epsilon", "zeta",
                               "eta",   "theta", "iota",  "kappa", "lambda"};

// A synthetic document: a journal header with the page number, a footer with the page count,
// page-specific text next to them, and the header text once more inside each page.
std::vector<std::string> journal_pages(int count) {
  std::vector<std::string> pages;
  for (int p = 1; p <= count; ++p) {
    const std::string topic = kTopics[p % 11];
    pages.push_back("Journal of Testing " + std::to_string(40 + p) + "\n\nOn " + topic +
                    " waves\nJournal of Testing 7\nMore about " + topic + "\nPage " +
                    std::to_string(p) + " of " + std::to_string(count) + "\n");
  }
  return pages;
}

std::vector<std::string_view> views(const std::vector<std::string>& pages) {
  return {pages.begin(), pages.end()};
}

TEST(Chrome, TenPageDocumentLosesHeaderAndFooter) {
  const auto pages = journal_pages(10);
  const auto keys = collect_chrome_keys(views(pages));
  EXPECT_EQ(keys, (std::vector<std::string>{"journaloftesting#", "page#of#"}));

  const PageChromeSplit split = split_page_chrome(pages[4], keys);
  EXPECT_EQ(split.chrome, "Journal of Testing 45\nPage 5 of 10");
  // The same header text inside the page is not an edge line and stays.
  EXPECT_EQ(split.body, "On zeta waves\nJournal of Testing 7\nMore about zeta");
}

TEST(Chrome, PageCountThresholds) {
  // Three pages never have chrome.
  EXPECT_TRUE(collect_chrome_keys(views(journal_pages(3))).empty());
  // Four pages need the line on three of them.
  auto four = journal_pages(4);
  EXPECT_EQ(collect_chrome_keys(views(four)).size(), 2u);
  four[1] = "Other header line\nbody\nOther footer";
  four[2] = "Other header line\nbody\nOther footer";
  EXPECT_TRUE(collect_chrome_keys(views(four)).empty());
}

// A book whose header changes with each chapter: the chapter's title beside the page number on
// its even pages, the section's on its odd ones, each on too few pages of the whole book to
// count on its own. Read with the number beside it, each is a running header; the chapter's
// first page, where the title stands under "제N장", keeps it.
TEST(Chrome, ChapterHeadersBesideThePageNumberAreChrome) {
  const std::string chapters[] = {"알아두어야 할 기본 사항", "텍스트의 조판", "수식의 조판"};
  const std::string sections[] = {"문서 레이아웃", "줄과 페이지", "수학 모드"};
  std::vector<std::string> pages;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < 10; ++k) {
      const std::string n = std::to_string(pages.size() + 1);
      const std::string body = "본문 " + std::string(kTopics[k]) + " " + n;
      if (k == 0) {
        pages.push_back("제" + std::to_string(c + 1) + "장\n" + chapters[c] + "\n" + body);
      } else if (pages.size() % 2 == 1) {
        pages.push_back(n + "\n" + chapters[c] + "\n" + body);
      } else {
        pages.push_back(sections[c] + "\n" + n + "\n" + body);
      }
    }
  }
  const auto keys = collect_chrome_keys(views(pages));
  EXPECT_EQ(keys, (std::vector<std::string>{"#수식의조판", "#알아두어야할기본사항", "#텍스트의조판",
                                            "문서레이아웃#", "수학모드#", "줄과페이지#"}));
  const PageChromeSplit even = split_page_chrome(pages[3], keys);
  EXPECT_EQ(even.chrome, "4\n알아두어야 할 기본 사항");
  EXPECT_EQ(even.body, "본문 " + std::string(kTopics[3]) + " 4");
  const PageChromeSplit odd = split_page_chrome(pages[4], keys);
  EXPECT_EQ(odd.chrome, "문서 레이아웃\n5");
  const PageChromeSplit first = split_page_chrome(pages[0], keys);
  EXPECT_EQ(first.chrome, "");
  EXPECT_EQ(first.body, pages[0]);

  // A chapter header beside its number on three pages in a row is not enough.
  for (std::size_t p = 25; p < 30; p += 2) pages[p] = "다른 내용\n" + std::to_string(p + 1);
  const auto fewer = collect_chrome_keys(views(pages));
  EXPECT_EQ(std::count(fewer.begin(), fewer.end(), "#수식의조판"), 0);
}

TEST(Chrome, ShortLinesAndEmptyKeysLeaveTheBody) {
  // A bare page number is never chrome, whatever its letter count.
  std::vector<std::string> pages;
  for (int p = 1; p <= 5; ++p) pages.push_back(std::string("12\n") + kTopics[p] + " waves\n7");
  EXPECT_TRUE(collect_chrome_keys(views(pages)).empty());

  const std::string text = "  Header  \r\nbody\n";
  EXPECT_EQ(split_page_chrome(text, {}).body, text);
  const std::vector<std::string> keys = {"zzz"};
  const PageChromeSplit split = split_page_chrome(text, keys);
  EXPECT_EQ(split.body, "Header  \nbody");
  EXPECT_EQ(split.chrome, "");
}

}  // namespace
}  // namespace vorn::text
