#include "core/worker/resources.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/ort/runtime_folder.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;

TEST(RuntimeResources, VariableWinsWhenItsFolderExists) {
  testing::ScopedEnv env;
  const fs::path exe_dir = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path dir = vorn::testing::make_temp_folder("resources-any");
  env.set("VORNPDF_RESOURCE_DIR", dir.string());
  EXPECT_EQ(ort::locate_runtime_resources(), dir);  // even though it holds none of the files
  env.set("VORNPDF_RESOURCE_DIR", (dir / "missing").string());
  const fs::path fallback = ort::locate_runtime_resources();
  EXPECT_TRUE(fallback == exe_dir || fallback == exe_dir / "resources") << fallback;
  env.set("VORNPDF_RESOURCE_DIR", std::nullopt);
  EXPECT_EQ(ort::locate_runtime_resources(), fallback);
  // Never the working directory.
  EXPECT_NE(ort::locate_runtime_resources(), fs::path("."));
}

TEST(RuntimeResources, EngineIsBoundOnceAndKept) {
  WorkerEngines engines;
  ASSERT_TRUE(bind_pdfium_in_worker(engines));
  const auto* first = engines.pdfium.get();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(bind_pdfium_in_worker(engines));
  EXPECT_EQ(engines.pdfium.get(), first);
}

}  // namespace
}  // namespace vorn::worker
