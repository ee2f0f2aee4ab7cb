#include "core/text/acronyms.h"

#include <gtest/gtest.h>

namespace vorn::text {
namespace {

using Pairs = std::vector<AcronymPair>;

Pairs scan(const std::string& text) {
  return extract_acronym_definitions(std::vector<std::string_view>{text});
}

TEST(Acronyms, Candidates) {
  for (const char* s : {"DNA", "HIV1", "SiO2", "ABCDEFGH"})
    EXPECT_TRUE(is_acronym_candidate(s)) << s;
  for (const char* s : {"mRNA", "A", "Fig", "ABCDEFGHI", "A-B", "\u00C4B"}) {
    EXPECT_FALSE(is_acronym_candidate(s)) << s;
  }
}

TEST(Acronyms, DefinitionsInBothOrders) {
  struct Case {
    const char* text;
    Pairs pairs;
  };
  const Case cases[] = {
      {"the World Health Organization (WHO) reported", {{"WHO", "world health organization"}}},
      {"Food and Drug Administration (FDA)", {{"FDA", "food and drug administration"}}},
      {"Department of Energy (DOE)", {{"DOE", "department of energy"}}},
      {"carbon dioxide (CO2)", {{"CO2", "carbon dioxide"}}},
      {"Intravenous (IV)", {}},
      {"HIV (human immunodeficiency virus)", {{"HIV", "human immunodeficiency virus"}}},
      {"data (see Table 2)", {}},
      {"the (THE)", {}},
      {"Long Form (LF). (LF)", {{"LF", "long form"}}},
      {"a <b>Magnetic</b> *Resonance* Imaging (MRI) scan", {{"MRI", "magnetic resonance imaging"}}},
      {"the \"Quality-Assurance\" (QA) team", {{"QA", "quality-assurance"}}},
      {"interim value (IV); later intravenous volume (IV) and interim value (IV)",
       {{"IV", "interim value"}, {"IV", "intravenous volume"}}},
      {"Ünited Nations (UN)", {}},
      {"unbalanced (WHO and (", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.pairs) << c.text;
}

TEST(Acronyms, LongFormMatching) {
  using W = std::vector<std::string>;
  EXPECT_TRUE(long_form_matches("PCB", W{"printed", "circuit", "board"}));
  EXPECT_TRUE(long_form_matches("DC-DC", W{"direct-current", "to", "direct-current"}));
  EXPECT_TRUE(long_form_matches("RT", W{"real-time"}));   // hyphen parts
  EXPECT_FALSE(long_form_matches("XY", W{"xray"}));       // one part only
  EXPECT_FALSE(long_form_matches("AB", W{"ax1", "yb"}));  // digit stops letters in order
  EXPECT_FALSE(long_form_matches("AB", W{}));
  EXPECT_FALSE(long_form_matches("12", W{"one", "two"}));  // no letters
  EXPECT_TRUE(has_digit_or_no_letter(W{"abc", "--"}));
  EXPECT_FALSE(has_digit_or_no_letter(W{}));
}

TEST(Acronyms, FirstSpellingWinsAndTheListStopsAt200) {
  EXPECT_EQ(scan("Printed Circuit Board (PCB) and printed circuit board (Pcb)"),
            (Pairs{{"PCB", "printed circuit board"}}));

  std::vector<std::string> pages;
  for (int i = 0; i < 210; ++i) {
    // Distinct long forms for the same short form: "Alpha Beta (AB)" with varying suffixes.
    const std::string suffix(1 + i % 26, static_cast<char>('a' + i / 26));
    pages.push_back("Alpha" + suffix + " Beta (AB).");
  }
  const Pairs pairs = extract_acronym_definitions(pages);
  ASSERT_EQ(pairs.size(), kMaxAcronymPairs);
  EXPECT_EQ(pairs.front().long_form, "alphaa beta");
  EXPECT_EQ(pairs.back().long_form, "alpha" + std::string(1 + 199 % 26, 'a' + 199 / 26) + " beta");
}

}  // namespace
}  // namespace vorn::text
