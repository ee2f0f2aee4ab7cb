// Scan roots, folder skip rules and entry classes.
#include "core/indexer/roots.h"

#include <gtest/gtest.h>

#include "core/platform/path_key.h"
#include "indexer_fixture.h"
#include "tests/support/required_setup.h"

namespace vorn::indexer::testing {
namespace {

TEST(FolderRules, SkippedNamesAtAnyDepthAndSystemNamesOnlyBelowTheDiskRoot) {
  struct Case {
    const char* name;
    bool at_drive_root;
    bool skipped;
  } cases[] = {
      {"Node_Modules", false, true},
      {"__PYCACHE__", false, true},
      {"Venv", false, true},
      {".git", false, true},
      {".Trash", false, true},
      {"venv2", false, false},
      {"Windows", true, true},
      {"Windows", false, false},
      {"Program Files (x86)", true, true},
      {"$Recycle.Bin", true, true},
      {"Trash", true, true},
      {"Trash", false, false},
      {"proc", true, true},
      {"tmp", true, true},
      {"tmp", false, false},
      {"papers", true, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_skipped_folder_name(c.name, c.at_drive_root), c.skipped)
        << c.name << " at_drive_root=" << c.at_drive_root;
  }
}

TEST(FolderRules, HomeFoldersAreSkippedOnlyDirectlyInTheHome) {
  const std::optional<std::string> home = "/home/me";
  EXPECT_TRUE(is_skipped_folder_path("/home/me/AppData", false, home));
  EXPECT_TRUE(is_skipped_folder_path("/home/me/snap", false, home));
  EXPECT_TRUE(is_skipped_folder_path("/home/me/Library/", false, home));
  EXPECT_FALSE(is_skipped_folder_path("/data/Library", false, home));
  EXPECT_FALSE(is_skipped_folder_path("/home/me/snapshots", false, home));
  EXPECT_FALSE(is_skipped_folder_path("/home/me/AppData", false, std::nullopt));
}

TEST(FolderRules, SystemTreesAreSkippedWhereverAWalkMeetsThem) {
  for (const char* p : {"/proc", "/sys", "/dev", "/run", "/tmp", "/var/lib", "/snap"}) {
    EXPECT_TRUE(is_skipped_folder_path(p, false, std::nullopt)) << p;
  }
  EXPECT_FALSE(is_skipped_folder_path("/var/log", false, std::nullopt));
  EXPECT_FALSE(is_skipped_folder_path("/data/proc", false, std::nullopt));
}

TEST(FolderRules, ATargetFolderIsSkippedOnlyWhenItHoldsACacheTagFile) {
  TempTree tree;
  write_file(tree.path() / "a" / "target" / "CACHEDIR.TAG", "Signature");
  fs::create_directories(tree.path() / "b" / "target" / "CACHEDIR.TAG");
  EXPECT_TRUE(is_skipped_folder_path(tree.path() / "a" / "target", false, std::nullopt));
  EXPECT_FALSE(is_skipped_folder_path(tree.path() / "b" / "target", false, std::nullopt));
}

TEST(FileNames, PdfsPlaceholdersAndOtherFiles) {
  const platform::EntryFacts facts{platform::DirEntryType::File, 42, 7, 1};
  EXPECT_EQ(classify_file_name("REPORT.PDF", facts).kind, EntryKind::Pdf);
  EXPECT_EQ(classify_file_name("report.pdf.bak", facts).kind, EntryKind::Skip);
  EXPECT_EQ(classify_file_name(".report.pdf.icloud", facts).kind, EntryKind::CloudOnly);
  EXPECT_EQ(classify_file_name(".pdf.icloud", facts).kind, EntryKind::Skip);
  EXPECT_EQ(classify_file_name(".x.icloud", facts).kind, EntryKind::Skip);
  EXPECT_EQ(classify_file_name("a.pdf", facts), (EntryKind{EntryKind::Pdf, 42, 7}));
  EXPECT_EQ(placeholder_file_name(".report.pdf.icloud"), "report.pdf");
  EXPECT_EQ(placeholder_file_name(".icloud"), std::nullopt);
  EXPECT_EQ(placeholder_file_name(".\xC3\xA9.icloud"), "\xC3\xA9");
  EXPECT_EQ(placeholder_file_name(".ab\xC3.icloud"), std::nullopt);  // a cut inside a character
  EXPECT_EQ(resolve_placeholder_name("/d/.report.pdf.icloud"), fs::path("/d/report.pdf"));
  EXPECT_EQ(resolve_placeholder_name("/d/plain.pdf"), fs::path("/d/plain.pdf"));
}

TEST(FileNames, ALinkToAPdfIsSkippedAndAScanPathReportsItsOwnError) {
  TempTree tree;
  write_pdf(tree.path() / "real.pdf", {"x"});
  fs::create_symlink(tree.path() / "real.pdf", tree.path() / "link.pdf");
  EXPECT_EQ(classify_scan_path(tree.path() / "real.pdf")->kind, EntryKind::Pdf);
  EXPECT_EQ(classify_scan_path(tree.path() / "link.pdf")->kind, EntryKind::Skip);
  EXPECT_EQ(classify_scan_path(tree.path())->kind, EntryKind::Folder);
  auto missing = classify_scan_path(tree.path() / "missing.pdf");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found);
}

TEST(ScanRoots, NestedAndRepeatedFoldersCollapseUnlessASkippedFolderSeparatesThem) {
  using P = std::vector<fs::path>;
  EXPECT_EQ(normalize_folder_roots(P{"/Docs", "/Docs", "/Docs/Sub"}, {}), P{"/Docs"});
  EXPECT_EQ(normalize_folder_roots(P{"/Docs", "/docs"}, {}), (P{"/Docs", "/docs"}));  // case counts
  EXPECT_EQ(normalize_folder_roots(P{"/Work", "/Work/.cache/papers"}, {}),
            (P{"/Work", "/Work/.cache/papers"}));
  EXPECT_EQ(normalize_folder_roots(P{"/Work/Sub", "/Work"}, {}), P{"/Work"});
  EXPECT_EQ(normalize_folder_roots(P{"/Work/", "/Work/Sub"}, {}), P{"/Work/"});
  EXPECT_EQ(normalize_folder_roots(P{"/", "/tmp/papers"}, {}), (P{"/", "/tmp/papers"}));
  EXPECT_TRUE(normalize_folder_roots(P{}, {}).empty());
}

// "." and ".." name the folder the system reaches through them: beside the folder they lead
// into, such a root is nested in it like any other. After a link, ".." leads to the parent of the
// link's target; a path that leads nowhere stays as written.
TEST(ScanRoots, RootsWrittenWithDotsAreTheFoldersTheyName) {
  TempTree tree;
  const fs::path nest = tree.path() / "nest";
  fs::create_directories(nest / "sub");
  fs::create_directories(tree.path() / "elsewhere" / "deep");
  fs::create_directories(tree.path() / "elsewhere" / "x");
  fs::create_directory_symlink(tree.path() / "elsewhere" / "deep", nest / "link");
  using P = std::vector<fs::path>;
  const struct {
    P folders, kept;
  } cases[] = {
      {{nest, nest / "sub" / ".." / "sub"}, {nest}},
      {{nest / "sub" / ".." / "sub", nest}, {nest}},
      {{nest / "." / "sub"}, {nest / "sub"}},
      {{nest / "sub" / ".."}, {nest}},
      {{nest / "link" / ".." / "x"}, {fs::canonical(tree.path() / "elsewhere" / "x")}},
      {{nest / "missing" / ".." / "sub"}, {nest / "missing" / ".." / "sub"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_folder_roots(c.folders, {}), c.kept) << c.folders.front();
  }
  // Nothing the walk lists has such a path: a row stored under one is no file of the roots.
  EXPECT_FALSE(is_path_under_roots(nest / "sub" / ".." / "sub" / "c.pdf", {nest}, {}));
  EXPECT_TRUE(is_path_under_roots(nest / "sub" / "c.pdf", {nest}, {}));
  // An excluded folder written so excludes the folder it names.
  config::AppSettings settings;
  settings.exclude_roots = {nest / "sub" / ".." / "sub"};
  EXPECT_EQ(compute_folder_path_keys(settings).front().key, (nest / "sub").native());
}

TEST(ScanRoots, AFolderInsideAnExcludedOneStaysARootOfItsOwn) {
  using P = std::vector<fs::path>;
  const struct {
    P folders, excluded, kept;
  } cases[] = {
      {{"/Work", "/Work/a/b"}, {"/Work/a"}, {"/Work", "/Work/a/b"}},
      {{"/Work/", "/Work/a/b/"}, {"/Work/a/"}, {"/Work/", "/Work/a/b/"}},
      {{"/Work", "/Work/a/b"}, {"/Work"}, {"/Work", "/Work/a/b"}},
      // An exclusion that is the inner folder itself, or lies beside or inside it, separates
      // nothing.
      {{"/Work", "/Work/a/b"}, {"/Work/a/b"}, {"/Work"}},
      {{"/Work", "/Work/a/b"}, {"/Work/a/c", "/Work/a/b/x"}, {"/Work"}},
      {{"/Work", "/Work/a/b"}, {"/Other"}, {"/Work"}},
  };
  for (const auto& c : cases) {
    std::vector<platform::PathKey> excluded;
    for (const auto& e : c.excluded) excluded.push_back(platform::make_path_key(e));
    EXPECT_EQ(normalize_folder_roots(c.folders, excluded), c.kept) << c.excluded.front();
  }
}

TEST(ScanRoots, AnExclusionCountsOnlyInsideTheInnermostRootHoldingThePath) {
  const std::vector<fs::path> roots = {"/Work", "/Work/a/b"};
  const std::vector<platform::PathKey> excluded = {platform::make_path_key("/Work/a"),
                                                   platform::make_path_key("/Work/a/b/x")};
  const struct {
    const char* path;
    bool wanted;
  } cases[] = {
      {"/Work/top.pdf", true},
      {"/Work/a", false},
      {"/Work/a/own.pdf", false},
      {"/Work/a/c/sibling.pdf", false},
      {"/Work/a/b", true},
      {"/Work/a/b/in.pdf", true},
      {"/Work/a/b/d/deep.pdf", true},
      {"/Work/a/b/x/out.pdf", false},
      {"/Work/a/bb/near.pdf", false},
      {"/Other/a.pdf", false},
  };
  std::vector<platform::PathKey> root_keys;
  for (const auto& r : roots) root_keys.push_back(platform::make_path_key(r));
  for (const auto& c : cases) {
    EXPECT_EQ(is_path_under_roots(c.path, roots, excluded), c.wanted) << c.path;
    EXPECT_EQ(is_path_excluded(c.path, root_keys, excluded),
              !c.wanted && std::string_view(c.path) != "/Other/a.pdf")
        << c.path;
  }
  // With no root holding the path, every exclusion around it counts.
  EXPECT_TRUE(is_path_excluded("/Work/a/b/in.pdf", {}, excluded));
}

TEST(ScanRoots, PathsUnderRootsRespectExclusionsAndSkippedFolders) {
  const std::vector<fs::path> roots = {"/Work"};
  const std::vector<platform::PathKey> excluded = {platform::make_path_key("/Work/private")};
  EXPECT_TRUE(is_path_under_roots("/Work/a.pdf", roots, excluded));
  EXPECT_TRUE(is_path_under_roots("/Work", roots, excluded));
  EXPECT_TRUE(is_path_under_roots("/Work/deep/er/a.pdf", roots, excluded));
  EXPECT_FALSE(is_path_under_roots("/Work/private/a.pdf", roots, excluded));
  EXPECT_FALSE(is_path_under_roots("/Work/node_modules/a.pdf", roots, excluded));
  EXPECT_FALSE(is_path_under_roots("/Work/.hidden/a.pdf", roots, excluded));
  EXPECT_FALSE(is_path_under_roots("/Other/a.pdf", roots, excluded));
  // The longest root decides: a skipped folder above it does not count.
  EXPECT_TRUE(
      is_path_under_roots("/Work/.cache/papers/a.pdf", {"/Work", "/Work/.cache/papers"}, {}));
  EXPECT_FALSE(is_path_under_roots("/proc/a.pdf", {"/"}, {}));
}

TEST(ScanRoots, FoldersNamingDownloadsDesktopOrDocumentsComeFirst) {
  EXPECT_EQ(default_folder_priority("/home/me/Downloads/Papers"), 10);
  EXPECT_EQ(default_folder_priority("/data/desktop-apps"), 10);
  EXPECT_EQ(default_folder_priority("/data/Papers"), 0);
}

TEST(ScanRoots, ExcludedKeysFollowTheSettingsOrder) {
  config::AppSettings s;
  s.exclude_roots = {"/b", "/a"};
  auto keys = compute_folder_path_keys(s);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].key, "/b");
  EXPECT_EQ(keys[1].key, "/a");
}

}  // namespace
}  // namespace vorn::indexer::testing

namespace vorn::indexer::testing {
namespace {

TEST(FolderEntries, AFolderOnAnotherFileSystemIsAMountPointAndIsNotEntered) {
  // Mount points that most Linux systems have; the test needs one whose folder differs in
  // device from the folder it sits in.
  for (const fs::path mount : {"/dev/shm", "/dev/pts", "/sys/fs/cgroup"}) {
    auto listing = platform::DirListing::open(mount.parent_path());
    if (!listing) continue;
    while (auto entry = listing->next()) {
      if (!*entry || (*entry)->name != mount.filename().native()) continue;
      auto facts = listing->facts((*entry)->name);
      if (!facts || facts->device == listing->device()) break;
      EXPECT_EQ(classify_folder_entry(*listing, **entry, mount.native(), false).kind,
                EntryKind::Skip);
      return;
    }
  }
  // Every CI machine has these mount points: there their absence is a broken setup.
  VORN_SKIP_UNLESS_CI() << "no mount point below a listable folder on this system";
}

TEST(FolderEntries, AFolderOnTheSameFileSystemIsEntered) {
  TempTree tree;
  fs::create_directories(tree.path() / "sub");
  auto listing = platform::DirListing::open(tree.path());
  ASSERT_TRUE(listing);
  auto entry = listing->next();
  ASSERT_TRUE(entry && *entry);
  EXPECT_EQ(classify_folder_entry(*listing, **entry, (tree.path() / "sub").native(), false).kind,
            EntryKind::Folder);
}

}  // namespace
}  // namespace vorn::indexer::testing
