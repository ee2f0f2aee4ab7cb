// A document of 300,000 pages read by a real worker of the product within the deadline the
// indexer gives it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "core/worker_pool/client.h"
#include "tests/support/files.h"
#include "tests/support/temp_home.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;

// `pages` pages listed in one page tree, all drawing the one content stream, each with the five
// boxes a print producer writes: the engine holds such a page tree of 300,000 pages in more than
// one page of an extraction may take.
void write_shared_content_pdf(const fs::path& path, int pages) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  const auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const std::string content = "BT /F1 12 Tf 72 700 Td (Every page draws these shared words) Tj ET";
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  kids.reserve(static_cast<std::size_t>(pages) * 10);
  for (int i = 0; i < pages; ++i) kids += std::to_string(5 + i) + " 0 R ";
  object("<< /Type /Pages /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Kids [" +
         kids + "] /Count " + std::to_string(pages) + " >>");
  object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream");
  object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < pages; ++i) {
    object(
        "<< /Type /Page /Parent 2 0 R /Contents 3 0 R /MediaBox [0 0 612 792] /CropBox [0 0 612 "
        "792] /BleedBox [0 0 612 792] /TrimBox [0 0 612 792] /ArtBox [0 0 612 792] >>");
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  char entry[24];
  for (std::size_t at : offsets) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << out;
}

// The engine's map of the pages was once charged to the memory one extraction may take; without
// it every page was looked up by walking the tree, the time grew with the square of the page
// count, and the worker ran out of its deadline with nothing read (350,000 to 500,000 pages with
// no boxes of their own, on a machine that gives an extraction less than this one). The call
// waits four times the deadline: what counts here is that every page is read, and a sanitized
// worker on a loaded machine reads several times slower than the product does (a Release build
// reads these pages in about 20 s of the 75 s it is given; bench/README.md).
TEST(LongDocuments, ThreeHundredThousandPagesSharingOneContentStreamAreAllRead) {
  constexpr int kPages = 300'000;
  const testing::TempHome home;
  const fs::path pdf = testing::make_temp_folder("long-document") / "pages.pdf";
  write_shared_content_pdf(pdf, kPages);
  auto worker = spawn_worker_process(VORN_EXE_PATH, std::nullopt, nullptr);
  ASSERT_TRUE(worker) << worker.error().message;
  const protocol::WorkerRequest request = protocol::request::Extract{pdf};
  auto body = protocol::encode_worker_request(request);
  ASSERT_TRUE(body);
  const auto wait = 4 * compute_request_timeout(request);
  // ctest ends the test at its limit (tests/CMakeLists.txt): the wait, the file's writing and
  // the reading of the answer end well before it.
  ASSERT_LE(wait + std::chrono::seconds(60), std::chrono::seconds(VORN_CTEST_LIMIT_SECONDS) * 4 / 5)
      << "the wait of " << wait.count() << " s needs a longer limit in tests/CMakeLists.txt";
  auto answer = call_worker(*worker, *body, wait);
  ASSERT_TRUE(answer) << answer.error().message;
  const auto* out = std::get_if<protocol::response::Extracted>(&*answer);
  ASSERT_NE(out, nullptr) << std::get<protocol::response::Error>(*answer).message;
  ASSERT_EQ(out->page_count, static_cast<std::uint32_t>(kPages));
  ASSERT_EQ(out->pages.size(), static_cast<std::size_t>(kPages));
  std::size_t read = 0;
  for (const auto& page : out->pages) {
    read += page.text.find("shared words") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(read, static_cast<std::size_t>(kPages));
  kill_worker_child(*worker);
}

}  // namespace
}  // namespace vorn::worker
