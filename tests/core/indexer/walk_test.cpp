// The parallel folder walk against a real folder tree.
#include "core/indexer/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/db/stats.h"
#include "core/platform/dir_list.h"
#include "core/platform/path_key.h"
#include "indexer_fixture.h"

namespace vorn::indexer::testing {
namespace {

class WalkTest : public ::testing::Test {
 protected:
  Result<WalkResult> walk(const std::vector<fs::path>& roots, const KnownFiles& known = {},
                          const std::vector<platform::PathKey>& excluded = {}) {
    WalkProgress progress(channel_.sender, clock_);
    return walk_folder_roots(roots, known, excluded, cancel_, progress);
  }
  static std::vector<std::string> names(const WalkResult& r) {
    std::vector<std::string> out;
    for (const auto& f : r.files) out.push_back(f.path.path.filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  db::FileRow row_for(const fs::path& p, std::int64_t version, db::FileStatus status) {
    const auto facts = platform::read_entry_facts(p);
    db::FileRow row;
    row.path = platform::make_path_key(p);
    row.mtime_secs = facts->mtime_secs;
    row.size_bytes = static_cast<std::int64_t>(facts->size_bytes);
    row.extract_version = version;
    row.status = status;
    return row;
  }

  TempTree tree_;
  SystemClock clock_;
  EventChannel channel_ = make_event_channel();
  std::atomic<bool> cancel_{false};
};

TEST_F(WalkTest, FindsEveryPdfOfADeepWideTree) {
  for (int i = 0; i < 40; ++i) {
    const fs::path dir = tree_.path() / ("d" + std::to_string(i % 8)) / ("e" + std::to_string(i));
    write_pdf(dir / ("f" + std::to_string(i) + ".pdf"), {"x"});
    write_file(dir / "skip.txt", "x");
  }
  auto r = walk({tree_.path()});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files.size(), 40u);
  EXPECT_EQ(r->seen.size(), 40u);
  EXPECT_TRUE(r->unreadable.empty());
}

// Folders deeper than a path the system takes in one piece are listed like any other.
TEST_F(WalkTest, FindsEveryPdfPastThePathLengthLimit) {
  const std::string long_name(200, 'n');
  const auto make_in = [](int dir, const std::string& name) {
    ::mkdirat(dir, name.c_str(), 0755);
    return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  const auto pdf_in = [](int dir, const std::string& name) {
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
  };
  // A chain of 30 folders of 200-byte names (6,000 bytes of path) with a PDF in each.
  int dir = ::open(tree_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 30; ++i) {
    const int next = make_in(dir, long_name);
    ::close(dir);
    dir = next;
    ASSERT_GE(dir, 0);
    pdf_in(dir, "deep" + std::to_string(i) + ".pdf");
  }
  ::close(dir);

  WalkProgress progress(channel_.sender, clock_);
  auto r = walk_folder_roots({tree_.path()}, {}, {}, cancel_, progress);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files.size(), 30u);
  EXPECT_TRUE(r->unreadable.empty());
  EXPECT_EQ(progress.folders.load(), 31u);
  EXPECT_TRUE(std::any_of(r->files.begin(), r->files.end(), [](const ScannedFile& f) {
    return f.path.path.filename() == "deep29.pdf" && f.path.key.size() > 6000;
  }));

  // Paths that long cannot be removed by path: each folder goes from the one above it.
  dir = ::open(tree_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 30; ++i) {
    const int next = ::openat(dir, long_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  for (int i = 29; i >= 0; --i) {
    ::unlinkat(dir, ("deep" + std::to_string(i) + ".pdf").c_str(), 0);
    const int up = ::openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = up;
    ::unlinkat(dir, long_name.c_str(), AT_REMOVEDIR);
  }
  ::close(dir);
}

TEST_F(WalkTest, MissingAndEmptyRootsAreUnreadableOnlyWhenTheIndexHoldsFilesUnderThem) {
  const fs::path empty = tree_.path() / "empty";
  fs::create_directories(empty);
  KnownFiles known;
  db::FileRow row;
  row.path = platform::make_path_key(empty / "a.pdf");
  known.emplace(row.path.key, row);

  auto without_rows = walk({empty, tree_.path() / "missing"});
  ASSERT_TRUE(without_rows);
  ASSERT_EQ(without_rows->unreadable.size(), 1u);
  EXPECT_EQ(without_rows->unreadable[0].path, tree_.path() / "missing");

  auto with_rows = walk({empty}, known);
  ASSERT_TRUE(with_rows);
  ASSERT_EQ(with_rows->unreadable.size(), 1u);
  EXPECT_EQ(with_rows->unreadable[0].path, empty);
}

TEST_F(WalkTest, ExcludedFoldersAreNeverListed) {
  write_pdf(tree_.path() / "top.pdf", {"x"});
  write_pdf(tree_.path() / "private" / "secret.pdf", {"x"});
  const std::vector<platform::PathKey> excluded = {
      platform::make_path_key(tree_.path() / "private")};
  auto r = walk({tree_.path()}, {}, excluded);
  ASSERT_TRUE(r);
  EXPECT_EQ(names(*r), std::vector<std::string>{"top.pdf"});
  // A root inside an excluded folder yields nothing at all.
  auto inside = walk({tree_.path() / "private"}, {}, excluded);
  ASSERT_TRUE(inside);
  EXPECT_TRUE(inside->files.empty());
  EXPECT_TRUE(inside->unreadable.empty());
}

TEST_F(WalkTest, KnownUnchangedFilesAreSeenButNotReported) {
  const fs::path a = tree_.path() / "a.pdf";
  write_pdf(a, {"x"});
  const std::string key = platform::make_path_key(a).key;
  struct Case {
    std::int64_t version;
    db::FileStatus status;
    bool reported;
  } cases[] = {{db::kExtractVersion, db::FileStatus::Indexed, false},
               {db::kExtractVersion - 1, db::FileStatus::Indexed, true},
               {db::kExtractVersion - 1, db::FileStatus::PartialOcr, true},
               {1, db::FileStatus::Error, false},
               {1, db::FileStatus::Encrypted, false},
               {1, db::FileStatus::CloudOnly, false}};
  for (const auto& c : cases) {
    KnownFiles known;
    known.emplace(key, row_for(a, c.version, c.status));
    auto r = walk({tree_.path()}, known);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->files.size(), c.reported ? 1u : 0u) << c.version;
    EXPECT_TRUE(r->seen.contains(key));
  }
  KnownFiles changed;
  changed.emplace(key, row_for(a, db::kExtractVersion, db::FileStatus::Indexed));
  changed.at(key).size_bytes += 1;
  EXPECT_EQ(walk({tree_.path()}, changed)->files.size(), 1u);
}

TEST_F(WalkTest, ACloudPlaceholderIsSeenUnderTheNameItStandsFor) {
  write_file(tree_.path() / ".report.pdf.icloud", "placeholder");
  auto r = walk({tree_.path()});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->files.empty());
  EXPECT_TRUE(r->seen.contains(platform::make_path_key(tree_.path() / "report.pdf").key));
}

TEST_F(WalkTest, ARaisedCancelReturnsAtOnce) {
  write_pdf(tree_.path() / "a" / "a.pdf", {"x"});
  cancel_.store(true);
  auto r = walk({tree_.path()});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->files.empty());
}

TEST_F(WalkTest, ASingleFolderWalkIgnoresFilesMissingPathsAndLinks) {
  write_pdf(tree_.path() / "real" / "a.pdf", {"x"});
  fs::create_directory_symlink(tree_.path() / "real", tree_.path() / "link");
  WalkProgress progress(channel_.sender, clock_);
  EXPECT_EQ(walk_single_folder(tree_.path() / "real", {}, {}, {}, cancel_, progress)->files.size(),
            1u);
  EXPECT_TRUE(
      walk_single_folder(tree_.path() / "link", {}, {}, {}, cancel_, progress)->files.empty());
  EXPECT_TRUE(walk_single_folder(tree_.path() / "real" / "a.pdf", {}, {}, {}, cancel_, progress)
                  ->files.empty());
  EXPECT_TRUE(
      walk_single_folder(tree_.path() / "nope", {}, {}, {}, cancel_, progress)->files.empty());
}

TEST(WalkThreads, AtMostSixteenAndFourWhenTheSystemCannotTell) {
  EXPECT_EQ(walk_thread_count(64), 16u);
  EXPECT_EQ(walk_thread_count(0), 4u);
  EXPECT_EQ(walk_thread_count(6), 6u);
}

}  // namespace
}  // namespace vorn::indexer::testing

namespace vorn::indexer::testing {
namespace {

TEST_F(WalkTest, AChosenRootThatIsALinkIsWalkedUnderItsOwnPath) {
  write_pdf(tree_.path() / "target" / "a.pdf", {"x"});
  fs::create_directory_symlink(tree_.path() / "target", tree_.path() / "chosen");
  auto r = walk({tree_.path() / "chosen"});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->files.size(), 1u);
  EXPECT_EQ(r->files[0].path.path, tree_.path() / "chosen" / "a.pdf");
}

}  // namespace
}  // namespace vorn::indexer::testing
