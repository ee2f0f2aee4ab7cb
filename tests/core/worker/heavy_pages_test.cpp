// Pages heavy for a real worker of the product in other ways than pictures: a form of thousands
// of fields that the reader must draw, and a long document whose reading takes hundreds of
// megabytes on the worker's helper threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "core/platform/process.h"
#include "core/worker_pool/client.h"
#include "tests/support/files.h"
#include "tests/support/pdf_file.h"
#include "tests/support/temp_home.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;

Result<protocol::WorkerResponse> extract(WorkerHandle& handle, const fs::path& pdf) {
  const protocol::WorkerRequest request = protocol::request::Extract{pdf};
  auto body = protocol::encode_worker_request(request);
  EXPECT_TRUE(body.has_value());
  // The time-out the indexer gives the request.
  return call_worker(handle, *body, compute_request_timeout(request));
}

// Page 1 holds `fields` text fields whose values the reader is asked to draw (/NeedAppearances;
// each field's appearance stream is empty), page 2 words of its own.
std::string form_pdf(int fields) {
  const auto stream = [](const std::string& data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 7 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 56 7] /Length 0 >>\nstream\n\nendstream",
      stream("BT /F1 12 Tf 72 700 Td (words of the second page) Tj ET"),
      "",
      ""};
  std::string annots, all;
  for (int i = 0; i < fields; ++i) {
    const int x = 10 + i % 10 * 58, y = 770 - i / 10 % 95 * 8;
    const std::string ref = std::to_string(10 + i) + " 0 R ";
    annots += ref;
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) +
                      ") /V (value" + std::to_string(i) + ") /DA (/Helv 6 Tf 0 g) /Rect [" +
                      std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 56) +
                      " " + std::to_string(y + 7) + "] /F 4 /P 3 0 R /AP << /N 6 0 R >> >>");
  }
  objects[2] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 8 0 R /Annots [" +
      annots + "] >>";
  objects[7] = stream("");
  objects[8] = "<< /Fields [" + annots +
               "] /NeedAppearances true /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>";
  return testing::assemble_pdf(objects);
}

// What a form's fields show is drawn at a cost that grows with the fields, not with their square:
// 10,000 fields on one page are read well within the worker's time-out, with the file's other
// pages (an update of each field in turn took 50 s for 5,000).
TEST(HeavyPages, AFormOfThousandsOfFieldsToDrawIsReadWithinTheTimeOut) {
  const testing::TempHome home;
  const fs::path pdf = testing::make_temp_folder("form-fields") / "form.pdf";
  std::ofstream(pdf, std::ios::binary) << form_pdf(10000);
  auto worker = spawn_worker_process(VORN_EXE_PATH, std::nullopt, nullptr);
  ASSERT_TRUE(worker) << worker.error().message;
  auto extracted = extract(*worker, pdf);
  ASSERT_TRUE(extracted) << extracted.error().message;
  const auto* out = std::get_if<protocol::response::Extracted>(&*extracted);
  ASSERT_NE(out, nullptr) << std::get<protocol::response::Error>(*extracted).message;
  ASSERT_EQ(out->pages.size(), 2u);
  for (const char* value : {"value0", "value5000", "value9999"}) {
    EXPECT_NE(out->pages[0].text.find(value), std::string::npos) << value;
  }
  EXPECT_NE(out->pages[1].text.find("words of the second page"), std::string::npos);
  kill_worker_child(*worker);
}

// What the pages of a long document take is freed on the threads that read them, whose memory
// the allocator keeps for later blocks: a worker that has read such a document (eight pages that
// each name one stream 40,000 times, hundreds of megabytes while they are read) gives that memory
// back before it reads the next, so that between documents it holds little more than it did.
TEST(HeavyPages, AWorkerGivesBackWhatALargeReadingFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator holds freed memory back of its own";
#endif
  const testing::TempHome home;
  const fs::path dir = testing::make_temp_folder("freed-memory");
  std::ofstream(dir / "small.pdf", std::ios::binary) << testing::many_references_pdf(1, 1);
  std::ofstream(dir / "long.pdf", std::ios::binary) << testing::many_references_pdf(8, 40000);
  auto worker = spawn_worker_process(VORN_EXE_PATH, std::nullopt, nullptr);
  ASSERT_TRUE(worker) << worker.error().message;
  const auto pid = worker->pid();
  ASSERT_TRUE(pid);
  // What the worker holds once it has read a document, before and after the long one.
  const auto held_after = [&](const fs::path& pdf) -> std::uint64_t {
    auto extracted = extract(*worker, pdf);
    EXPECT_TRUE(extracted && std::holds_alternative<protocol::response::Extracted>(*extracted));
    return platform::process_private_bytes(*pid).value_or(0);
  };
  const std::uint64_t before = held_after(dir / "small.pdf");
  const std::uint64_t after = held_after(dir / "long.pdf");
  EXPECT_LT(after, before + (std::uint64_t{24} << 20)) << before << " bytes before";
  kill_worker_child(*worker);
}

}  // namespace
}  // namespace vorn::worker
