#include "core/platform/output_file.h"

#include <gtest/gtest.h>

#include "core/platform/instance_lock.h"
#include "support/temp_home.h"

namespace vorn::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempHome;
using testing::write_text_file;

// Bytes written at an offset leave a hole of zeros before them, and the permission bits set
// are the ones asked for, whatever the umask.
TEST(OutputFile, NewFileTakesBytesAtAnOffsetAndExactPermissions) {
  TempHome home;
  const fs::path path = home.path() / "entry.bin";
  auto file = OutputFile::open(path, OutputFile::Mode::CreateNew);
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(file->seek(4));
  ASSERT_TRUE(file->write("xy", 2));
  ASSERT_TRUE(file->set_permissions(0751));
  ASSERT_TRUE(file->close());
  EXPECT_FALSE(file->is_open());
  EXPECT_EQ(read_text_file(path), std::string("\0\0\0\0xy", 6));
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0751));
}

// A new file never replaces what has the name, and never writes through a link, not even a
// link to nowhere.
TEST(OutputFile, NewFileRefusesAnExistingNameAndLinks) {
  TempHome home;
  write_text_file(home.path() / "earlier.bin", "kept");
  fs::create_symlink(home.path() / "elsewhere.bin", home.path() / "dangling.bin");
  fs::create_symlink(home.path() / "earlier.bin", home.path() / "link.bin");
  for (const char* name : {"earlier.bin", "dangling.bin", "link.bin"}) {
    auto file = OutputFile::open(home.path() / name, OutputFile::Mode::CreateNew);
    EXPECT_FALSE(file) << name;
  }
  EXPECT_EQ(read_text_file(home.path() / "earlier.bin"), "kept");
  EXPECT_FALSE(fs::exists(fs::symlink_status(home.path() / "elsewhere.bin")));
}

// The lock on a folder's marker file: held once at a time, and refused at a link when links
// are not to be followed, without creating the link's target.
TEST(InstanceLock, HeldOnceAndNeverThroughARefusedLink) {
  TempHome home;
  const fs::path marker = home.path() / ".lock";
  auto first = InstanceLock::acquire(marker, false, false);
  ASSERT_TRUE(first && *first);
  auto second = InstanceLock::acquire(marker, false, false);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second) << "a second holder while the first holds it";
  first->reset();
  auto third = InstanceLock::acquire(marker, false, false);
  ASSERT_TRUE(third && *third);

  const fs::path target = home.path() / "target.lock";
  fs::create_symlink(target, home.path() / "link.lock");
  EXPECT_FALSE(InstanceLock::acquire(home.path() / "link.lock", false, false));
  EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
  auto followed = InstanceLock::acquire(home.path() / "link.lock", false);
  ASSERT_TRUE(followed && *followed);
  EXPECT_TRUE(fs::exists(target));
}

}  // namespace
}  // namespace vorn::platform
