// A large document read by several threads gives the very result one thread gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/pdf/engine.h"
#include "core/pdf/inspect.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/pdf_file.h"
#include "tests/support/required_setup.h"

namespace vorn::pdf {
namespace {

namespace fs = std::filesystem;
using testing::FixtureDocument;
using testing::FixtureImage;
using testing::FixturePage;

void expect_same(const Inspection& a, const Inspection& b) {
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (std::size_t i = 0; i < a.pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.pages[i].index, b.pages[i].index);
    EXPECT_EQ(a.pages[i].text, b.pages[i].text);
    EXPECT_EQ(a.pages[i].needs_ocr, b.pages[i].needs_ocr);
  }
  ASSERT_EQ(a.verdicts.size(), b.verdicts.size());
  for (std::size_t i = 0; i < a.verdicts.size(); ++i) {
    EXPECT_EQ(a.verdicts[i].page_num, b.verdicts[i].page_num);
    EXPECT_EQ(a.verdicts[i].verdicts, b.verdicts[i].verdicts);
  }
}

// 45 pages of differing text, with a scan, a scan under an invisible text layer, an empty page
// and a rotated page among them.
FixtureDocument long_document() {
  FixtureDocument doc;
  for (int i = 0; i < 45; ++i) {
    FixturePage page;
    if (i == 7 || i == 31) {
      page.images.push_back(FixtureImage{850, 1100, 0, 0, 612, 792});
    } else if (i == 19) {
      page.images.push_back(FixtureImage{850, 1100, 0, 0, 612, 792});
      page.content = testing::text_at(72, 700, 12, "Recognised words of a scanned page here", 3) +
                     testing::text_at(72, 680, 12, "and a second line of recognised words", 3);
    } else if (i != 40) {
      const std::string n = std::to_string(i + 1);
      page.content = testing::paragraph(
          72, 700,
          {"Page " + n + " of the long report on forward voltage and leakage current.",
           "Measurement series " + n + " used " + std::to_string(i * 37 % 101) + " samples.",
           std::string(static_cast<std::size_t>(i % 5 + 1), 'x') + " closing remark " + n});
      if (i == 12) page.rotate = 90;
    }
    doc.pages.push_back(page);
  }
  return doc;
}

Result<Document> open(const std::shared_ptr<const std::string>& bytes) {
  auto engine = Engine::create();
  if (!engine) return std::unexpected(engine.error());
  return (*engine)->open_memory(bytes);
}

TEST(ParallelInspection, LongDocumentGivesTheSequentialResult) {
  auto bytes = std::make_shared<const std::string>(testing::build_pdf(long_document()));
  auto doc = open(bytes);
  ASSERT_TRUE(doc) << doc.error().message;
  const Inspection sequential = inspect_document(*doc);
  ASSERT_EQ(sequential.pages.size(), 45u);
  EXPECT_TRUE(sequential.pages[7].needs_ocr);
  EXPECT_FALSE(sequential.pages[19].needs_ocr);
  EXPECT_TRUE(sequential.pages[40].needs_ocr);
  EXPECT_NE(sequential.pages[12].text.find("Page 13 of the long report"), std::string::npos);
  EXPECT_FALSE(sequential.verdicts.empty());
  for (unsigned threads : {2u, 3u, 4u, 45u, 100u}) {
    SCOPED_TRACE(threads);
    auto fresh = open(bytes);
    ASSERT_TRUE(fresh);
    expect_same(inspect_document(*fresh, bytes, threads, 2), sequential);
  }
}

// JPEG 2000 pictures are decoded as their pages are read, so the threads decode several at once.
TEST(ParallelInspection, PagesWithJpegImagesAreReadByAllThreadsAtOnce) {
  auto bytes = std::make_shared<const std::string>(testing::jpx_pages_pdf(24, 512));
  auto doc = open(bytes);
  ASSERT_TRUE(doc) << doc.error().message;
  const Inspection sequential = inspect_document(*doc);
  ASSERT_EQ(sequential.pages.size(), 24u);
  EXPECT_NE(sequential.pages[23].text.find("Page 24 words about a picture"), std::string::npos);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto fresh = open(bytes);
    ASSERT_TRUE(fresh);
    expect_same(inspect_document(*fresh, bytes, 4, 2), sequential);
  }
}

TEST(ParallelInspection, OddPdfsGiveTheSequentialResult) {
  const fs::path dir = VORN_ODD_PDFS_DIR;
  if (!fs::is_directory(dir)) VORN_SKIP_UNLESS_CI() << "no odd PDFs at " << dir;
  const std::vector<fs::path> files = testing::pdf_files_in(dir);
  int compared = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    std::ifstream in(file, std::ios::binary);
    auto bytes = std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
    auto one = open(bytes);
    auto many = open(bytes);
    if (!one || !many) continue;
    if (one->page_count() < 2 || one->page_count() > 2000) continue;
    expect_same(inspect_document(*many, bytes, 4, 2), inspect_document(*one));
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace vorn::pdf
