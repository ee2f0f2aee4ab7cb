#include "app/controller/viewer/viewer_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vorn::app {
namespace {

TEST(RenderResolution, FollowsZoomDeviceAndPageSide) {
  struct Case {
    bool fit;
    double scale, device;
    float side;
    RenderResolution want;
  };
  const Case cases[] = {
      {true, 3.0, 2.0, 842, {150, 2200}},    // fit ignores the zoom
      {false, 1.0, 1.0, 842, {100, 5120}},   // 96 rounds up to the next step of 25
      {false, 4.0, 2.0, 842, {438, 5120}},   // ceil(cap) is below the rounded 450
      {false, 0.01, 0.25, 842, {25, 5120}},  // clamped to 0.05 x 0.5 x 96, then 25
      {false, 4.0, 4.0, 0, {1200, 5120}},    // unknown side: 1550 clamped to 1200
      {false, 1.25, 1.0, 612, {125, 5120}},  // 120 rounds to 125
      {false, NAN, 1.0, 842, {100, 5120}},   // a zoom that is no number counts as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute_render_dpi(c.fit, c.scale, c.device, c.side), c.want)
        << c.scale << " " << c.device << " " << c.side;
  }
}

TEST(RenderResolution, ReRendersOnlyOutsideTheSlack) {
  // A 842 pt page shown at 100 dpi has a 1170 px bitmap.
  EXPECT_TRUE(render_serves(std::nullopt, 1170, 842, 100));
  EXPECT_TRUE(render_serves(std::nullopt, 1170, 842, 110));   // 1287 <= 1170 x 1.1
  EXPECT_FALSE(render_serves(std::nullopt, 1170, 842, 125));  // 1462 needs a new render
  EXPECT_TRUE(render_serves(125, 1170, 842, 125));            // already on its way
  EXPECT_FALSE(render_serves(150, 1170, 842, 125));
  EXPECT_FALSE(render_serves(std::nullopt, 5000, 0, 25));  // page size not known yet
}

RenderResult result_of(std::size_t bytes) {
  RenderResult result;
  result.pixels = std::make_shared<const std::vector<std::uint8_t>>(bytes);
  return result;
}

RenderKey key_of(std::uint32_t page, std::uint32_t dpi = 100) {
  return {"/docs/a.pdf", page, dpi, 5120, {"volt"}, false, false, {1, 2}};
}

TEST(RenderCache, KeysOnStampTermsAndDpi) {
  RenderCache cache;
  cache.insert(key_of(1), result_of(4));
  EXPECT_TRUE(cache.find(key_of(1)));
  RenderKey other = key_of(1, 125);
  EXPECT_FALSE(cache.find(other));
  other = key_of(1);
  other.stamp.modified_ns = 9;  // the file changed on disk
  EXPECT_FALSE(cache.find(other));
  other = key_of(1);
  other.terms = {"volts"};
  EXPECT_FALSE(cache.find(other));
  other = key_of(1);
  other.match_case = true;
  EXPECT_FALSE(cache.find(other));
}

TEST(RenderCache, KeepsSixteenNewestAndAByteBudget) {
  RenderCache cache;
  for (std::uint32_t page = 1; page <= 17; ++page) cache.insert(key_of(page), result_of(10));
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_FALSE(cache.find(key_of(1)));  // the oldest went
  EXPECT_TRUE(cache.find(key_of(17)));
  cache.insert(key_of(5), result_of(10));  // an equal key is replaced, not doubled
  EXPECT_EQ(cache.size(), 16u);

  cache.insert(key_of(40), result_of(RenderCache::kMaxBytes - 15));
  EXPECT_EQ(cache.size(), 2u);  // the new entry and one of 10 bytes fit
  EXPECT_LE(cache.total_bytes(), RenderCache::kMaxBytes);
  cache.insert(key_of(41), result_of(RenderCache::kMaxBytes + 1));
  EXPECT_EQ(cache.size(), 1u);  // alone over the budget, the newest still stays
  EXPECT_TRUE(cache.find(key_of(41)));
}

TEST(ToolbarParsers, PageNumber) {
  struct Case {
    const char* text;
    int count;
    int want;
  };
  const Case cases[] = {
      {" 7 ", 10, 7},
      {"+3", 10, 3},
      {"0", 10, 1},
      {"-3", 10, 1},
      {"25", 10, 10},
      {"1 2", 10, -1},
      {"12a", 10, -1},
      {"+", 10, -1},
      {"-", 10, -1},
      {"", 10, -1},
      {"99999999999", 10, -1},
      {"5", 0, 1},
      {"+-3", 10, -1},
      {"\u3000"
       "4\u00A0",
       10, 4},
      {"0x5", 10, -1},
      {"4.0", 10, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_page_number(c.text, c.count), c.want) << c.text;
}

TEST(ToolbarParsers, ZoomPercent) {
  struct Case {
    const char* text;
    float want;
  };
  const Case cases[] = {
      {"150%", 1.5f},   {" 150 % ", 1.5f}, {"12.5", 0.125f}, {"5", 0.1f},
      {"1000", 4.0f},   {"1e3", 4.0f},     {"0", -1.0f},     {"-50", -1.0f},
      {"150%%", -1.0f}, {"abc", -1.0f},    {"", -1.0f},      {"inf", -1.0f},
      {"nan", -1.0f},   {"+80", 0.8f},     {"%", -1.0f},     {"+", -1.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(parse_zoom_percent(c.text), c.want) << c.text;
}

TEST(SelectionSearch, CollapsesAndCutsAtEightyCharacters) {
  EXPECT_EQ(trim_search_text("  motor\n\tdriver   board "), "motor driver board");
  const std::string word(85, 'x');
  EXPECT_EQ(trim_search_text(word), std::string(80, 'x'));
  std::string sentence;
  for (int i = 0; i < 20; ++i) sentence += "word" + std::to_string(i) + " ";
  const std::string cut = trim_search_text(sentence);
  // The first 80 characters end with "word12"; the cut goes back to the last space anyway.
  EXPECT_TRUE(cut.ends_with(" word11")) << cut;
  // Characters, not bytes: 81 ideographs keep 80.
  std::string cjk;
  for (int i = 0; i < 81; ++i) cjk += "\u8A2D";
  EXPECT_EQ(trim_search_text(cjk).size(), 80u * 3);
}

TEST(HitTest, WordsWidenedByAQuarterOfTheirHeight) {
  const std::vector<OcrWordBox> words{{"volt", {0.2f, 0.4f, 0.3f, 0.44f}}};
  EXPECT_TRUE(point_on_words(words, 0.25f, 0.42f));
  EXPECT_TRUE(point_on_words(words, 0.25f, 0.391f));  // just above, within 0.01
  EXPECT_FALSE(point_on_words(words, 0.25f, 0.385f));
  EXPECT_TRUE(point_on_words(words, 0.309f, 0.42f));
  EXPECT_FALSE(point_on_words(words, NAN, 0.42f));
  EXPECT_FALSE(point_on_words({}, 0.25f, 0.42f));
}

TEST(Contents, FilterAndRowOfAnEntry) {
  std::vector<OutlineEntry> entries{
      {"Hardware", 1, 0}, {"Motors", 5, 1}, {"Introduction", 5, 1}, {"INTRO notes", 9, 0}};
  auto rows = filter_entries_by_text(entries, "  Intro ");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].index, 2);
  EXPECT_EQ(rows[1].title, "INTRO notes");
  EXPECT_EQ(filter_entries_by_text(entries, "").size(), 4u);

  std::vector<OutlineEntry> many(500, OutlineEntry{"Section", 1, 0});
  EXPECT_EQ(filter_entries_by_text(many, "sect").size(), 300u);
  EXPECT_EQ(filter_entries_by_text(many, "").size(), 500u);
  QList<TocRowData> shown;
  for (const auto& row : filter_entries_by_text(many, "sect")) shown.push_back(row);
  EXPECT_EQ(find_toc_row(shown, 450), -1);
  EXPECT_EQ(find_toc_row(shown, 7), 7);
}

TEST(Documents, UnindexedFilesCompareByPath) {
  EXPECT_TRUE(same_document(7, "/a/x.pdf", 7, "/b/y.pdf"));
  EXPECT_FALSE(same_document(7, "/a/x.pdf", 8, "/a/x.pdf"));
  EXPECT_FALSE(same_document(-1, "/drop/one.pdf", -1, "/drop/two.pdf"));
  EXPECT_TRUE(same_document(-1, "/drop/one.pdf", -1, "/drop/one.pdf"));
  EXPECT_FALSE(same_document(-1, "/a/x.pdf", 7, "/a/x.pdf"));
  // Ids above 32 bits stay whole.
  EXPECT_FALSE(same_document(5'000'000'001, "/a", 705'032'705, "/a"));
}

TEST(Boxes, NormRectBecomesPageBox) {
  const QRectF box = to_page_box({0.1f, 0.2f, 0.4f, 0.3f});
  EXPECT_NEAR(box.x(), 0.1, 1e-6);
  EXPECT_NEAR(box.y(), 0.2, 1e-6);
  EXPECT_NEAR(box.width(), 0.3, 1e-6);
  EXPECT_NEAR(box.height(), 0.1, 1e-6);
}

}  // namespace
}  // namespace vorn::app
