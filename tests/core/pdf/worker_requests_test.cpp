// The PDF requests answered by a real worker process: the program itself started with
// "--worker".
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <variant>

#include "core/hash/sha256.h"
#include "core/unicode/unicode.h"
#include "core/worker/extract.h"
#include "core/worker_pool/client.h"
#include "tests/core/pdf/pdf_fixtures.h"
#include "tests/support/required_setup.h"
#include "tests/support/temp_home.h"
#include "tests/support/worker_reply.h"

namespace vorn::worker {
namespace {

using namespace vorn::testing;
using namespace std::chrono_literals;

class PdfWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    auto handle = spawn_worker_process(VORN_EXE_PATH, home_.path() / "worker.log", nullptr);
    ASSERT_TRUE(handle) << handle.error().message;
    worker_ = std::move(*handle);
  }

  protocol::WorkerResponse call(const protocol::WorkerRequest& request) {
    auto body = protocol::encode_worker_request(request);
    EXPECT_TRUE(body);
    auto reply = call_worker(worker_, *body, 60s);
    EXPECT_TRUE(reply) << reply.error().message;
    return reply ? std::move(*reply)
                 : protocol::WorkerResponse{protocol::response::Error{"no reply", false, false}};
  }

  template <typename T>
  T expect(const protocol::WorkerRequest& request) {
    return expect_reply<T>(worker_, request);
  }

  protocol::response::Error expect_error(const protocol::WorkerRequest& request) {
    protocol::WorkerResponse r = call(request);
    if (!std::holds_alternative<protocol::response::Error>(r)) {
      ADD_FAILURE() << "expected an Error response";
      return {};
    }
    return std::get<protocol::response::Error>(std::move(r));
  }

  vorn::testing::TempHome home_;  // the worker's own log goes below this home
  WorkerHandle worker_;
};

TEST_F(PdfWorker, ExtractsEveryFixture) {
  struct Case {
    const char* name;
    FixtureDocument doc;
    const char* text;  // expected in the first page's text ("" for none)
    bool needs_ocr;
  };
  const Case cases[] = {
      {"plain.pdf", plain_text_document(), "quick brown fox", false},
      {"rotated.pdf", rotated_document(), "quick brown fox", false},
      {"ligature.pdf", ligature_document(), "first office field", false},
      {"scanned.pdf", scanned_document(), "", true},
      {"invisible.pdf", invisible_text_document(), "quick brown fox", false},
      {"vector.pdf", vector_paths_document(), "", true},
      {"outline.pdf", outline_cycle_document(), "Chapter page 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = build_pdf(c.doc);
    auto out = expect<protocol::response::Extracted>(
        protocol::request::Extract{write_temp_file(c.name, bytes)});
    ASSERT_FALSE(out.pages.empty());
    EXPECT_EQ(out.page_count, c.doc.pages.size());
    EXPECT_NE(out.pages[0].text.find(c.text), std::string::npos) << out.pages[0].text;
    EXPECT_EQ(out.pages[0].needs_ocr, c.needs_ocr);
    EXPECT_EQ(out.file_hash, format_hash_hex(hash::sha256(bytes)));
  }
  auto outline = expect<protocol::response::Extracted>(protocol::request::Extract{
      write_temp_file("outline.pdf", build_pdf(outline_cycle_document()))});
  EXPECT_EQ(outline.outline.size(), 3u);
  auto plain = expect<protocol::response::Extracted>(
      protocol::request::Extract{write_temp_file("plain.pdf", build_pdf(plain_text_document()))});
  EXPECT_EQ(plain.info.title, "Diode Notes");
  EXPECT_EQ(plain.info.author, "Ada Lovelace");
}

TEST_F(PdfWorker, ExtractFindsPictureRegionsOnTextPages) {
  FixtureDocument doc = plain_text_document();
  doc.pages[0].images.push_back(FixtureImage{600, 400, 100, 150, 400, 300});
  auto out = expect<protocol::response::Extracted>(
      protocol::request::Extract{write_temp_file("fig.pdf", build_pdf(doc))});
  ASSERT_EQ(out.ocr_regions.size(), 1u);
  EXPECT_EQ(out.ocr_regions[0].first, 1u);
  ASSERT_EQ(out.ocr_regions[0].second.size(), 1u);
  const protocol::NormRect& r = out.ocr_regions[0].second[0];
  EXPECT_NEAR(r.x0, 100.0 / 612, 0.01);
  EXPECT_NEAR(r.y0, (792.0 - 450) / 792, 0.01);
}

TEST_F(PdfWorker, CorruptAndLockedFilesAreErrorsAndTheWorkerGoesOn) {
  auto corrupt =
      expect_error(protocol::request::Extract{write_temp_file("corrupt.pdf", "%PDF-1.7\n%%EOF")});
  EXPECT_TRUE(corrupt.message.starts_with("Pdfium open failed: ")) << corrupt.message;
  auto locked = expect_error(protocol::request::Extract{
      write_temp_file("locked.pdf", encrypt_pdf(build_pdf(plain_text_document()), "pw"))});
  EXPECT_TRUE(locked.encrypted);
  // The render, outline and words requests report a locked file as a load failure.
  auto render = expect_error(protocol::request::Render{
      write_temp_file("locked.pdf", encrypt_pdf(build_pdf(plain_text_document()), "pw")),
      1,
      72,
      100,
      {},
      false,
      false});
  EXPECT_TRUE(render.message.starts_with("Failed to load PDF: ")) << render.message;
  EXPECT_FALSE(render.encrypted);
  auto out = expect<protocol::response::Extracted>(
      protocol::request::Extract{write_temp_file("plain.pdf", build_pdf(plain_text_document()))});
  EXPECT_EQ(out.page_count, 2u);
}

TEST_F(PdfWorker, RendersAtTheRequestedSizeWithHighlightsOnInk) {
  const auto path = write_temp_file("plain.pdf", build_pdf(plain_text_document()));
  auto out = expect<protocol::response::Rendered>(
      protocol::request::Render{path, 1, 150, 100000, {"forward voltage"}, false, false});
  EXPECT_EQ(out.width, 1275u);
  EXPECT_EQ(out.height, 1650u);
  EXPECT_EQ(out.rgba.size(), 1275u * 1650 * 4);
  EXPECT_EQ(out.page_count, 2u);
  ASSERT_EQ(out.native_boxes.size(), 1u);
  const protocol::NormRect& b = out.native_boxes[0];
  int dark = 0, all = 0;
  for (int y = static_cast<int>(b.y0 * out.height); y < static_cast<int>(b.y1 * out.height); ++y) {
    for (int x = static_cast<int>(b.x0 * out.width); x < static_cast<int>(b.x1 * out.width); ++x) {
      ++all;
      dark += out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4] < 128;
    }
  }
  EXPECT_GT(all, 0);
  EXPECT_GT(dark * 20, all);  // at least 5 % ink
  EXPECT_EQ(expect_error(protocol::request::Render{path, 3, 72, 100, {}, false, false}).message,
            "Page 3 out of bounds");
}

TEST_F(PdfWorker, WordsOutlineAndInfo) {
  const auto path = write_temp_file("outline.pdf", build_pdf(outline_cycle_document()));
  auto words = expect<protocol::response::Words>(protocol::request::ReadWords{path, 2});
  ASSERT_FALSE(words.words.empty());
  EXPECT_EQ(words.words[0].text, "Chapter");
  for (const auto& w : words.words) {
    EXPECT_TRUE(w.rect.x0 >= 0 && w.rect.x1 <= 1 && w.rect.y0 >= 0 && w.rect.y1 <= 1) << w.text;
    EXPECT_LT(w.rect.x0, w.rect.x1);
  }
  EXPECT_EQ(expect_error(protocol::request::ReadWords{path, 0}).message, "Page 0 out of bounds");
  EXPECT_EQ(expect_error(protocol::request::ReadWords{path, 4}).message, "Page 4 out of bounds");

  auto outline = expect<protocol::response::Outline>(protocol::request::ReadOutline{path});
  ASSERT_EQ(outline.entries.size(), 3u);
  EXPECT_EQ(outline.entries[1], (protocol::OutlineEntry{"Scope", 2, 1}));
  const auto plain = write_temp_file("plain.pdf", build_pdf(plain_text_document()));
  EXPECT_TRUE(
      expect<protocol::response::Outline>(protocol::request::ReadOutline{plain}).entries.empty());

  auto info = expect<protocol::response::Info>(
      protocol::request::ReadInfo{{plain, "/nonexistent/x.pdf", path}});
  ASSERT_EQ(info.infos.size(), 3u);
  EXPECT_EQ(info.infos[0].title, "Diode Notes");
  EXPECT_EQ(info.infos[1], protocol::PdfInfo{});
  EXPECT_EQ(info.infos[2], protocol::PdfInfo{});
  EXPECT_TRUE(expect<protocol::response::Info>(protocol::request::ReadInfo{{}}).infos.empty());
}

TEST_F(PdfWorker, FiguresWithoutTheLayoutModel) {
  const auto path = write_temp_file("plain.pdf", build_pdf(plain_text_document()));
  auto error = expect_error(
      protocol::request::DetectFigures{path, {protocol::FigurePageRequest{1, true, true, {}}}});
  EXPECT_EQ(error.message, "layout model missing");
  EXPECT_TRUE(error.transient);
}

TEST_F(PdfWorker, OcrReadsARenderedPageAfterTheGpuFallsBack) {
  const std::filesystem::path resources = VORN_RESOURCE_DIR;
  if (!std::filesystem::exists(resources / "models" / "pp-ocrv6_small_rec.onnx")) {
    VORN_SKIP_UNLESS_CI() << "no OCR models in " << resources;
  }
  // No GPU adapter here: the start falls back to the CPU and sets the marker to its limit.
  const auto path = write_temp_file("plain.pdf", build_pdf(plain_text_document()));
  auto out = expect<protocol::response::OcrDone>(protocol::request::Ocr{path, {1}, 150, {}});
  ASSERT_EQ(out.pages.size(), 1u);
  EXPECT_EQ(out.pages[0].page_num, 1u);
  const std::string lower = unicode::to_lower(out.pages[0].text);
  EXPECT_NE(lower.find("quick"), std::string::npos) << out.pages[0].text;
  EXPECT_NE(lower.find("voltage"), std::string::npos) << out.pages[0].text;
  for (const auto& w : out.pages[0].words) {
    EXPECT_TRUE(w.rect.x0 >= 0 && w.rect.x1 <= 1 && w.rect.y0 < w.rect.y1) << w.text;
  }
  std::error_code ec;
  const auto runtime_size = std::filesystem::file_size(resources / "libonnxruntime.so.1", ec);
  std::ifstream in(home_.path() / ".local" / "share" / "VornPdf" / "ocr-gpu-attempts");
  std::string marker((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(marker, std::string(VORN_APP_VERSION) + "-" + std::to_string(runtime_size) + " 2");
}

}  // namespace
}  // namespace vorn::worker
