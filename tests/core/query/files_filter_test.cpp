#include <gtest/gtest.h>

#include <algorithm>

#include "core/platform/path_key.h"
#include "core/query/files.h"
#include "core/query/keyword.h"
#include "core/query/parse.h"
#include "index_fixture.h"

namespace vorn::query {
namespace {

using testing::FileSpec;
using testing::IndexTest;
using testing::must;

TEST(FileFilterSql, NumbersOnlyPresentConditionsFromTheFirstNumber) {
  SearchFilters f;
  EXPECT_TRUE(push_file_filter_sql(f, 1).sql.empty());
  f.modified_since = 100;
  f.author = "x";
  f.folder = platform::make_path_key("/data/a");
  const FilterSql sql = push_file_filter_sql(f, 4);
  EXPECT_EQ(sql.sql,
            " AND f.mtime_secs >= ?4 AND f.author LIKE ?5 ESCAPE '\\' AND f.path_key >= ?6 AND "
            "f.path_key < ?7");
  ASSERT_EQ(sql.values.size(), 4u);
  EXPECT_EQ(std::get<std::string>(sql.values[2]), "/data/a/");
  EXPECT_EQ(std::get<std::string>(sql.values[3]), "/data/a0");
}

TEST(FileFilterSql, LikeWildcardsInAuthorTextStandForThemselves) {
  EXPECT_EQ(make_like_substring_pattern("50%_a\\b"), "%50\\%\\_a\\\\b%");
  SearchFilters root;
  root.folder = platform::PathKey{"/", "/"};
  const FilterSql sql = push_file_filter_sql(root, 1);
  EXPECT_EQ(std::get<std::string>(sql.values[0]), "/");
  EXPECT_EQ(std::get<std::string>(sql.values[1]), "0");
}

class FileFilterIndex : public IndexTest {
 protected:
  void SetUp() override {
    auto page = [](const std::string& body) { return std::vector{testing::PageSpec{body}}; };
    a_ = add_file({"/data/a/Spec Rev B.pdf", page("regulator notes"), 1000, 500,
                   protocol::PdfInfo{"Jane 50%_Doe", 10, {}}});
    ab_ = add_file({"/data/ab/spec.pdf", page("regulator spec"), 2000, 5000,
                    protocol::PdfInfo{"Jane 50xxDoe", 20, {}}});
    deep_ = add_file(
        {"/data/a/sub/deep.pdf", {{"regulator one"}, {"two"}, {"three"}}, 3000, 50000, {}});
  }
  std::vector<std::int64_t> search(const SearchFilters& filters, std::string query = "regulator") {
    SearchRequest req;
    req.filters = filters;
    req.query = query;
    req.limit = 50;
    req.mode = 1;
    const ParsedQuery parsed = parse_query(query);
    auto planned = plan_query_terms(parsed, {}, {});
    TermFrequencyCache cache;
    auto hits = must(run_keyword_pass(conn_, req, {parsed}, IntentPlan{},
                                      "{body} : (\"regulator\")", planned, {}, cache));
    std::vector<std::int64_t> ids;
    for (const auto& h : hits) ids.push_back(h.file_id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::int64_t a_ = 0, ab_ = 0, deep_ = 0;
};

TEST_F(FileFilterIndex, EachFilterAloneNarrowsTheRankedPages) {
  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(search({}), (Ids{a_, ab_, deep_}));
  SearchFilters f;
  f.modified_since = 2000;
  EXPECT_EQ(search(f), (Ids{ab_, deep_}));
  f = {};
  f.created_since = 15;
  EXPECT_EQ(search(f), (Ids{ab_}));
  f = {};
  f.author = "50%_";
  EXPECT_EQ(search(f), (Ids{a_}));  // the wildcard characters match only themselves
  f = {};
  f.author = "JANE";
  EXPECT_EQ(search(f), (Ids{a_, ab_}));
  f = {};
  f.min_pages = 2;
  EXPECT_EQ(search(f), (Ids{deep_}));
  f = {};
  f.max_pages = 1;
  EXPECT_EQ(search(f), (Ids{a_, ab_}));
  f = {};
  f.min_size_bytes = 1000;
  EXPECT_EQ(search(f), (Ids{ab_, deep_}));
  f = {};
  f.max_size_bytes = 5000;
  EXPECT_EQ(search(f), (Ids{a_, ab_}));
  f = {};
  f.folder = platform::make_path_key("/data/a");  // whole components: /data/ab stays outside
  EXPECT_EQ(search(f), (Ids{a_, deep_}));
  f = {};
  f.file_id = ab_;
  EXPECT_EQ(search(f), (Ids{ab_}));
}

TEST_F(FileFilterIndex, FiltersCombineWithEachOtherAndWithQueryWords) {
  using Ids = std::vector<std::int64_t>;
  SearchFilters f;
  f.folder = platform::make_path_key("/data/a");
  f.max_pages = 1;
  EXPECT_EQ(search(f), (Ids{a_}));
  f.min_pages = 2;  // above the maximum: both conditions hold, nothing passes
  EXPECT_TRUE(search(f).empty());

  EXPECT_EQ(search({}, "regulator file:spec"), (Ids{a_, ab_}));
  EXPECT_EQ(search({}, "regulator file:spec file:rev"), (Ids{a_}));
  EXPECT_EQ(search({}, "regulator author:jane"), (Ids{a_, ab_}));
  SearchFilters folder;
  folder.folder = platform::make_path_key("/data/ab");
  EXPECT_EQ(search(folder, "regulator file:spec"), (Ids{ab_}));
}

TEST_F(FileFilterIndex, SelectedIdsNeedQueryWords) {
  SearchFilters f;
  f.file_id = a_;
  EXPECT_FALSE(must(select_filtered_file_ids(conn_, f, parse_query("regulator"))));
  auto ids = must(select_filtered_file_ids(conn_, {}, parse_query("author:nobody")));
  ASSERT_TRUE(ids);
  EXPECT_TRUE(ids->empty());
  // A file without a recorded author never matches a non-empty author word.
  auto jane = must(select_filtered_file_ids(conn_, {}, parse_query("author:jane")));
  ASSERT_TRUE(jane);
  EXPECT_EQ(jane->size(), 2u);
}

}  // namespace
}  // namespace vorn::query
