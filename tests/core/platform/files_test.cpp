#include "core/platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/temp_home.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempHome;
using testing::write_text_file;

std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadWholeFile, TellsMissingApartFromUnreadable) {
  TempHome home;
  write_text_file(home.path() / "a.txt", "abc");
  ASSERT_TRUE(read_whole_file(home.path() / "a.txt"));
  EXPECT_EQ(*read_whole_file(home.path() / "a.txt"), "abc");

  EXPECT_TRUE(read_whole_file(home.path() / "missing.txt").error().not_found);
  // A file standing where a folder should be is "not there" as well.
  EXPECT_TRUE(read_whole_file(home.path() / "a.txt" / "x").error().not_found);

  fs::create_directory(home.path() / "folder");
  auto folder = read_whole_file(home.path() / "folder");
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().not_found);
  EXPECT_NE(folder.error().message.find("directory"), std::string::npos);
}

// A file below a chain of folders longer than the system's path limit, made a folder at a time
// through descriptors and removed by rm, which walks by descriptors too (the standard library
// cannot remove what lies past the limit).
class DeepFile {
 public:
  DeepFile(const fs::path& base, std::string_view contents) : top_(base / std::string(200, 'd')) {
    const std::string name = top_.filename().string();
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fs::path path = base;
    while (path.native().size() <= PATH_MAX) {
      EXPECT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
      const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(folder);
      folder = next;
      path /= name;
    }
    const int file = ::openat(folder, "deep.pdf", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::write(file, contents.data(), contents.size()),
              static_cast<ssize_t>(contents.size()));
    ::close(file);
    ::close(folder);
    path_ = path / "deep.pdf";
  }
  DeepFile(const DeepFile&) = delete;
  DeepFile& operator=(const DeepFile&) = delete;
  ~DeepFile() { EXPECT_EQ(std::system(("rm -rf '" + top_.string() + "'").c_str()), 0); }
  const fs::path& path() const { return path_; }

 private:
  fs::path top_;
  fs::path path_;
};

TEST(ReadRegularFileUpTo, ReadsOnlyRegularFilesWithinTheLimit) {
  TempHome home;
  const fs::path dir = home.path();
  write_text_file(dir / "a.pdf", "abc");
  write_text_file(dir / "empty.pdf", "");
  fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
  fs::create_directory(dir / "folder.pdf");
  ASSERT_EQ(::mkfifo((dir / "fifo.pdf").c_str(), 0600), 0);
  const DeepFile deep(dir, "deep bytes");

  struct Case {
    std::string what;
    fs::path path;
    std::uintmax_t limit;
    std::optional<std::string> bytes;  // none: the caller is told to stream it
  };
  const Case cases[] = {
      {"a file at the limit", dir / "a.pdf", 3, "abc"},
      {"a file over the limit", dir / "a.pdf", 2, std::nullopt},
      {"an empty file", dir / "empty.pdf", 3, ""},
      {"a link to a file", dir / "link.pdf", 3, "abc"},
      {"a folder", dir / "folder.pdf", 100, std::nullopt},
      // Opening a FIFO for reading would wait for a writer that never comes.
      {"a FIFO", dir / "fifo.pdf", 100, std::nullopt},
      {"a path longer than the system's limit", deep.path(), 100, "deep bytes"},
      // The kernel says 0 bytes and then delivers more: a file that grew while it was read.
      {"a file longer than its size said", "/proc/self/status", 1 << 20, std::nullopt},
  };
  for (const Case& c : cases) {
    auto read = read_regular_file_up_to(c.path, c.limit);
    ASSERT_TRUE(read) << c.what << ": " << read.error().message;
    EXPECT_EQ(*read, c.bytes) << c.what;
  }

  auto missing = read_regular_file_up_to(dir / "missing.pdf", 100);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("No such file"), std::string::npos)
      << missing.error().message;
}

TEST(CanCreateFilesIn, ProbesWithoutLeavingAFile) {
  TempHome home;
  write_text_file(home.path() / "kept.txt", "1");
  EXPECT_TRUE(can_create_files_in(home.path()));
  EXPECT_EQ(folder_names(home.path()), std::vector<std::string>{"kept.txt"});

  EXPECT_FALSE(can_create_files_in(home.path() / "missing"));
  EXPECT_FALSE(can_create_files_in(home.path() / "kept.txt"));
}

TEST(WriteFileAtomically, CreatesFoldersReplacesAndLeavesNoTemporaryFile) {
  TempHome home;
  const fs::path target = home.path() / "a/b/c.json";
  ASSERT_TRUE(write_file_atomically(target, "first"));
  ASSERT_TRUE(write_file_atomically(target, "second"));
  EXPECT_EQ(read_text_file(target), "second");
  EXPECT_EQ(folder_names(target.parent_path()), std::vector<std::string>{"c.json"});

  ASSERT_TRUE(write_file_atomically(target, ""));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST(WriteFileAtomically, FailedMoveLeavesTargetAndRemovesTemporaryFile) {
  TempHome home;
  const fs::path target = home.path() / "cfg/settings.json";
  fs::create_directories(target / "inside");  // a folder cannot be replaced by a file
  auto result = write_file_atomically(target, "new");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message.find("failed to move"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  EXPECT_EQ(folder_names(target.parent_path()), std::vector<std::string>{"settings.json"});
}

// A configuration folder that is a link to a folder that is gone: the error says so instead of
// the system's "File exists", and nothing is created at the link's target.
TEST(WriteFileAtomically, AFolderThatIsABrokenLinkIsNamedAsSuch) {
  TempHome home;
  const fs::path gone = home.path() / "moved-away" / "VornPdf";
  fs::create_directories(home.path() / ".config");
  fs::create_symlink(gone, home.path() / ".config" / "VornPdf");
  auto result = write_file_atomically(home.path() / ".config" / "VornPdf" / "settings.json", "{}");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message.find("File exists"), std::string::npos)
      << result.error().message;
  EXPECT_NE(
      result.error().message.find((home.path() / ".config" / "VornPdf").string() +
                                  " is a link to " + gone.string() + ", which does not exist"),
      std::string::npos)
      << result.error().message;
  EXPECT_FALSE(fs::exists(home.path() / "moved-away"));
}

TEST(WriteFileAtomically, FailedWriteLeavesOldFileAndRemovesTemporaryFile) {
  TempHome home;
  const fs::path target = home.path() / "cfg/settings.json";
  write_text_file(target, "old contents");
  // The child may write at most 1 KiB per file: the 64 KiB write fails half-way.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto result = write_file_atomically(target, std::string(64 * 1024, 'x'));
    const bool names_temp = !result && result.error().message.find(".tmp") != std::string::npos;
    ::_exit(names_temp ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should fail with an error naming the temp file";
  EXPECT_EQ(read_text_file(target), "old contents");
  EXPECT_EQ(folder_names(target.parent_path()), std::vector<std::string>{"settings.json"});
}

TEST(WriteFileAtomically, ProcessKilledMidSaveLeavesOldOrNewFileWhole) {
  TempHome home;
  const fs::path target = home.path() / "cfg/library.json";
  const std::string a(512 * 1024, 'a');
  const std::string b(768 * 1024, 'b');
  ASSERT_TRUE(write_file_atomically(target, a));
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) write_file_atomically(target, i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string now = read_text_file(target);
    EXPECT_TRUE(now == a || now == b) << "size " << now.size();
  }
}

TEST(MoveWithoutReplacing, RefusesAnExistingTarget) {
  TempHome home;
  write_text_file(home.path() / "from", "1");
  write_text_file(home.path() / "to", "2");
  auto refused = move_without_replacing(home.path() / "from", home.path() / "to");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().target_exists);
  EXPECT_EQ(read_text_file(home.path() / "to"), "2");

  ASSERT_TRUE(move_without_replacing(home.path() / "from", home.path() / "free"));
  EXPECT_FALSE(fs::exists(home.path() / "from"));
  EXPECT_EQ(read_text_file(home.path() / "free"), "1");

  auto missing = move_without_replacing(home.path() / "from", home.path() / "other");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().target_exists);
}

}  // namespace
}  // namespace vorn::platform
