#include "core/text/captions.h"

#include <gtest/gtest.h>

namespace vorn::text {
namespace {

using Lines = std::vector<std::string>;

TEST(Captions, CaptionLinesOfSingleLines) {
  struct Case {
    const char* line;
    const char* caption;  // empty: none
  };
  const Case cases[] = {
      {"Figure 3: Output current", "Figure 3: Output current"},
      {"FIG.4 - Block diagram", "FIG.4- Block diagram"},
      {"Table S2. Pin list", "Table S2. Pin list"},
      {"12 Figure 5: Results", "Figure 5: Results"},
      {"Fig. 2.1 \u2013 Gain", "Fig. 2.1\u2013 Gain"},
      {"**Figure 2: Gain plot**", "Figure 2: Gain plot"},
      {"See the plot. **Table 4: Limits** and more", "Table 4: Limits"},
      {"Figure 3 Output current", ""},
      {"Figure3: Output", ""},
      {"Fig 3: Output", ""},
      {"Figures 3: x", ""},
      {"Figure 3: ab", ""},
      {"Figure 3: Results ........ 12", ""},
      {"Table 1: Pins \u2026 4", ""},
      {"**Figure 2:** Gain plot", ""},
      {"Figure : no number", ""},
  };
  for (const Case& c : cases) {
    const Lines got = extract_caption_lines(c.line);
    EXPECT_EQ(got, c.caption[0] ? Lines{c.caption} : Lines{}) << c.line;
  }
}

TEST(Captions, AtMostThreeDistinctCaptionsOf120Characters) {
  const std::string text =
      "Figure 1: One\r\nbody\nFigure 1: One\nTable 2: Two\nFigure 3: Three\nFigure 4: Four\n";
  EXPECT_EQ(extract_caption_lines(text),
            (Lines{"Figure 1: One", "Table 2: Two", "Figure 3: Three"}));
  const Lines longer = extract_caption_lines("Figure 7: " + std::string(200, 'x'));
  ASSERT_EQ(longer.size(), 1u);
  EXPECT_EQ(longer[0], "Figure 7: " + std::string(110, 'x'));
}

TEST(Captions, MeaningfulTitles) {
  EXPECT_TRUE(is_meaningful_title("Annual report"));
  EXPECT_TRUE(is_meaningful_title("  Annual report  "));
  EXPECT_FALSE(is_meaningful_title("Report"));
  EXPECT_FALSE(is_meaningful_title("a b c d"));
  EXPECT_FALSE(is_meaningful_title("Microsoft Word - notes.docx"));
  EXPECT_FALSE(is_meaningful_title("Microsoft PowerPoint deck"));
  EXPECT_FALSE(is_meaningful_title("Untitled document"));
  EXPECT_FALSE(is_meaningful_title("Slide 1 of 20"));
  EXPECT_FALSE(is_meaningful_title("my thesis final.PDF"));
  EXPECT_FALSE(is_meaningful_title(std::string(100, 'a') + " " + std::string(100, 'b')));
  EXPECT_TRUE(is_meaningful_title(std::string(100, 'a') + " " + std::string(99, 'b')));
}

TEST(Captions, SplitContextPath) {
  const std::string path = "Results \u203A Thermal behaviour";
  EXPECT_EQ(split_context_path(path), (SectionLabel{"Thermal behaviour", "Results", false}));
  EXPECT_EQ(split_context_path(path + "\n  \nFigure 3: Gain "),
            (SectionLabel{"Figure 3: Gain", "Thermal behaviour", true}));
  EXPECT_EQ(split_context_path(""), (SectionLabel{}));
  EXPECT_EQ(split_context_path("Only"), (SectionLabel{"Only", "", false}));
  EXPECT_EQ(split_context_path("\nFigure 1: X"), (SectionLabel{"Figure 1: X", "", true}));
  EXPECT_EQ(split_context_path("A \u203A  \u203A B"), (SectionLabel{"B", "A", false}));
}

TEST(Captions, DrawingViewNames) {
  EXPECT_EQ(extract_drawing_view_names("FRONT VIEW SIDE VIEW SECTION A-A DETAIL B SCALE 2:1"),
            "FRONT VIEW \u00B7 SIDE VIEW \u00B7 SECTION A-A \u00B7 DETAIL B");
  EXPECT_EQ(extract_drawing_view_names("(TOPVIEW) FRONT VIEW, FRONT VIEW"),
            "TOP VIEW \u00B7 FRONT VIEW");
  EXPECT_EQ(extract_drawing_view_names("Front view"), std::nullopt);
  EXPECT_EQ(extract_drawing_view_names("SECTION HEADINGS"), std::nullopt);
  EXPECT_EQ(extract_drawing_view_names(
                "TOP VIEW SIDE VIEW REAR VIEW LEFT VIEW RIGHT VIEW FRONT VIEW BACK VIEW"),
            "TOP VIEW \u00B7 SIDE VIEW \u00B7 REAR VIEW \u00B7 LEFT VIEW \u00B7 RIGHT VIEW");
}

}  // namespace
}  // namespace vorn::text
