#include "core/cli/ocr_bench.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <optional>

#include "core/cli/stop.h"
#include "core/platform/files.h"
#include "core/platform/temp_folder.h"
#include "core/worker_pool/pool.h"

namespace vorn::cli {
namespace {

namespace fs = std::filesystem;

const std::string kRule(66, '=');
const std::string kThinRule(66, '-');

constexpr const char* kPageLines[] = {
    "VornPdf v2 High Performance Offline PDF Search Engine",
    "Optical Character Recognition powered by PP-OCRv6 Small ONNX Models",
    "Photonic calibration and temperature drift compensation for optical bench",
    "The app is multi-platform and supports Windows, macOS, and Linux too",
    "Zero cloud dependencies, 100% offline local machine learning inference",
    "Microcontroller specifications: ARM Cortex-M4 120MHz 512KB Flash 128KB SRAM",
};

// The recognition chain the workers run: a text detector, then a line recogniser, on ONNX
// Runtime's CPU provider (this system has no GPU provider).
constexpr const char* kPipelineName = "DB text detection + CTC line recognition";

// Object order: the font or the image, the resources, the content stream, the page, the page
// tree and the catalog; the page names the tree that follows it.
std::string single_page_document(
    std::vector<pdf::Operation> content,
    std::optional<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> image) {
  pdf::Document doc;
  int font = 0;
  int picture = 0;
  if (image) {
    picture = doc.add_stream(std::move(image->first), std::move(image->second));
  } else {
    font = doc.add(pdf::dict({{"Type", pdf::name("Font")},
                              {"Subtype", pdf::name("Type1")},
                              {"BaseFont", pdf::name("Helvetica-Bold")}}));
  }
  const int res = image ? doc.add(pdf::dict({{"XObject", pdf::dict({{"Im1", pdf::ref(picture)}})}}))
                        : doc.add(pdf::dict({{"Font", pdf::dict({{"F1", pdf::ref(font)}})}}));
  const int contents = doc.add_stream({}, pdf::encode_content(content));
  const int page_id = contents + 1;
  const int tree_id = contents + 2;
  doc.add(pdf::dict({{"Type", pdf::name("Page")},
                     {"Parent", pdf::ref(tree_id)},
                     {"MediaBox", "[0 0 612 792]"},
                     {"Contents", pdf::ref(contents)},
                     {"Resources", pdf::ref(res)}}));
  doc.add(pdf::dict(
      {{"Type", pdf::name("Pages")}, {"Kids", pdf::array({pdf::ref(page_id)})}, {"Count", "1"}}));
  const int catalog =
      doc.add(pdf::dict({{"Type", pdf::name("Catalog")}, {"Pages", pdf::ref(tree_id)}}));
  doc.set_root(catalog);
  return doc.save();
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
  const auto elapsed = std::chrono::steady_clock::now() - since;
  if (elapsed.count() < 0) return 0;
  return std::chrono::duration<double, std::milli>(elapsed).count();
}

const protocol::OcrPageOutput* first_page(const Result<protocol::WorkerResponse>& outcome) {
  if (!outcome) return nullptr;
  const auto* done = std::get_if<protocol::response::OcrDone>(&*outcome);
  if (!done || done->pages.empty()) return nullptr;
  return &done->pages.front();
}

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

std::string build_bench_source_pdf() {
  std::vector<pdf::Operation> ops = {{{}, "BT"},
                                     {{pdf::name("F1"), "14"}, "Tf"},
                                     {{"50", "700"}, "Td"},
                                     {{pdf::literal(kPageLines[0])}, "Tj"}};
  for (std::size_t i = 1; i < std::size(kPageLines); ++i) {
    ops.push_back({{"50", "-35"}, "Td"});
    ops.push_back({{pdf::literal(kPageLines[i])}, "Tj"});
  }
  ops.push_back({{}, "ET"});
  return single_page_document(std::move(ops), std::nullopt);
}

std::string build_bench_scanned_pdf(const RgbImage& image) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"Type", pdf::name("XObject")},         {"Subtype", pdf::name("Image")},
      {"Width", std::to_string(image.width)}, {"Height", std::to_string(image.height)},
      {"ColorSpace", pdf::name("DeviceRGB")}, {"BitsPerComponent", "8"}};
  std::string data(image.pixels.begin(), image.pixels.end());
  std::vector<pdf::Operation> ops = {
      {{}, "q"}, {{"612", "0", "0", "792", "0", "0"}, "cm"}, {{pdf::name("Im1")}, "Do"}, {{}, "Q"}};
  return single_page_document(std::move(ops), std::make_pair(entries, std::move(data)));
}

std::string format_ocr_report(const OcrBenchFigures& figures) {
  std::vector<double> sorted = figures.warm_ms;
  std::sort(sorted.begin(), sorted.end());
  const double n = static_cast<double>(sorted.size());
  const double min = sorted.empty() ? 0 : sorted.front();
  const double max = sorted.empty() ? 0 : sorted.back();
  const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  const double mean = sorted.empty() ? 0 : std::accumulate(sorted.begin(), sorted.end(), 0.0) / n;
  const double throughput = mean > 0 ? 60000.0 / mean : 0;
  const double speed = mean > 0 ? static_cast<double>(figures.chars) / (mean / 1000.0) : 0;
  std::string out = "\n" + kRule + "\n";
  out += "                      OCR BENCHMARK RESULTS                       \n";
  out += kRule + "\n";
  out += fmt::format("  Model:            PP-OCRv6 Small (PaddleOCR / {})\n", kPipelineName);
  // What this system really runs: the workers never find a GPU adapter, so OCR runs on the CPU.
  out += "  Runtime:          ONNX Runtime CPU (no GPU adapter on this system)\n";
  out += "  Resolution:       150 DPI (Aspect 1275 x 1650)\n";
  out += "  Lines per page:   6\n";
  out += fmt::format("  Words detected:   {}\n", figures.words);
  out += fmt::format("  Chars detected:   {}\n", figures.chars);
  out += kThinRule + "\n";
  out += fmt::format("  Cold Start:       {:.2f} ms\n", figures.cold_ms);
  out += fmt::format("  Min Latency:      {:.2f} ms\n", min);
  out += fmt::format("  Median Latency:   {:.2f} ms\n", median);
  out += fmt::format("  Mean Latency:     {:.2f} ms\n", mean);
  out += fmt::format("  Max Latency:      {:.2f} ms\n", max);
  out += kThinRule + "\n";
  out += fmt::format("  Throughput:       {:.1f} pages/minute\n", throughput);
  out += fmt::format("  Inference Speed:  {:.1f} characters/second\n", speed);
  out += kRule + "\n";
  return out;
}

Result<void> run_ocr_benchmark() {
  try {
    print(kRule + "\n" +
          "         VornPdf v2 \u2014 Local Offline OCR Benchmark (PP-OCRv6)     \n" + kRule +
          "\n");
    auto scratch = platform::TempFolder::create();
    if (!scratch) return std::unexpected(scratch.error());
    const fs::path source = scratch->path() / "bench_source.pdf";
    const fs::path scanned = scratch->path() / "bench_scanned.pdf";
    if (auto w = platform::write_file_atomically(source, build_bench_source_pdf()); !w) {
      return std::unexpected(w.error());
    }
    auto exe = platform::current_executable_path();
    if (!exe) return std::unexpected(exe.error());
    auto pool = worker::start_worker_pool(*exe, std::nullopt);
    if (!pool) return std::unexpected(pool.error());
    // Declared after the scratch folder: the workers stop before their files go.
    struct PoolStop {
      worker::WorkerPool& pool;
      ~PoolStop() { worker::shut_down_worker_pool(pool); }
    } stop{**pool};

    const RgbImage image = rasterize_first_page(**pool, source);
    if (auto w = platform::write_file_atomically(scanned, build_bench_scanned_pdf(image)); !w) {
      return std::unexpected(w.error());
    }
    print(fmt::format("Benchmarking OCR on {}x{} rasterized scanned page (150 DPI)...\n",
                      image.width, image.height));

    OcrBenchFigures figures;
    auto started = std::chrono::steady_clock::now();
    auto cold = request_bench_ocr(**pool, scanned);
    figures.cold_ms = elapsed_ms(started);
    print(fmt::format(
        "Cold Start Latency (Process spawn + ORT load + model load + 1 page OCR): {:.2f} ms\n",
        figures.cold_ms));
    if (!cold || !std::holds_alternative<protocol::response::OcrDone>(*cold)) {
      throw StopRun{"Cold OCR failed: " + describe_outcome(cold), 1};
    }
    if (const auto* page = first_page(cold)) {
      print(fmt::format("Cold Recognized text: \"{}\"\nCold Recognized boxes: {}\n", page->text,
                        page->words.size()));
    }

    print(fmt::format("\nRunning {} warm OCR iterations...\n", kWarmOcrRuns));
    for (int i = 1; i <= kWarmOcrRuns; ++i) {
      started = std::chrono::steady_clock::now();
      auto warm = request_bench_ocr(**pool, scanned);
      const double ms = elapsed_ms(started);
      figures.warm_ms.push_back(ms);
      if (const auto* page = first_page(warm)) {
        figures.words = page->words.size();
        figures.chars = page->text.size();
      }
      print(fmt::format("  Iteration {:>2}: {:.2f} ms ({} words, {} chars)\n", i, ms, figures.words,
                        figures.chars));
    }
    print(format_ocr_report(figures));
    return {};
  } catch (const StopRun& stop) {
    end_stopped_run(stop);
  }
}

}  // namespace vorn::cli
