// Milliseconds per page of OCR on a 150-dpi A4 scan: a full page of text lines rendered from a
// generated PDF, read by the real detection and recognition models on the CPU.
// The models and the runtime library come from the resource folder (VORNPDF_RESOURCE_DIR).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/ort/runtime_folder.h"
#include "core/ort/session.h"
#include "core/pdf/engine.h"
#include "core/worker/ocr_engine.h"
#include "core/worker/page_words.h"
#include "core/worker/resources.h"
#include "tests/support/pdf_file.h"

namespace {

constexpr float kA4Width = 595, kA4Height = 842;

// One A4 page of 11-point body text in two blocks with a heading, like a scanned report.
std::string make_report_pdf() {
  static const char* const kWords[] = {"measurement", "of",     "the",    "supply",  "voltage",
                                       "3.3",         "V",      "shows",  "current", "below",
                                       "limit",       "during", "tests",  "2024",    "table",
                                       "results",     "for",    "sample", "batch",   "analysis"};
  std::string content = "BT /F1 18 Tf 72 780 Td (Quarterly test report) Tj ET\n";
  std::size_t k = 0;
  for (int line = 0; line < 48; ++line) {
    std::string text;
    while (text.size() < 80) {
      text += kWords[k++ % std::size(kWords)];
      text += ' ';
    }
    content += fmt::format("BT /F1 11 Tf 72 {} Td ({}) Tj ET\n", 750 - line * 14.5f, text);
  }
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Resources << /Font << "
                  "/F1 4 0 R >> >> /Contents 5 0 R >>",
                  kA4Width, kA4Height),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content)};
  return vorn::testing::assemble_pdf(objects);
}

std::optional<vorn::ocr::RgbImage> render_scan() {
  auto engine = vorn::pdf::Engine::create();
  if (!engine) return std::nullopt;
  auto doc = (*engine)->open_memory(std::make_shared<const std::string>(make_report_pdf()));
  if (!doc) return std::nullopt;
  auto page = doc->load_page(0);
  if (!page) return std::nullopt;
  const float scale = 150.0f / 72;
  auto bitmap = page->render(static_cast<int>(std::lround(kA4Width * scale)),
                             static_cast<int>(std::lround(kA4Height * scale)));
  if (!bitmap) return std::nullopt;
  return vorn::worker::convert_bitmap_to_rgb(*bitmap);
}

void BM_OcrA4Page150Dpi(benchmark::State& state) {
  if (std::getenv("VORN_BENCH_DEBUG")) spdlog::set_level(spdlog::level::debug);
  const auto resources = vorn::ort::locate_runtime_resources();
  if (auto ok = vorn::ort::init_runtime(resources / vorn::ort::kOnnxRuntimeFile); !ok) {
    state.SkipWithError(ok.error().message.c_str());
    return;
  }
  auto engine = vorn::worker::create_ocr_engine(resources / vorn::ort::kModelsFolder, false);
  if (!engine) {
    state.SkipWithError(engine.error().message.c_str());
    return;
  }
  const auto image = render_scan();
  if (!image) {
    state.SkipWithError("the page could not be rendered");
    return;
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    auto words = vorn::worker::ocr_page_image(*engine, *image);
    if (!words) {
      state.SkipWithError(words.error().message.c_str());
      return;
    }
    lines = words->size();
    benchmark::DoNotOptimize(words);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["pixels"] = static_cast<double>(image->width) * image->height;
}
BENCHMARK(BM_OcrA4Page150Dpi)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
