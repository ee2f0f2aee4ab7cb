#include "core/cli/ocr_bench.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cli/pdf_writer.h"
#include "core/cli/worker_io.h"

namespace vorn::cli {
namespace {

using namespace std::string_literals;

TEST(OcrReport, StatisticsUseTheSixthSmallestAsMedianAndFixedDecimals) {
  OcrBenchFigures figures;
  figures.cold_ms = 1234.5;
  figures.warm_ms = {100, 90, 80, 70, 60, 50, 40, 30, 20, 10};
  figures.words = 42;
  figures.chars = 330;
  const std::string report = format_ocr_report(figures);
  const std::string rule(66, '=');
  const std::string thin(66, '-');
  EXPECT_EQ(report.substr(0, 68), "\n" + rule + "\n");
  for (const std::string line : {
           "                      OCR BENCHMARK RESULTS                       \n",
           "  Resolution:       150 DPI (Aspect 1275 x 1650)\n",
           "  Lines per page:   6\n",
           "  Words detected:   42\n",
           "  Chars detected:   330\n",
           "  Cold Start:       1234.50 ms\n",
           "  Min Latency:      10.00 ms\n",
           "  Median Latency:   60.00 ms\n",
           "  Mean Latency:     55.00 ms\n",
           "  Max Latency:      100.00 ms\n",
           "  Throughput:       1090.9 pages/minute\n",
           "  Inference Speed:  6000.0 characters/second\n",
       }) {
    EXPECT_NE(report.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(report.ends_with(thin +
                               "\n  Throughput:       1090.9 pages/minute\n"
                               "  Inference Speed:  6000.0 characters/second\n" +
                               rule + "\n"));
  // Nothing on this system runs OCR on a GPU, so no line may claim a GPU runtime.
  EXPECT_EQ(report.find("DirectML"), std::string::npos);
  EXPECT_EQ(report.find("GPU through"), std::string::npos);
}

TEST(OcrReport, NoRecognisedTextGivesZeroSpeed) {
  OcrBenchFigures figures;
  figures.warm_ms = std::vector<double>(10, 5.0);
  const std::string report = format_ocr_report(figures);
  EXPECT_NE(report.find("  Words detected:   0\n"), std::string::npos);
  EXPECT_NE(report.find("  Inference Speed:  0.0 characters/second\n"), std::string::npos);
}

TEST(PdfWriter, ContentIsOneOperationALineWithoutTrailingLineFeed) {
  const std::string content = pdf::encode_content({{{}, "BT"},
                                                   {{pdf::name("F1"), "14"}, "Tf"},
                                                   {{"50", "-35"}, "Td"},
                                                   {{pdf::literal("a (b) \\c")}, "Tj"},
                                                   {{}, "ET"}});
  EXPECT_EQ(content, "BT\n/F1 14 Tf\n50 -35 Td\n(a \\(b\\) \\\\c) Tj\nET");
}

TEST(PdfWriter, CrossReferenceOffsetsPointAtTheirObjects) {
  pdf::Document doc;
  const int a = doc.add(pdf::dict({{"Type", pdf::name("Catalog")}}));
  const int b = doc.add_stream({{"Subtype", pdf::name("Image")}}, std::string("xy\0z", 4));
  doc.set_root(a);
  const std::string file = doc.save();
  EXPECT_TRUE(file.starts_with("%PDF-1.4\n"));
  EXPECT_NE(file.find("<< /Subtype /Image /Length 4 >>\nstream\nxy"), std::string::npos);
  const std::size_t xref = file.find("xref\n0 3\n");
  ASSERT_NE(xref, std::string::npos);
  const std::size_t startxref = file.find("startxref\n");
  EXPECT_EQ(std::stoul(file.substr(startxref + 10)), xref);
  for (int object : {a, b}) {
    const std::string entry = file.substr(xref + 9 + 20 * object, 20);
    EXPECT_EQ(file.compare(std::stoul(entry.substr(0, 10)), 8, std::to_string(object) + " 0 obj\n"),
              0);
    EXPECT_EQ(entry.substr(10), " 00000 n \n");
  }
  EXPECT_NE(file.find("trailer\n<< /Size 3 /Root 1 0 R >>"), std::string::npos);
}

TEST(BenchDocuments, SourcePageHoldsSixLinesEachThirtyFivePointsLower) {
  const std::string file = build_bench_source_pdf();
  EXPECT_NE(file.find("BT\n/F1 14 Tf\n50 700 Td\n(VornPdf v2 High Performance Offline PDF Search "
                      "Engine) Tj\n50 -35 Td\n"),
            std::string::npos);
  EXPECT_NE(file.find("/BaseFont /Helvetica-Bold"), std::string::npos);
  EXPECT_NE(file.find("4 0 obj\n<< /Type /Page /Parent 5 0 R /MediaBox [0 0 612 792] /Contents "
                      "3 0 R /Resources 2 0 R >>"),
            std::string::npos);
  EXPECT_NE(file.find("<< /Type /Pages /Kids [4 0 R] /Count 1 >>"), std::string::npos);
}

TEST(BenchDocuments, ScannedPageStretchesTheRawRgbImage) {
  RgbImage image{2, 1, {255, 0, 0, 0, 255, 0}};
  const std::string file = build_bench_scanned_pdf(image);
  EXPECT_NE(file.find("<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace "
                      "/DeviceRGB /BitsPerComponent 8 /Length 6 >>\nstream\n"
                      "\xff\x00\x00\x00\xff\x00\nendstream"s),
            std::string::npos);
  EXPECT_NE(file.find("q\n612 0 0 792 0 0 cm\n/Im1 Do\nQ"), std::string::npos);
}

TEST(WorkerIo, RgbaToRgbDropsAlphaWithoutBlending) {
  const std::vector<std::uint8_t> rgba = {10, 20, 30, 0, 40, 50, 60, 128};
  EXPECT_EQ(rgba_to_rgb(rgba), (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
}

}  // namespace
}  // namespace vorn::cli
