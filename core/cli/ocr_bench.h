#pragma once
// The OCR benchmark mode: one letter page of text, rasterized by the interactive worker into a
// scanned PDF, recognised once cold and ten times warm by the indexer's worker; a fixed-layout
// report on standard output.
#include <cstdint>
#include <string>
#include <vector>

#include "core/cli/pdf_writer.h"
#include "core/cli/worker_io.h"
#include "core/error.h"

namespace vorn::cli {

inline constexpr int kWarmOcrRuns = 10;

// The one-page text document the benchmark rasterizes, and the image-only page made from it.
std::string build_bench_source_pdf();
std::string build_bench_scanned_pdf(const RgbImage& image);

struct OcrBenchFigures {
  double cold_ms = 0;
  std::vector<double> warm_ms;
  std::uint64_t words = 0;
  std::uint64_t chars = 0;
};

// The closing report, from the empty line before the first rule to the last rule.
std::string format_ocr_report(const OcrBenchFigures& figures);

Result<void> run_ocr_benchmark();

}  // namespace vorn::cli
