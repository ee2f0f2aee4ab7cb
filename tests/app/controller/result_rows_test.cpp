#include "app/controller/result_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/paths.h"
#include "core/platform/path_key.h"

namespace vorn::app {
namespace {

using query::SearchHit;

SearchHit make_hit(std::int64_t file, std::uint32_t page, std::string path = "",
                   std::string snippet = "") {
  SearchHit hit;
  hit.file_id = file;
  hit.page_num = page;
  if (path.empty()) path = "/home/me/Docs/f" + std::to_string(file) + ".pdf";
  hit.path = platform::make_path_key(path);
  hit.file_name = hit.path.path.filename().string();
  hit.snippet = std::move(snippet);
  return hit;
}

RowContext home_context() {
  RowContext context;
  context.home = std::filesystem::path("/home/me");
  return context;
}

TEST(ResultRows, HitsOfOneFileShareTheRowOfItsFirstHitInHitOrder) {
  const std::vector<SearchHit> hits{make_hit(7, 3), make_hit(9, 1), make_hit(7, 1)};
  const auto rows = build_result_rows(hits, home_context());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].file_id, 7);
  ASSERT_EQ(rows[0].pages.size(), 2u);
  EXPECT_EQ(rows[0].pages[0].page, 3);
  EXPECT_EQ(rows[0].pages[1].page, 1);
  EXPECT_EQ(rows[0].page_hit_count, 2);
  EXPECT_EQ(rows[0].hidden_page_count, 0);
  EXPECT_EQ(rows[1].file_id, 9);
}

TEST(ResultRows, FileIdsBeyondThirtyTwoBitsStayWhole) {
  const std::int64_t big = 5'000'000'000;
  const std::vector<SearchHit> hits{make_hit(big, 2)};
  const auto rows = build_result_rows(hits, home_context());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].file_id, big);
  EXPECT_EQ(rows[0].pages[0].file_id, big);
}

TEST(ResultRows, ArticlesShowThreePagesUntilAllAreAskedForAndNeverMoreThan255Cards) {
  std::vector<SearchHit> hits;
  for (std::uint32_t p = 1; p <= 5; ++p) hits.push_back(make_hit(1, p));
  for (std::uint32_t p = 1; p <= 300; ++p) hits.push_back(make_hit(2, p));
  RowContext context = home_context();
  context.articles = true;
  auto rows = build_result_rows(hits, context);
  EXPECT_EQ(rows[0].pages.size(), 3u);
  EXPECT_EQ(rows[0].page_hit_count, 5);
  EXPECT_EQ(rows[0].hidden_page_count, 2);
  context.all_pages_files = {1, 2};
  rows = build_result_rows(hits, context);
  EXPECT_EQ(rows[0].pages.size(), 5u);
  EXPECT_EQ(rows[0].hidden_page_count, 0);
  EXPECT_EQ(rows[1].pages.size(), 255u);
  EXPECT_EQ(rows[1].page_hit_count, 300);
  EXPECT_EQ(rows[1].hidden_page_count, 45);
  context.articles = false;
  context.all_pages_files.clear();
  rows = build_result_rows(hits, context);
  EXPECT_EQ(rows[0].pages.size(), 5u);
}

TEST(ResultRows, LocationIsHomeRelativeWithCopiesAndTheArticlesByline) {
  std::vector<SearchHit> hits{make_hit(1, 1, "/home/me/Documents/Papers/a.pdf"),
                              make_hit(2, 1, "/home/me/b.pdf"), make_hit(3, 1, "/data/Lib/c.pdf")};
  RowContext context = home_context();
  context.location_counts = {{2, 3}};
  auto rows = build_result_rows(hits, context);
  EXPECT_EQ(rows[0].location, "Documents \u203A Papers");
  EXPECT_EQ(rows[1].location, "Home \u00B7 3 locations");
  EXPECT_EQ(rows[2].location, "data \u203A Lib");
  EXPECT_EQ(rows[0].pages[0].folder, "/home/me/Documents/Papers");
  EXPECT_EQ(rows[0].pages[0].path, "/home/me/Documents/Papers/a.pdf");

  context.articles = true;
  context.file_titles = {{1, {"Flow in Pipes", "Lee \u00B7 2019"}}, {2, {"", ""}}};
  rows = build_result_rows(hits, context);
  EXPECT_EQ(rows[0].name, "Flow in Pipes");
  EXPECT_EQ(rows[0].location, "Lee \u00B7 2019  \u00B7  Documents \u203A Papers");
  EXPECT_EQ(rows[1].name, "b.pdf");
}

TEST(ResultRows, DisplayPathTable) {
  const std::optional<std::filesystem::path> home = std::filesystem::path("/home/me");
  struct Case {
    std::optional<std::filesystem::path> path;
    std::optional<std::filesystem::path> root;
    std::string want;
  };
  const std::vector<Case> cases{
      {std::nullopt, home, ""},
      {"/home/me/Documents/Papers", home, "Documents \u203A Papers"},
      {"/home/me", home, "Home"},
      {"/home/me/", std::filesystem::path("/home/me/"), "Home"},
      {"/home/meadow/x", home, "home \u203A meadow \u203A x"},  // whole components only
      {"/srv/./lib/../pdf", std::nullopt, "srv \u203A lib \u203A pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_display_path(c.path, c.root), c.want) << (c.path ? c.path->string() : "-");
  }
}

TEST(ResultRows, PageCardTexts) {
  SearchHit hit = make_hit(1, 4);
  hit.missing_terms = {"valve", "pump"};
  hit.page_span = std::pair<std::uint32_t, std::uint32_t>{4, 6};
  hit.figure = query::FigureMatch{"formula", "", {}};
  hit.section_title = "Results";
  hit.section_parent = "Chapter 2";
  hit.is_ocr = true;
  const auto page = build_page_hit(hit, {}, home_context());
  EXPECT_EQ(page.missing_text, "Missing: valve, pump");
  EXPECT_EQ(page.page_range_text, "pp. 4\u20136");
  EXPECT_EQ(page.region_label, "Equation");
  EXPECT_EQ(page.section_title, "Results");
  EXPECT_EQ(page.parent_section, "Chapter 2");
  EXPECT_TRUE(page.from_ocr);

  SearchHit kinds = make_hit(1, 1);
  const std::vector<std::pair<int, std::string>> tags{
      {1, "Table"}, {2, "Drawing"}, {3, "Contents"}, {4, ""}, {5, "References"}};
  for (const auto& [tag, want] : tags) {
    kinds.page_kind = static_cast<std::uint8_t>(tag);
    EXPECT_EQ(build_page_hit(kinds, {}, home_context()).region_label, want) << tag;
  }
}

TEST(ResultRows, ArticlesDropAHeadingThatRepeatsTheTitle) {
  SearchHit hit = make_hit(1, 1);
  hit.section_title = "Flow in pipes: a study";
  RowContext context = home_context();
  context.articles = true;
  context.file_titles = {{1, {"FLOW IN PIPES", ""}}};
  EXPECT_EQ(build_page_hit(hit, {}, context).section_title, "");
  hit.section_title = "Methods";
  EXPECT_EQ(build_page_hit(hit, {}, context).section_title, "Methods");
}

TEST(Snippets, MarkersSplitTheSnippetAndStrayMarkersStayText) {
  const auto segments = split_snippet("the \uE000flow  rate\uE001 of", {}, false, false);
  const std::vector<SnippetSegment> want{{"the ", false}, {"flow rate", true}, {" of", false}};
  EXPECT_EQ(segments, want);
  const auto stray = split_snippet("a\uE001b", {}, false, false);
  ASSERT_EQ(stray.size(), 1u);
  EXPECT_EQ(stray[0].text, "a\uE001b");
}

TEST(Snippets, TermsOfSeveralWordsMarkOnlyWhereTheyFollowEachOther) {
  const std::vector<std::string> terms{"flow rate"};
  const auto segments = split_snippet("flow of rate and flow rate here", terms, false, false);
  std::string marked;
  for (const auto& s : segments) {
    if (s.highlighted) marked += "[" + s.text + "]";
  }
  EXPECT_EQ(marked, "[flow][rate]");
}

TEST(Snippets, HostileTextIsEscapedBeforeTheHighlightMarkup) {
  SearchHit hit = make_hit(1, 1, "", "<img src=http://x> & \uE000\"bold\" <b>\uE001'");
  const auto page = build_page_hit(hit, {}, home_context());
  EXPECT_EQ(page.snippet_text, "<img src=http://x> & \"bold\" <b>'");
  EXPECT_EQ(page.snippet_dark,
            "&lt;img src=http://x&gt; &amp; <b><font color=\"#ffd27a\">&quot;bold&quot; "
            "&lt;b&gt;</font></b>&#39;");
  EXPECT_EQ(page.snippet_light.find("<img"), std::string::npos);
  EXPECT_NE(page.snippet_light.find("#8a5a00"), std::string::npos);
}

// Control characters and U+FFFD from a text layer have no glyph: they show as a space, in the
// snippet and in the section line, while the hit keeps its text.
TEST(Snippets, ControlCharactersAndReplacementCharactersShowAsASpace) {
  struct Case {
    std::string snippet, shown;
  };
  const std::vector<Case> cases = {
      {"generic \xEF\xBF\xBDlters", "generic lters"},
      {"generic\xEF\xBF\xBDlters", "generic lters"},
      {std::string("a\x01"
                   "b\x1F"
                   "c\x7F"
                   "d") +
           std::string(1, '\0') + "e",
       "a b c d e"},
      {"tab\tand\nline\rend", "tab and line end"},
      {"\x02\x03lead and trail\x04", "lead and trail"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xEF\xBF\xBE ok", "caf\xC3\xA9 \xE2\x80\x94 \xEF\xBF\xBE ok"},
      {"the \uE000fl\x01ow\uE001 rate", "the fl ow rate"},
      {"font\u0088logo\u0085next\u009Fend\u0080", "font logo next end"},
      {"\u202Ereversed\u202C text", "reversed text"},
  };
  for (const Case& c : cases) {
    SearchHit hit = make_hit(1, 1, "", c.snippet);
    hit.section_title =
        "Intro\x05"
        "duction\xEF\xBF\xBD\u0088";
    hit.section_parent =
        "Part\x0B"
        "One";
    const auto page = build_page_hit(hit, {}, home_context());
    EXPECT_EQ(page.snippet_text, c.shown) << c.snippet;
    EXPECT_EQ(page.snippet_dark.find('\x01'), std::string::npos);
    EXPECT_EQ(page.snippet_light.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(page.section_title, "Intro duction");
    EXPECT_EQ(page.parent_section, "Part One");
    EXPECT_EQ(hit.snippet, c.snippet);
  }
}

// A file name is shown so that it reads as what it is; opening and copying use the true path.
TEST(ResultRows, NamesAreShownWithoutDirectionOrControlCharacters) {
  struct Case {
    std::string name, shown;
  };
  const std::vector<Case> cases{
      {"\u202ERTL-fdp.exe.pdf", "RTL-fdp.exe.pdf"},
      {"new\nline.pdf", "new line.pdf"},
      {"bell\x07.pdf", "bell .pdf"},
  };
  for (const Case& c : cases) {
    const std::string path = "/home/me/Docs/\u202Edir\n/" + c.name;
    const std::vector<SearchHit> hits{make_hit(1, 1, path)};
    const auto rows = build_result_rows(hits, home_context());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, c.shown);
    EXPECT_EQ(rows[0].location, "Docs \u203A dir ");
    ASSERT_EQ(rows[0].pages.size(), 1u);
    EXPECT_EQ(rows[0].pages[0].file_name, c.shown);
    EXPECT_EQ(rows[0].pages[0].path, path);
  }
}

TEST(ResultRows, OpeningAHitFindsItsSnippetOnlyWhenItIsLongEnough) {
  struct Case {
    std::string snippet;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases{
      {"flow \uE000rate\uE001", std::nullopt},
      {"the \uE000flow rate\uE001 of\u2026", "the flow rate of"},
      {"\u6D41\u91CF\u8BA1\u7B97\u65B9", std::nullopt},  // five CJK characters
      {"\u6D41\u91CF\u8BA1\u7B97\u65B9\u6CD5", "\u6D41\u91CF\u8BA1\u7B97\u65B9\u6CD5"},
  };
  for (const auto& c : cases) {
    const auto target = preview_target_of(make_hit(1, 1, "", c.snippet));
    EXPECT_EQ(target.find_text, c.want) << c.snippet;
    EXPECT_FALSE(target.region);
  }
  SearchHit figure = make_hit(1, 1, "", "a long snippet of many words");
  figure.figure = query::FigureMatch{"table", "", {0.1f, 0.2f, 0.5f, 0.6f}};
  const auto target = preview_target_of(figure);
  EXPECT_FALSE(target.find_text);
  ASSERT_TRUE(target.region);
  EXPECT_EQ(*target.region, figure.figure->rect);
}

TEST(Stepping, HitOrderSkipsFoldedFilesAndKeepsToTheShownArticlesPages) {
  std::vector<SearchHit> hits{make_hit(1, 1), make_hit(2, 1), make_hit(1, 2), make_hit(2, 2),
                              make_hit(2, 3), make_hit(2, 4), make_hit(2, 5), make_hit(3, 1)};
  RowContext context;
  EXPECT_EQ(build_hit_order(hits, context).size(), 8u);
  context.articles = true;
  EXPECT_EQ(build_hit_order(hits, context), (std::vector<std::size_t>{0, 2, 1, 3, 4, 7}));
  context.collapsed_files = {2};
  EXPECT_EQ(build_hit_order(hits, context), (std::vector<std::size_t>{0, 2, 7}));
}

TEST(Stepping, AdjacentHitTable) {
  const std::vector<SearchHit> hits{make_hit(1, 1), make_hit(1, 2), make_hit(2, 9)};
  const RowContext context;
  struct Case {
    std::optional<HitPage> shown;
    int step;
    std::optional<std::size_t> want;
  };
  const std::vector<Case> cases{
      {HitPage{2, 9}, +1, 0},  // wraps from the last to the first
      {HitPage{1, 1}, -1, 2},  // and from the first to the last
      {HitPage{1, 1}, +1, 1},
      {HitPage{1, 7}, -1, 2},            // a page outside the hits: the last
      {std::nullopt, +1, 0},             // nothing shown: the first
      {HitPage{1, 1}, 0, std::nullopt},  // no step, no move
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_adjacent_hit(hits, context, c.shown, c.step), c.want) << c.step;
  }
  const std::vector<SearchHit> one{make_hit(4, 1)};
  EXPECT_EQ(choose_adjacent_hit(one, context, HitPage{4, 1}, 1), std::nullopt);
  RowContext folded;
  folded.collapsed_files = {1};
  EXPECT_EQ(choose_adjacent_hit(hits, folded, HitPage{2, 9}, 1), std::nullopt);
  EXPECT_EQ(choose_adjacent_hit(hits, folded, std::nullopt, -1), 2u);
}

}  // namespace
}  // namespace vorn::app
