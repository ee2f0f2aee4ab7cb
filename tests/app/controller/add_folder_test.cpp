// Adding a folder: the normalised folder list, the toast, and an excluded folder the user adds
// leaving the excluded list (else it would stay unindexed behind an "Indexing" toast), while an
// excluded folder around the added one stays excluded.
#include "app/controller/add_folder.h"

#include <gtest/gtest.h>

namespace vorn::app {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

TEST(AddFolder, ListAndToastByCase) {
  const struct {
    Paths roots, excluded;
    fs::path folder;
    Paths roots_after, excluded_after;
    std::string toast;
  } cases[] = {
      {{"/home/u/docs"},
       {},
       "/home/u/papers",
       {"/home/u/docs", "/home/u/papers"},
       {},
       "Indexing papers"},
      // Listed folders inside the new one are folded into it.
      {{"/home/u/docs/a", "/home/u/x"},
       {},
       "/home/u/docs",
       {"/home/u/x", "/home/u/docs"},
       {},
       "Indexing docs"},
      {{"/home/u/docs"}, {}, "/home/u/docs", {"/home/u/docs"}, {}, "Indexing docs"},
      {{"/home/u/docs"}, {}, "/home/u/docs/", {"/home/u/docs"}, {}, "Indexing docs"},
      {{"/home/u/docs"},
       {},
       "/home/u/docs/sub",
       {"/home/u/docs"},
       {},
       "Already indexed as part of /home/u/docs"},
      // The excluded folder itself leaves the excluded list; one above it or inside it stays,
      // and a folder added inside an excluded one is kept beside the root that holds both.
      {{},
       {"/home/u/docs", "/home/u/other"},
       "/home/u/docs",
       {"/home/u/docs"},
       {"/home/u/other"},
       "Indexing docs"},
      {{}, {"/home/u"}, "/home/u/docs", {"/home/u/docs"}, {"/home/u"}, "Indexing docs"},
      {{"/home/u"},
       {"/home/u/a"},
       "/home/u/a/b",
       {"/home/u", "/home/u/a/b"},
       {"/home/u/a"},
       "Indexing b"},
      {{"/home/u"},
       {"/home/u/a"},
       "/home/u/a/",
       {"/home/u"},
       {},
       "Already indexed as part of /home/u"},
      {{},
       {"/home/u/docs/private"},
       "/home/u/docs",
       {"/home/u/docs"},
       {"/home/u/docs/private"},
       "Indexing docs"},
  };
  for (const auto& c : cases) {
    config::AppSettings settings;
    settings.roots = c.roots;
    settings.exclude_roots = c.excluded;
    const FolderAddition plan = plan_folder_addition(settings, c.folder);
    EXPECT_EQ(plan.settings.roots, c.roots_after) << c.folder;
    EXPECT_EQ(plan.settings.exclude_roots, c.excluded_after) << c.folder;
    EXPECT_EQ(plan.toast, c.toast) << c.folder;
  }
}

}  // namespace
}  // namespace vorn::app
