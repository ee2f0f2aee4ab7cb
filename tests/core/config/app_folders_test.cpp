#include "core/config/app_folders.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace vorn::config {
namespace {

namespace fs = std::filesystem;
using testing::read_text_file;
using testing::TempHome;

TEST(ProjectDirs, LieInTheXdgBaseFoldersOrBelowHome) {
  TempHome home;
  auto folders = get_project_dirs();
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->config_dir, home.path() / ".config/VornPdf");
  EXPECT_EQ(folders->local_data_dir, home.path() / ".local/share/VornPdf");
  EXPECT_FALSE(fs::exists(folders->config_dir));  // the lookup creates nothing

  home.env().set("XDG_CONFIG_HOME", "/x/cfg");
  home.env().set("XDG_DATA_HOME", "/x/data");
  folders = get_project_dirs();
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->config_dir, fs::path("/x/cfg/VornPdf"));
  EXPECT_EQ(folders->local_data_dir, fs::path("/x/data/VornPdf"));
}

TEST(ProjectDirs, NothingWhenEitherBaseFolderIsUnknown) {
  struct Case {
    std::optional<std::string> home, config, data;
    bool found;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, false},
      {std::nullopt, "/x/cfg", std::nullopt, false},
      {std::nullopt, std::nullopt, "/x/data", false},
      {std::nullopt, "/x/cfg", "/x/data", true},
      {"", std::nullopt, std::nullopt, false},
  };
  TempHome home;
  for (const Case& c : cases) {
    home.env().set("HOME", c.home);
    home.env().set("XDG_CONFIG_HOME", c.config);
    home.env().set("XDG_DATA_HOME", c.data);
    EXPECT_EQ(get_project_dirs().has_value(), c.found)
        << c.config.value_or("-") << " " << c.data.value_or("-");
  }
}

TEST(ProjectDirs, PathHelpersOnlyJoinNames) {
  const AppFolders folders{"/c", "/d"};
  EXPECT_EQ(get_models_dir(folders), fs::path("/d/models"));
  EXPECT_EQ(get_index_db_path(folders), fs::path("/d/index_v2.db"));
  EXPECT_EQ(get_main_log_path(folders), fs::path("/d/logs/vornpdf.log"));
  EXPECT_EQ(get_worker_log_path(folders), fs::path("/d/logs/vornpdf-worker.log"));
}

TEST(OcrGpuAttempts, PathCreatesTheDataFolderAndMarkerHasNoLineEnd) {
  TempHome home;
  auto path = get_ocr_gpu_attempts_path();
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, home.path() / ".local/share/VornPdf/ocr-gpu-attempts");
  EXPECT_TRUE(fs::is_directory(path->parent_path()));

  write_ocr_gpu_attempts(*path, "0.6.1-12345", 0);
  EXPECT_EQ(read_text_file(*path), "0.6.1-12345 0");
  write_ocr_gpu_attempts(*path, "0.6.1-12345", 2);
  EXPECT_EQ(read_text_file(*path), "0.6.1-12345 2");

  // A marker that cannot be written is dropped without a word.
  write_ocr_gpu_attempts(home.path() / "no/such/folder/marker", "s", 1);

  home.env().set("HOME", std::nullopt);
  EXPECT_EQ(get_ocr_gpu_attempts_path(), std::nullopt);
}

TEST(OcrGpuAttempts, NothingWhenTheDataFolderCannotBeCreated) {
  TempHome home;
  testing::write_text_file(home.path() / "blocker", "a file where a folder should be");
  home.env().set("XDG_DATA_HOME", (home.path() / "blocker").string());
  EXPECT_EQ(get_ocr_gpu_attempts_path(), std::nullopt);
}

}  // namespace
}  // namespace vorn::config
