#include "core/viewer/outline.h"

#include <gtest/gtest.h>

namespace vorn::viewer {
namespace {

using protocol::OcrWordBox;
using protocol::OutlineEntry;

TEST(OutlineRules, CoveringEntryIsTheLastOfTheGreatestPageAndTheLabelNamesOneAncestor) {
  const std::vector<OutlineEntry> entries = {
      {"Hardware", 1, 0}, {"Motors", 5, 1}, {"Introduction", 5, 1}, {"INTRO notes", 9, 0}};
  EXPECT_EQ(find_outline_entry_for_page(entries, 6), 2u);  // the later of the two of page 5
  EXPECT_EQ(find_outline_entry_for_page(entries, 4), 0u);
  EXPECT_EQ(find_outline_entry_for_page(entries, 0), std::nullopt);
  EXPECT_EQ(find_outline_entry_for_page({{"Appendix", 9, 0}}, 3), std::nullopt);
  EXPECT_EQ(find_outline_entry_for_page({}, 3), std::nullopt);
  EXPECT_EQ(build_outline_entry_label(entries, 1), "Hardware \u203A Motors");
  EXPECT_EQ(build_outline_entry_label(entries, 0), "Hardware");
  EXPECT_EQ(build_outline_entry_label(entries, 3), "INTRO notes");
  EXPECT_EQ(build_outline_entry_label(entries, 4), "");
}

// Page 3 mentions "2 Power supply" in small type before the heading itself; the heading of
// "3.1 Motors" is printed without its number.
TEST(OutlineRules, SectionOfAWordFollowsTheHeadingsOnItsPage) {
  const std::vector<OutlineEntry> entries = {
      {"Introduction", 1, 0}, {"2 Power supply", 3, 0}, {"3.1 Motors", 3, 1}, {"Appendix", 5, 0}};
  const auto word = [](const char* text, float y, float height) {
    return OcrWordBox{text, {0.1f, y, 0.2f, y + height}};
  };
  const std::vector<OcrWordBox> page3 = {word("see", 0.10f, 0.02f),    word("2", 0.10f, 0.02f),
                                         word("power", 0.10f, 0.02f),  word("supply", 0.10f, 0.02f),
                                         word("2", 0.20f, 0.04f),      word("Power", 0.20f, 0.04f),
                                         word("supply", 0.20f, 0.04f), word("text", 0.30f, 0.02f),
                                         word("Motors", 0.40f, 0.04f), word("run", 0.50f, 0.02f)};
  struct Case {
    std::uint32_t page;
    std::size_t first_word;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {3, 2, 0u},  // in the small mention, before the tall heading: the section before the page
      {3, 4, 1u},  // at the heading
      {3, 7, 1u}, {3, 8, 2u},  // the heading found without its number
      {3, 9, 2u}, {4, 0, 2u},  // no entry starts on the page: the one covering it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(section_entry_at(entries, c.page, page3, c.first_word), c.want)
        << c.page << " " << c.first_word;
  }
  // A heading not among the words counts as the top of the page.
  EXPECT_EQ(section_entry_at(entries, 5, {}, 0), 3u);
  // On the first page, a word before every heading of it lies in no section.
  const std::vector<OutlineEntry> first = {{"Introduction", 1, 0}, {"Preface", 1, 0}};
  const std::vector<OcrWordBox> page1 = {word("Foreword", 0.1f, 0.02f),
                                         word("Introduction", 0.2f, 0.04f),
                                         word("Preface", 0.3f, 0.04f)};
  EXPECT_EQ(section_entry_at(first, 1, page1, 0), std::nullopt);
  EXPECT_EQ(section_entry_at(first, 1, page1, 1), 0u);
  EXPECT_EQ(section_entry_at(first, 1, page1, 2), 1u);
}

// A quote of the whole page (Ctrl+A) names the section the page is given to, although its
// running header and the last lines of the section before stand above that section's heading.
TEST(OutlineRules, SectionOfASelectionIsWhereMostOfItsWordsAre) {
  const std::vector<OutlineEntry> entries = {
      {"11 Math Equations", 5, 0}, {"11.2 Display Equations", 5, 1}, {"12 Figures", 6, 0}};
  std::vector<OcrWordBox> page6;
  const auto add = [&](const char* text, float y, float height) {
    page6.push_back(OcrWordBox{text, {0.1f, y, 0.2f, y + height}});
  };
  for (const char* w : {"Trovato", "et", "al"}) add(w, 0.02f, 0.01f);      // running header
  for (const char* w : {"as", "equation", "shows"}) add(w, 0.08f, 0.02f);  // the end of 11.2
  add("12", 0.15f, 0.04f);
  add("Figures", 0.15f, 0.04f);
  for (int i = 0; i < 12; ++i) add("figure", 0.2f + 0.05f * static_cast<float>(i), 0.02f);
  std::vector<std::size_t> all(page6.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const std::vector<std::size_t> top{0, 1, 2, 3, 4, 5};
  const std::vector<std::size_t> across{4, 5, 6, 7};  // as many words each side: the first
  EXPECT_EQ(section_entry_of_words(entries, 6, page6, all), 2u);
  EXPECT_EQ(section_entry_of_words(entries, 6, page6, top), 1u);
  EXPECT_EQ(section_entry_of_words(entries, 6, page6, across), 1u);
  EXPECT_EQ(section_entry_of_words(entries, 7, page6, all), 2u);  // nothing starts on page 7
}

}  // namespace
}  // namespace vorn::viewer
