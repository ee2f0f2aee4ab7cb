// Pictures read by a real worker of the product. Images whose few bytes declare billions of
// pixels: the image is left out of its page with a logged reason, the page's text is kept and the
// worker's memory stays small. Many ordinary JPEG 2000 pictures: every page is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "bench/page_words_reply.h"
#include "core/log/log.h"
#include "core/pdf/engine.h"
#include "core/worker/page_words.h"
#include "core/worker_pool/client.h"
#include "core/worker_pool/memory_plan.h"
#include "tests/support/files.h"
#include "tests/support/pdf_file.h"
#include "tests/support/temp_home.h"

namespace vorn::worker {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t kDeclaredSide = 60'000;
// Far above what the worker holds for such a page, far below what the declared images take.
constexpr std::uint64_t kPeakLimitBytes = 640ull << 20;

// An embedded JBIG2 stream whose page information declares a side x side page, then ends it.
std::string jbig2_bomb(std::uint32_t side) {
  std::string j;
  testing::put_be32(j, 0);  // segment 0
  j.push_back(48);          // page information
  j.push_back(0);
  j.push_back(1);  // page 1
  testing::put_be32(j, 19);
  testing::put_be32(j, side);
  testing::put_be32(j, side);
  testing::put_be32(j, 0);
  testing::put_be32(j, 0);
  j.push_back(0);
  testing::put_be16(j, 0);
  testing::put_be32(j, 1);  // segment 1
  j.push_back(49);          // end of page
  j.push_back(0);
  j.push_back(1);
  testing::put_be32(j, 0);
  return j;
}

std::string stream_object(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// Two pages of words, each with one picture over half of it: a JPEG 2000 bomb on page 1, a
// JBIG2 bomb on page 2. The picture is drawn before the words.
std::string bomb_pdf() {
  const std::string side = std::to_string(kDeclaredSide);
  std::string words;
  for (int i = 0; i < 40; ++i) {
    words += "(kept word" + std::to_string(i) + (i % 8 == 7 ? ") Tj T* " : ") Tj ( ) Tj ");
  }
  const auto content = [&](const std::string& image) {
    return "q 400 0 0 300 100 400 cm /" + image + " Do Q BT /F1 10 Tf 12 TL 40 300 Td " + words +
           "ET";
  };
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      "/XObject << /Im";
  return testing::assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      page + "1 6 0 R >> >> /Contents 8 0 R >>",
      page + "2 7 0 R >> >> /Contents 9 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream_object("/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
                        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode",
                    testing::jpx_codestream(kDeclaredSide)),
      stream_object("/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
                        " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                    jbig2_bomb(kDeclaredSide)),
      stream_object("", content("Im1")),
      stream_object("", content("Im2")),
  });
}

// A folder of this run's own: two runs at once (another build, another worktree) never meet in
// it.
fs::path fresh_dir(const std::string& name) { return vorn::testing::make_temp_folder(name); }

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The most resident memory the process has had, from the kernel's own record.
std::uint64_t peak_resident_bytes(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  ADD_FAILURE() << "no VmHWM for process " << pid;
  return 0;
}

Result<protocol::WorkerResponse> call(WorkerHandle& handle,
                                      const protocol::WorkerRequest& request) {
  auto body = protocol::encode_worker_request(request);
  EXPECT_TRUE(body.has_value());
  return call_worker(handle, *body, 120s);
}

TEST(ImageBombs, ImagesPastTheEnginesBoundAreLeftOutAndTheWordsAreKept) {
  const testing::TempHome home;  // the worker logs below it
  const fs::path dir = fresh_dir("image-bombs");
  const fs::path pdf = dir / "bombs.pdf";
  const std::string bytes = bomb_pdf();
  ASSERT_LT(bytes.size(), 4096u);
  std::ofstream(pdf, std::ios::binary) << bytes;
  auto worker = spawn_worker_process(VORN_EXE_PATH, std::nullopt, nullptr);
  ASSERT_TRUE(worker) << worker.error().message;
  const auto pid = worker->pid();
  ASSERT_TRUE(pid);

  // Each page as the viewer and OCR draw it, first thing in a fresh worker as the viewer's does:
  // without its picture, with the words drawn after it.
  for (std::uint32_t page : {1u, 2u}) {
    SCOPED_TRACE(page);
    auto rendered =
        call(*worker, protocol::request::Render{pdf, page, 150, 2000, {}, false, false});
    ASSERT_TRUE(rendered) << rendered.error().message;
    const auto* bitmap = std::get_if<protocol::response::Rendered>(&*rendered);
    ASSERT_NE(bitmap, nullptr) << std::get<protocol::response::Error>(*rendered).message;
    ASSERT_EQ(bitmap->width, 1275u);
    // The five lines of words lie 492 to 545 points from the top, from 40 points in.
    std::size_t dark = 0;
    for (std::uint32_t y = 1025; y < 1140; ++y) {
      for (std::uint32_t x = 83; x < 1000; ++x) {
        dark += bitmap->rgba[(std::size_t{y} * bitmap->width + x) * 4] < 128 ? 1 : 0;
      }
    }
    EXPECT_GT(dark, 1000u);
  }

  auto extracted = call(*worker, protocol::request::Extract{pdf});
  ASSERT_TRUE(extracted) << extracted.error().message;
  const auto* out = std::get_if<protocol::response::Extracted>(&*extracted);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->pages.size(), 2u);
  for (const auto& page : out->pages) {
    EXPECT_NE(page.text.find("kept word0"), std::string::npos) << page.page_num;
    EXPECT_NE(page.text.find("kept word39"), std::string::npos) << page.page_num;
  }

  EXPECT_LT(peak_resident_bytes(*pid), kPeakLimitBytes);
  kill_worker_child(*worker);
  const std::string log =
      read_text(home.path() / ".local/share/VornPdf/logs" / std::string(log::kWorkerLogFile));
  EXPECT_NE(log.find("left out a JPEG 2000 image of 60000 x 60000 pixels"), std::string::npos)
      << log;
  EXPECT_NE(log.find("left out an image or buffer of 429 MiB"), std::string::npos) << log;
}

// A page of words over a picture that declares a modest 200 x 200 pixels but 16,384 components
// (a 100 KB file): each component is small, all of them together would take a worker to
// gigabytes. A page draw, for the viewer as for OCR, leaves the picture out and draws the words.
TEST(ImageBombs, APictureOfManyComponentsIsLeftOutOfThePageDraw) {
  const testing::TempHome home;
  const fs::path pdf = fresh_dir("jpx-components") / "components.pdf";
  std::string words;
  for (int i = 0; i < 40; ++i) {
    words += "(kept word" + std::to_string(i) + (i % 8 == 7 ? ") Tj T* " : ") Tj ( ) Tj ");
  }
  const std::string content =
      "q 400 0 0 300 100 400 cm /Im Do Q BT /F1 10 Tf 12 TL 40 300 Td " + words + "ET";
  std::ofstream(pdf, std::ios::binary) << testing::assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> "
      "/XObject << /Im 5 0 R >> >> /Contents 6 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream_object("/Type /XObject /Subtype /Image /Width 200 /Height 200 /ColorSpace "
                    "/DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode",
                    testing::jpx_codestream(200, 16384)),
      stream_object("", content),
  });
  auto worker = spawn_worker_process(VORN_EXE_PATH, std::nullopt, nullptr);
  ASSERT_TRUE(worker) << worker.error().message;
  const auto pid = worker->pid();
  ASSERT_TRUE(pid);
  auto rendered = call(*worker, protocol::request::Render{pdf, 1, 150, 2000, {}, false, false});
  ASSERT_TRUE(rendered) << rendered.error().message;
  const auto* bitmap = std::get_if<protocol::response::Rendered>(&*rendered);
  ASSERT_NE(bitmap, nullptr) << std::get<protocol::response::Error>(*rendered).message;
  std::size_t dark = 0;
  for (std::uint32_t y = 1025; y < 1140; ++y) {
    for (std::uint32_t x = 83; x < 1000; ++x) {
      dark += bitmap->rgba[(std::size_t{y} * bitmap->width + x) * 4] < 128 ? 1 : 0;
    }
  }
  EXPECT_GT(dark, 1000u);
  EXPECT_LT(peak_resident_bytes(*pid), kPeakLimitBytes);
  kill_worker_child(*worker);
  const std::string log =
      read_text(home.path() / ".local/share/VornPdf/logs" / std::string(log::kWorkerLogFile));
  const std::size_t line =
      log.find("left out a JPEG 2000 image of 200 x 200 pixels in 16384 components");
  ASSERT_NE(line, std::string::npos) << log;
  // The line names the bound the picture would not fit in: a page draw's share, or all the
  // worker may hold.
  const std::string said = log.substr(line, log.find('\n', line) - line);
  EXPECT_TRUE(said.find("MiB the PDF engine may take for one page") != std::string::npos ||
              said.find("MiB the PDF engine may hold in this process") != std::string::npos)
      << said;
}

// Two pages: words on page 1; on page 2 a /Contents array that names one stream of a few words
// `references` times, so a file of a few hundred kilobytes has a page of gigabytes to read.
std::string contents_bomb_pdf(int references, const std::string& chunk) {
  std::string array;
  array.reserve(static_cast<std::size_t>(references) * 6);
  for (int i = 0; i < references; ++i) array += "7 0 R ";
  const std::string words = "BT /F1 12 Tf 72 700 Td (kept words of the first page) Tj ET";
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents ";
  return testing::assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      page + "6 0 R >>",
      page + "[" + array + "] >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream_object("", words),
      stream_object("", chunk),
  });
}

// What one extraction may hold is bounded: the page past it keeps the text read up to the bound
// and goes to no OCR (which would meet the same bound), the file and the log say it was cut, the
// other pages are kept, and the worker answers at once with its memory far below what the page
// asks for.
TEST(ContentsBombs, APageMadeOfOneStreamNamedManyTimesIsCut) {
  const std::string line = "BT /F1 9 Tf 72 700 Td (many words drawn again and again here) Tj ET\n";
  std::string large;
  while (large.size() + line.size() <= 4500) large += line;
  struct Case {
    const char* name;
    int references;
    std::string chunk;
  };
  const Case cases[] = {
      {"100,000 references to 50 bytes", 100'000,
       "BT /F1 9 Tf 72 700 Td (stream word) Tj ET        "},
      {"300,000 references to 4.5 KB", 300'000, large},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempHome home;
    const fs::path pdf = fresh_dir("contents-bomb") / "contents.pdf";
    std::ofstream(pdf, std::ios::binary) << contents_bomb_pdf(c.references, c.chunk);
    auto worker = spawn_worker_process(VORN_EXE_PATH, std::nullopt, nullptr);
    ASSERT_TRUE(worker) << worker.error().message;
    const auto pid = worker->pid();
    ASSERT_TRUE(pid);
    const auto began = std::chrono::steady_clock::now();
    auto extracted = call(*worker, protocol::request::Extract{pdf});
    ASSERT_TRUE(extracted) << extracted.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - began, 50s);
    const auto* out = std::get_if<protocol::response::Extracted>(&*extracted);
    ASSERT_NE(out, nullptr) << std::get<protocol::response::Error>(*extracted).message;
    ASSERT_EQ(out->pages.size(), 2u);
    EXPECT_NE(out->pages[0].text.find("kept words of the first page"), std::string::npos);
    EXPECT_FALSE(out->pages[1].needs_ocr);
    EXPECT_TRUE(out->cut.starts_with("Text cut on page 2 (")) << out->cut;
    EXPECT_LT(peak_resident_bytes(*pid), std::uint64_t{1} << 30);
    kill_worker_child(*worker);
    const std::string log =
        read_text(home.path() / ".local/share/VornPdf/logs" / std::string(log::kWorkerLogFile));
    const std::size_t line = log.find("cut the text of page 2 of " + pdf.string() + " at ");
    ASSERT_NE(line, std::string::npos) << log;
    // The line names the bound the page met: a page's share, or all a worker may hold.
    const std::string said = log.substr(line, log.find('\n', line) - line);
    EXPECT_TRUE(said.find("MiB the PDF engine may take for one page of an extraction") !=
                    std::string::npos ||
                said.find("MiB the PDF engine of a worker may hold in all") != std::string::npos)
        << said;
  }
}

// Two pages: words on page 1; on page 2 `words` words in lines of 100 in type too small to read,
// little for the PDF engine but much for the words, lines and text made of them.
std::string many_words_pdf(int words) {
  const std::string content = testing::tiny_words_content(words);
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents ";
  return testing::assemble_pdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      page + "6 0 R >>",
      page + "7 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream_object("", "BT /F1 12 Tf 72 700 Td (kept words of the first page) Tj ET"),
      stream_object("", content),
  });
}

// What the words of a page take outside the PDF engine counts against what an extraction may take
// for a page: a page of 200,000 words keeps the text read up to that bound and its file says it
// was cut (the reason in its error text and the log), while the worker's memory stays far below
// what all its words, lines and text would have taken.
TEST(WordsBombs, APageOfTooManyWordsKeepsTheTextReadUpToTheBound) {
  const testing::TempHome home;
  const fs::path pdf = fresh_dir("words-bomb") / "words.pdf";
  std::ofstream(pdf, std::ios::binary) << many_words_pdf(200'000);
  auto worker = spawn_worker_process(VORN_EXE_PATH, std::nullopt, nullptr);
  ASSERT_TRUE(worker) << worker.error().message;
  const auto pid = worker->pid();
  ASSERT_TRUE(pid);
  auto extracted = call(*worker, protocol::request::Extract{pdf});
  ASSERT_TRUE(extracted) << extracted.error().message;
  const auto* out = std::get_if<protocol::response::Extracted>(&*extracted);
  ASSERT_NE(out, nullptr) << std::get<protocol::response::Error>(*extracted).message;
  ASSERT_EQ(out->pages.size(), 2u);
  EXPECT_NE(out->pages[0].text.find("kept words of the first page"), std::string::npos);
  const std::string& cut = out->pages[1].text;
  EXPECT_TRUE(cut.starts_with("w0 w1 w2 w3")) << cut.substr(0, 100);
  EXPECT_EQ(cut.find("w199999"), std::string::npos);
  // What the page's bound holds, less the engine's share: more than 100,000 characters.
  const std::size_t bound = plan_worker_memory().extraction_ceiling;
  EXPECT_LT(cut.size() * pdf::kOutsideBytesPerChar, bound);
  EXPECT_GT(cut.size() * pdf::kOutsideBytesPerChar, bound / 2);
  EXPECT_FALSE(out->pages[1].needs_ocr);
  EXPECT_TRUE(out->cut.starts_with("Text cut on page 2 (" + std::to_string(cut.size()) +
                                   " characters kept): reading a page takes more than the "))
      << out->cut;
  EXPECT_LT(peak_resident_bytes(*pid), std::uint64_t{1} << 30);
  kill_worker_child(*worker);
  const std::string log =
      read_text(home.path() / ".local/share/VornPdf/logs" / std::string(log::kWorkerLogFile));
  EXPECT_NE(log.find("cut the text of page 2 of " + pdf.string()), std::string::npos) << log;
}

// The developer tools that read a page's words as the viewer has them do so within the worker's
// bounds: a page whose words would take more than a page draw may gives the words read up to it,
// as many as the viewer takes of a page.
TEST(WordsBombs, ThePageToolsReadWithinTheWorkersBounds) {
  const fs::path pdf = fresh_dir("words-tool") / "words.pdf";
  std::ofstream(pdf, std::ios::binary) << many_words_pdf(200'000);
  const auto words = bench::read_page_words("page-words", pdf.c_str(), 2);
  ASSERT_TRUE(words);
  EXPECT_EQ(words->size(), kMaxPageWords);
  const WorkerMemoryPlan plan = plan_worker_memory();
  EXPECT_EQ(pdf::page_read_bound(), plan.draw_ceiling);
  EXPECT_EQ(pdf::allocation_ceiling(), plan.worker_ceiling);
  const auto first = bench::read_page_words("page-words", pdf.c_str(), 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 6u);
}

// The extraction reads a long document on several threads, which decode their pages' JPEG 2000
// pictures at the same time.
TEST(JpegImages, ADocumentOfManyIsExtractedWhole) {
  const testing::TempHome home;
  const fs::path pdf = fresh_dir("jpx-pages") / "figures.pdf";
  std::ofstream(pdf, std::ios::binary) << testing::jpx_pages_pdf(24, 512);
  auto worker = spawn_worker_process(VORN_EXE_PATH, std::nullopt, nullptr);
  ASSERT_TRUE(worker) << worker.error().message;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto extracted = call(*worker, protocol::request::Extract{pdf});
    ASSERT_TRUE(extracted) << extracted.error().message;
    const auto* out = std::get_if<protocol::response::Extracted>(&*extracted);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->pages.size(), 24u);
    for (const auto& page : out->pages) {
      EXPECT_NE(page.text.find("Page " + std::to_string(page.page_num) + " words"),
                std::string::npos)
          << page.text;
    }
  }
}

}  // namespace
}  // namespace vorn::worker
