#include "core/cli/index_bench.h"

#include <gtest/gtest.h>

namespace vorn::cli {
namespace {

TEST(IndexReport, SevenLinesWithPerPageTimesAndZeroDivisorsAsZero) {
  IndexBenchFigures f;
  f.db_path = "/data/index.db";
  EXPECT_EQ(format_index_report(f),
            "files=0 pages=0\n"
            "tier1=0.00s\n"
            "info=0.00s runs=0 ms/page=0.00\n"
            "embed=0.00s runs=0 ms/page=0.00\n"
            "ocr=0.00s runs=0 ms/page=0.00\n"
            "figures=0.00s runs=0 processed=0 ms/page=0.00\n"
            "db=/data/index.db\n");

  f.files = 3;
  f.pages = 40;
  f.processed = 8;
  f.tier1_seconds = 1.234;
  f.info = {0.5, 1};
  f.embed = {2.0, 4};
  f.ocr = {4.0, 2};
  f.figures = {0.2, 3};
  EXPECT_EQ(format_index_report(f),
            "files=3 pages=40\n"
            "tier1=1.23s\n"
            "info=0.50s runs=1 ms/page=12.50\n"
            "embed=2.00s runs=4 ms/page=50.00\n"
            "ocr=4.00s runs=2 ms/page=100.00\n"
            "figures=0.20s runs=3 processed=8 ms/page=25.00\n"
            "db=/data/index.db\n");
}

}  // namespace
}  // namespace vorn::cli
