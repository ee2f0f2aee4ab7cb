// The file checks of the window's tasks, on real files.
#include "app/controller/maintenance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/files.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

TEST(FileChecks, StampsAndFolderTests) {
  const fs::path dir = testing::make_temp_folder("checks");
  const fs::path file = dir / "a.pdf";
  testing::write_file(file, "12345");
  fs::last_write_time(
      file, std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1}}));
  EXPECT_EQ(read_file_stamp(file), (FileStamp{1'000'000'000, 5}));
  EXPECT_EQ(read_file_stamp(dir / "missing.pdf"), (FileStamp{0, 0}));
  fs::last_write_time(file, std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds{std::chrono::seconds{-100}}));
  EXPECT_EQ(read_file_stamp(file).modified_ns, 0u);  // before 1970

  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "link");
  EXPECT_TRUE(is_directory_path(dir / "folder"));
  EXPECT_FALSE(is_directory_path(file));
  EXPECT_FALSE(is_directory_path(dir / "missing"));
  EXPECT_FALSE(is_directory_path(dir / "link"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorn::app
