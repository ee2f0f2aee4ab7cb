// Whether a dropped path is a folder, on real files.
#include "app/controller/path_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"

namespace vorn::app {
namespace {

namespace fs = std::filesystem;

TEST(FileChecks, AFolderOrALinkToOneIsAFolder) {
  const fs::path dir = testing::make_temp_folder("checks");
  testing::write_file(dir / "a.pdf", "12345");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "link");
  fs::create_directory_symlink(dir / "missing", dir / "broken");
  EXPECT_TRUE(is_directory_path(dir / "folder"));
  EXPECT_TRUE(is_directory_path(dir / "link"));
  EXPECT_FALSE(is_directory_path(dir / "a.pdf"));
  EXPECT_FALSE(is_directory_path(dir / "missing"));
  EXPECT_FALSE(is_directory_path(dir / "broken"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vorn::app
