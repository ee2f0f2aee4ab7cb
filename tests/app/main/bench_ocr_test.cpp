// The OCR benchmark run end to end by the real executable and its own worker processes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/main/executable.h"

namespace {

using namespace vorn::test;
namespace fs = std::filesystem;

TEST_F(Executable, OcrBenchmarkRasterizesTheLetterPageAndCleansUp) {
  const fs::path tmp = home_ / "tmp";
  fs::create_directories(tmp);
  const Outcome o =
      run({"--bench-ocr"}, VORN_EXE_PATH,
          "TMPDIR=" + quote(tmp.string()) + " VORNPDF_RESOURCE_DIR=" + quote(VORN_RESOURCE_DIR));
  const std::string rule(66, '=');
  EXPECT_TRUE(o.out.starts_with(rule +
                                "\n         VornPdf v2 \u2014 Local Offline OCR Benchmark "
                                "(PP-OCRv6)     \n" +
                                rule +
                                "\nBenchmarking OCR on 1275x1650 rasterized scanned page "
                                "(150 DPI)...\nCold Start Latency (Process spawn + ORT "
                                "load + model load + 1 page OCR): "))
      << o.out << o.err;
  // Everything the run made in the temporary folder is gone, whatever the outcome.
  EXPECT_FALSE(holds_scratch_folder(tmp));
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_NE(o.out.find("Cold Recognized text: \""), std::string::npos);
  EXPECT_NE(o.out.find("calibration"), std::string::npos);
  EXPECT_NE(o.out.find("\nRunning 10 warm OCR iterations...\n  Iteration  1: "), std::string::npos);
  EXPECT_NE(o.out.find("\n  Iteration 10: "), std::string::npos);
  EXPECT_NE(o.out.find("  Lines per page:   6\n"), std::string::npos);
  EXPECT_EQ(o.out.find("DirectML"), std::string::npos);
  EXPECT_TRUE(o.out.ends_with(rule + "\n"));
}

}  // namespace
