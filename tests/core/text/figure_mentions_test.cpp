#include "core/text/figure_mentions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vorn::text {
namespace {

using Labels = std::vector<CaptionLabel>;

TEST(FigureMentions, CaptionLabels) {
  struct Case {
    const char* caption;
    std::optional<CaptionLabel> label;
  };
  const Case cases[] = {
      {"Figure 3.2: Results", CaptionLabel{CaptionKind::Figure, "3.2"}},
      {"FIG.4", CaptionLabel{CaptionKind::Fig, "4"}},
      {"Fig 10-4 b", CaptionLabel{CaptionKind::Fig, "10-4"}},
      {"  Table 5.", CaptionLabel{CaptionKind::Table, "5"}},
      {"Figures 3", std::nullopt},
      {"Tab. 3", std::nullopt},
      {"Figure A1", std::nullopt},
      {"Table", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_caption_label(c.caption), c.label) << c.caption;
}

TEST(FigureMentions, MentionQuery) {
  const Labels labels = {
      {CaptionKind::Figure, "3.2"}, {CaptionKind::Table, "1"}, {CaptionKind::Figure, "3.2"}};
  EXPECT_EQ(build_figure_mention_query(labels, "notes.pdf"),
            "file_name:\"notes.pdf\" AND body:(\"figure 3 2\" OR \"fig 3 2\" OR \"table 1\")");
  EXPECT_EQ(build_figure_mention_query(labels, "say \"hi\".pdf"),
            "file_name:\"say \"\"hi\"\".pdf\" AND body:(\"figure 3 2\" OR \"fig 3 2\" OR "
            "\"table 1\")");
  EXPECT_EQ(build_figure_mention_query(Labels{{CaptionKind::Figure, "3"}, {CaptionKind::Fig, "3"}},
                                       "--.-"),
            "body:(\"figure 3\" OR \"fig 3\" OR \"figure 3\" OR \"fig 3\")");
  EXPECT_EQ(build_figure_mention_query({}, "notes.pdf"), std::nullopt);
}

// The expression runs as a bound MATCH parameter on a real full-text table, whatever quotes the
// file name holds.
TEST(FigureMentions, MentionQueryRunsAsABoundParameter) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE VIRTUAL TABLE pages_fts USING fts5(body, file_name);"
                         "INSERT INTO pages_fts VALUES('as figure 3.2 shows', 'a\"b\" OR x.pdf');"
                         "INSERT INTO pages_fts VALUES('see table 1', 'other.pdf');"
                         "INSERT INTO pages_fts VALUES('nothing here', 'a\"b\" OR x.pdf');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const Labels labels = {{CaptionKind::Figure, "3.2"}, {CaptionKind::Table, "1"}};
  const auto query = build_figure_mention_query(labels, "a\"b\" OR x.pdf");
  ASSERT_TRUE(query.has_value());
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT body FROM pages_fts WHERE pages_fts MATCH ?1", -1, &stmt,
                               nullptr),
            SQLITE_OK);
  sqlite3_bind_text(stmt, 1, query->c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::string> bodies;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    bodies.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  }
  EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
  EXPECT_EQ(bodies, (std::vector<std::string>{"as figure 3.2 shows"}));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST(FigureMentions, SentencesThatMentionAFigure) {
  const std::vector<MentionPage> pages = {
      {1,
       "Figure 3: Gain. As Figure 3 shows, gain falls. Figure 31 shows noise. Subfigure 3 is "
       "blank."},
      {2, "See Fig. 3a. Figure 3.2 shows more. As Figure 3 shows, gain falls."},
  };
  EXPECT_EQ(find_figure_mentions("Figure 3: Gain", pages),
            (std::vector<std::string>{"As Figure 3 shows, gain falls", "See Fig. 3a"}));
  const std::vector<MentionPage> later = {{1, "Figure 3.2 shows more. fig 3 too."}};
  EXPECT_EQ(find_figure_mentions("Figure 3: Gain", later),
            (std::vector<std::string>{"Figure 3.2 shows more", "fig 3 too"}));
  EXPECT_TRUE(find_figure_mentions("No label here", pages).empty());
  EXPECT_EQ(find_figure_mentions("Table 2: Pins", std::vector<MentionPage>{{1, "In table 2 we"}}),
            (std::vector<std::string>{"In table 2 we"}));
}

TEST(FigureMentions, FigureTextOfAPage) {
  const std::vector<MentionPage> pages = {{4, "As Figure 1 shows, it rises."}};
  const std::vector<FigureRecord> records = {
      {"chart", "Figure 1: Output voltage", "25 mA", {}},
      {"image", "", "", {}},
      {"table", "", "Pin list", {}},
  };
  const std::string text = build_figure_captions(records, pages);
  EXPECT_EQ(text.substr(0, text.find("\n", text.find("rises"))),
            "Figure 1: Output voltage\n25 mA\nAs Figure 1 shows, it rises");
  EXPECT_NE(text.find("current"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\nPin list")) << text;
  EXPECT_EQ(build_figure_captions(std::vector<FigureRecord>{{"image", "", "", {}}}, pages), "");
  const std::vector<FigureRecord> big = {{"table", "", std::string(5000, 'x'), {}}};
  EXPECT_EQ(build_figure_captions(big, {}).size(), 4000u);
}

}  // namespace
}  // namespace vorn::text
