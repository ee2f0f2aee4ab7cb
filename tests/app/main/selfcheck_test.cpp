// The self-check run by the real executable: its own document, index and worker processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/main/executable.h"

namespace {

using namespace vorn::test;
namespace fs = std::filesystem;

TEST_F(Executable, SelfCheckPassesItsStepsAndLeavesNothingBehind) {
  const fs::path tmp = home_ / "tmp";
  fs::create_directories(tmp);
  const Outcome o =
      run({"--selfcheck"}, VORN_EXE_PATH,
          "TMPDIR=" + quote(tmp.string()) + " VORNPDF_RESOURCE_DIR=" + quote(VORN_RESOURCE_DIR));
  const std::string through_4d =
      "=== Running VornPdf Self-Check ===\n"
      "1. Initializing SQLite index and WorkerPool\n"
      "2. Creating synthetic 2-page PDF (Page 1: native, Page 2: rasterized image scan)\n"
      "3. Applying first-run settings, then reconciling\n"
      "   -> 1 file(s) indexed after set_settings\n"
      "4. Verifying Tier 1 search for 'photonic'\n"
      "   -> Found Page 1 (Native): VornPdf native \u00ABphotonic\u00BB sensor";
  EXPECT_TRUE(o.out.starts_with(through_4d)) << o.out << o.err;
  for (const std::string line : {"4b. Verifying metadata filters\n   -> Metadata filters OK\n",
                                 "4c. Verifying smart search\n   -> Smart search OK\n",
                                 "4d. Verifying value ranges and units\n   -> Ranges, units and "
                                 "page sections OK\n5. Driving OCR over the scanned Page 2\n"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  }
  // Whatever the outcome, the scratch folder with the database and the sample is gone.
  EXPECT_FALSE(holds_scratch_folder(tmp));
  ASSERT_EQ(o.exit_code, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("   -> Found Page 2 (OCR): "), std::string::npos);
  EXPECT_NE(o.out.find("6. Verifying preview page count and highlight geometry\n   -> Preview "
                       "1275x1650, 2 pages, 8415000 RGBA bytes, 1 highlight box(es) inside the "
                       "bitmap and on ink\n6b. Verifying outline and page words\n"),
            std::string::npos);
  EXPECT_TRUE(o.out.ends_with(" words, 1 outline entries\nSELFCHECK OK\n")) << o.out;
}

}  // namespace
