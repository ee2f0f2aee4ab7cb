#include "core/text/figures.h"

#include <gtest/gtest.h>

namespace vorn::text {
namespace {

using protocol::FigureBox;
using protocol::NormRect;

FigureBox box(std::string label, NormRect rect, std::string text = "") {
  return FigureBox{std::move(label), rect, 0.9f, std::move(text)};
}

std::vector<std::string> captions_of(const std::vector<FigureRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.caption);
  return out;
}

TEST(Figures, CaptionRegionNextToTheFigure) {
  const std::string long_caption = "  Figure 1: " + std::string(150, 'x');
  struct Case {
    const char* name;
    NormRect caption;
    std::string expected;
  };
  const Case cases[] = {
      {"0.02 below", {0.1f, 0.52f, 0.5f, 0.55f}, long_caption.substr(2, 118)},
      {"0.09 below", {0.1f, 0.59f, 0.5f, 0.62f}, "Figure 9: fallback"},
      {"overlapping by 0.02", {0.1f, 0.48f, 0.5f, 0.52f}, "Figure 9: fallback"},
      {"overlapping by 0.01", {0.1f, 0.49f, 0.5f, 0.52f}, long_caption.substr(2, 118)},
      {"above", {0.1f, 0.05f, 0.5f, 0.08f}, long_caption.substr(2, 118)},
      {"25% horizontal overlap", {0.4f, 0.52f, 0.8f, 0.55f}, "Figure 9: fallback"},
  };
  const std::vector<std::string> lines = {"Figure 9: fallback"};
  for (const Case& c : cases) {
    const std::vector<FigureBox> regions = {box("image", {0.1f, 0.1f, 0.5f, 0.5f}, "inside"),
                                            box("figure_title", c.caption, long_caption)};
    const auto records = collect_figure_regions(regions, lines);
    ASSERT_EQ(records.size(), 1u) << c.name;
    EXPECT_EQ(records[0].caption, c.expected) << c.name;
    EXPECT_EQ(records[0].text, "inside");
    EXPECT_EQ(records[0].label, "image");
  }
}

TEST(Figures, UpperFigureTakesTheSharedCaptionFirst) {
  const std::vector<FigureBox> regions = {
      box("image", {0.1f, 0.55f, 0.5f, 0.9f}),  // lower, listed first
      box("table_title", {0.1f, 0.50f, 0.5f, 0.52f}, "Figure 1: Upper"),
      box("image", {0.1f, 0.1f, 0.5f, 0.48f}),
      box("text", {0.0f, 0.0f, 1.0f, 1.0f}),
  };
  const auto records = collect_figure_regions(regions, std::vector<std::string>{"Figure 2: Lower"});
  EXPECT_EQ(captions_of(records), (std::vector<std::string>{"Figure 1: Upper", "Figure 2: Lower"}));
  EXPECT_EQ(records[0].rect.y0, 0.1f);
}

TEST(Figures, CaptionLinesGoToFiguresInOrderOfHeight) {
  const std::vector<FigureBox> regions = {box("chart", {0, 0.7f, 1, 0.8f}),
                                          box("formula", {0, 0.1f, 1, 0.2f}),
                                          box("table", {0, 0.4f, 1, 0.5f})};
  const std::vector<std::string> lines = {"Figure 1: A", "Figure 2: B"};
  const auto records = collect_figure_regions(regions, lines);
  EXPECT_EQ(captions_of(records), (std::vector<std::string>{"Figure 1: A", "Figure 2: B", ""}));
  EXPECT_EQ(records[0].label, "formula");
}

TEST(Figures, DatasheetPlotsBecomeCharts) {
  const std::string path = "5 \u203A Typical Performance Characteristics";
  struct Case {
    const char* name;
    std::string label;
    std::string path;
    std::vector<std::string> captions;
    std::string text;
    const char* result;
  };
  const Case cases[] = {
      {"table with a table caption", "table", path, {"Table 1: Pin functions"}, "", "table"},
      {"table without captions", "table", path, {}, "", "chart"},
      {"table with a figure caption", "table", path, {"Table 1: x", "Figure 2: y"}, "", "chart"},
      {"table elsewhere", "table", "Pinout", {}, "", "table"},
      {"image on a curves page", "image", path, {"Table 1: x"}, "", "chart"},
      {"image with gain vs frequency", "image", "", {}, "Gain vs Frequency", "chart"},
      {"image with versus", "image", "", {}, "Gain versus Frequency", "image"},
      {"image with a plot caption", "image", "", {"Figure 3: Noise plot"}, "", "chart"},
      {"formula", "formula", path, {}, "", "formula"},
  };
  for (const Case& c : cases) {
    std::vector<FigureBox> regions = {box(c.label, {0, 0, 1, 1}, c.text)};
    relabel_datasheet_plots(regions, c.path, c.captions);
    EXPECT_EQ(regions[0].label, c.result) << c.name;
  }
}

TEST(Figures, SearchWords) {
  EXPECT_EQ(build_figure_search_words("table tables graph", std::vector<std::string>{"chart"}),
            "table tables chart charts graph graphs plot plots curve curves");
  EXPECT_EQ(build_figure_search_words("graph graph", {}), "graph");
  EXPECT_EQ(build_figure_search_words(" statistics  chart ", std::vector<std::string>{"image"}),
            "statistics figure figures image images photo photos picture pictures");
  EXPECT_EQ(build_figure_search_words("chart", std::vector<std::string>{"figure_title"}), "chart");
  EXPECT_EQ(
      build_figure_search_words("", std::vector<std::string>{"formula", "algorithm", "table"}),
      "equation equations formula formulas algorithm algorithms table tables");
}

TEST(Figures, TruncateCharsTrimmed) {
  EXPECT_EQ(truncate_chars_trimmed("  ab  ", 3), "a");
  EXPECT_EQ(truncate_chars_trimmed("\u00E4\u00F6\u00FC", 2), "\u00E4\u00F6");
  EXPECT_EQ(truncate_chars_trimmed("short", 100), "short");
  EXPECT_TRUE(is_figure_label("algorithm"));
  EXPECT_FALSE(is_figure_label("Image"));
  EXPECT_FALSE(is_figure_label("chart_title"));
}

}  // namespace
}  // namespace vorn::text
