#include "core/text/page_classes.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn::text {
namespace {

std::string repeat_lines(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + "\n";
  return out;
}

const std::string kProse = "This paragraph holds enough ordinary words to count as text.\n";

TEST(PageClasses, ClassifiesBodies) {
  const std::string sheet =
      "SECTION A-A\nDETAIL B\nSCALE 2:1\n"
      "10 \u00B10.1\n20 \u00B10.1\n30 \u00B10.1\n40 \u00B10.2\n50 \u00B10.2\n60 \u00B10.2\n";
  struct Case {
    const char* name;
    std::string body;
    PageKind kind;
  };
  const Case cases[] = {
      {"five letters and a page number", "Hello 12", PageKind::Sparse},
      {"three leader lines", "Introduction ........ 1\nMethods ....... 4\nResults \u2026 9\n",
       PageKind::Contents},
      {"two leader lines", kProse + "Introduction ........ 1\nMethods ....... 4\n", PageKind::Text},
      {"three full stops are no leader",
       "Introduction ........ 1\nMethods ....... 4\nResults ... 9\n", PageKind::Text},
      {"leader before a bar and digits", "A ....1|\nB ....12\nC \u2026 12|\n", PageKind::Contents},
      {"6 of 15 lines are references",
       repeat_lines("Smith J, et al. Title. 2019", 6) + repeat_lines("Plain words here", 9),
       PageKind::References},
      {"6 of 16 lines are references",
       repeat_lines("Smith J, et al. Title. 2019", 6) + repeat_lines("Plain words here", 10),
       PageKind::Text},
      {"numbered references",
       repeat_lines("[12] Doe A. Some paper, 2020", 3) +
           repeat_lines("12. Doe A. Some paper, 2020", 3),
       PageKind::References},
      {"no reference lines",
       repeat_lines("2020. Doe A. Some paper", 3) + repeat_lines("120.5 mg in 2020 were given", 3) +
           repeat_lines("Doe et al. 12019", 3),
       PageKind::Text},
      {"year after an out-of-range group", repeat_lines("Doe et al. 1850 and 2001", 6),
       PageKind::References},
      {"drawing sheet", sheet, PageKind::Drawing},
      {"drawing sheet with table lines", sheet + "| a | b |\n| c | d |\n| e | f |\n",
       PageKind::Table},
      {"lower-case marks count nothing", "Section view Detail max min typ\n" + kProse,
       PageKind::Text},
      {"table of short cells", "| alpha | beta |\n| alpha | beta |\n| alpha | beta |\n",
       PageKind::Table},
      {"table of long cells",
       repeat_lines("| " + std::string(60, 'x') + " | " + std::string(60, 'y') + " |", 3),
       PageKind::Text},
      {"prose", kProse, PageKind::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_page_text(c.body), c.kind) << c.name;
}

TEST(PageClasses, SectionKindOfPath) {
  struct Case {
    const char* path;
    std::optional<SectionKind> kind;
  };
  const Case cases[] = {
      {"2 Methods", SectionKind::Methods},
      {"IV. Results", SectionKind::Results},
      {"A. Background", SectionKind::Introduction},
      {"Introduction \u203A 2.1 Study design", SectionKind::Methods},
      {"Results \u203A Notes", SectionKind::Results},
      {"Appendix \u203A Notes", std::nullopt},
      {"2.1Methods", std::nullopt},
      {"", std::nullopt},
      {"  7.  CONCLUSIONS ", SectionKind::Conclusion},
      {"Refer\u00EAncias", SectionKind::References},
      {"3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(section_kind_of_path(c.path), c.kind) << c.path;
}

}  // namespace
}  // namespace vorn::text
