#include "core/cli/selfcheck_docs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/platform/temp_folder.h"
#include "core/worker_pool/pool.h"

namespace vorn::cli {
namespace {

namespace fs = std::filesystem;

TEST(SelfcheckDocs, PageOneContentIsTenOperationsOneALine) {
  const std::string file = build_selfcheck_sample_pdf(RgbImage{1, 1, {0, 0, 0}});
  const std::string content =
      "BT\n/F1 18 Tf\n80 700 Td\n(VornPdf native photonic sensor) Tj\nET\n"
      "BT\n/F1 12 Tf\n80 660 Td\n(Supply voltage 2.7 V to 5.5 V) Tj\nET";
  EXPECT_NE(file.find("5 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                      content + "\nendstream"),
            std::string::npos);
  EXPECT_NE(file.find("9 0 obj\n<< /Title (Electrical characteristics) /Parent 10 0 R /Dest [6 0 "
                      "R /Fit] >>"),
            std::string::npos);
  EXPECT_NE(file.find("/Root 11 0 R /Info 12 0 R"), std::string::npos);
  EXPECT_NE(file.find("<< /Author (Vorn Selfcheck) /CreationDate (D:20200115103000Z) >>"),
            std::string::npos);
}

// The whole build with real worker processes: the scan page is rendered, its pixels become
// page 2, and the temporary file goes.
TEST(SelfcheckDocs, BuildsTheSampleFromARealRenderAndReadsBackAsTheChecksExpect) {
  auto scratch = platform::TempFolder::create();
  ASSERT_TRUE(scratch.has_value());
  auto pool = worker::start_worker_pool(VORN_EXE_PATH, std::nullopt);
  ASSERT_TRUE(pool.has_value()) << pool.error().message;
  const fs::path sample = scratch->path() / "selfcheck_sample.pdf";
  ASSERT_TRUE(build_selfcheck_pdfs(sample, **pool).has_value());
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(scratch->path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<fs::path>{sample});

  std::ifstream in(sample, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // 1275 × 1650 pixels, three bytes each.
  EXPECT_NE(bytes.str().find("/Width 1275 /Height 1650 /ColorSpace /DeviceRGB /BitsPerComponent "
                             "8 /Length 6311250 >>"),
            std::string::npos);

  auto outline = worker::request_document_outline(**pool, sample);
  ASSERT_TRUE(outline.has_value()) << outline.error().message;
  ASSERT_EQ(outline->size(), 1u);
  EXPECT_EQ((*outline)[0], (protocol::OutlineEntry{"Electrical characteristics", 1, 0}));

  auto words = worker::request_page_words(**pool, sample, 1);
  ASSERT_TRUE(words.has_value()) << words.error().message;
  auto photonic = std::find_if(words->begin(), words->end(),
                               [](const protocol::OcrWordBox& w) { return w.text == "photonic"; });
  ASSERT_NE(photonic, words->end());
  EXPECT_GT(photonic->rect.y0, 0.0f);
  EXPECT_LT(photonic->rect.y0, 0.25f);

  auto page2 = worker::request_page_words(**pool, sample, 2);
  ASSERT_TRUE(page2.has_value());
  EXPECT_TRUE(page2->empty());
  worker::shut_down_worker_pool(**pool);
}

}  // namespace
}  // namespace vorn::cli
