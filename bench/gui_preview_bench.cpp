// Page preview latency: from the open-page call to the page image delivered to the pane, at fit
// width (the viewer's fit render) as a 1600 x 1000 window shows it. "first" opens page 1 of a
// document not opened before; "next" steps to the following page of the open document (the
// worker keeps it open). Real worker processes, PDFs written here.
//
//   gui_preview_bench [documents=30] [pages=8]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/viewer/library.h"
#include "app/controller/viewer/pins.h"
#include "app/controller/viewer/viewer.h"
#include "bench/post_queue.h"
#include "core/cli/pdf_writer.h"
#include "core/engine/page_service.h"
#include "core/worker_pool/pool.h"

namespace {

using namespace vorn;
using namespace vorn::app;
using Clock = std::chrono::steady_clock;

std::string page_text(int doc, int page) {
  std::string content;
  float y = 740;
  for (int line = 0; line < 40; ++line) {
    content += "BT /F1 10 Tf 60 " + std::to_string(static_cast<int>(y)) + " Td (Document " +
               std::to_string(doc) + " page " + std::to_string(page) + " line " +
               std::to_string(line) + ": output voltage regulator thermal limit) Tj ET\n";
    y -= 17;
  }
  return content;
}

std::string make_pdf(int doc, int pages) {
  std::vector<std::string> objects(3);
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  std::string kids;
  for (int page = 1; page <= pages; ++page) {
    const std::string content = page_text(doc, page);
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
    const int contents = static_cast<int>(objects.size());
    objects.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
        "<< /F1 3 0 R >> >> /Contents " +
        std::to_string(contents) + " 0 R >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  cli::pdf::Document document;
  for (auto& object : objects) document.add(std::move(object));
  document.set_root(1);
  return document.save();
}

class BenchWindow final : public StageWindow {
 public:
  PaneViewState read_pane(int pane) const override { return panes[pane]; }
  void write_pane(int pane, const PaneViewState& state) override {
    panes[pane] = state;
    if (state.has_image && state.page_image.cacheKey() != last_image) {
      last_image = state.page_image.cacheKey();
      delivered_page = state.page;
      delivered_at = Clock::now();
    }
  }
  bool compare_open() const override { return false; }
  void set_compare_open(bool) override {}
  int active_pane() const override { return 0; }
  void set_active_pane(int) override {}
  double device_scale() const override { return 1.0; }
  void show_toast(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void set_pin_rows(const std::vector<PinnedRowData>&) override {}
  void set_library_rows(const std::vector<LibraryRowData>&, const LibraryRowList&) override {}
  void show_copy_choices(const std::vector<LibraryRowData>&, int, bool) override {}
  std::optional<std::string> copy_text(const std::string&) override { return std::nullopt; }
  std::optional<std::string> copy_html(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> copy_image(const QImage&) override { return std::nullopt; }

  std::array<PaneViewState, 2> panes;
  qint64 last_image = 0;
  int delivered_page = 0;
  Clock::time_point delivered_at;
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const std::size_t at =
      std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
  return values[at];
}

}  // namespace

int main(int argc, char** argv) {
  const int documents = argc > 1 ? std::stoi(argv[1]) : 30;
  const int pages = argc > 2 ? std::stoi(argv[2]) : 8;
  const auto dir = std::filesystem::temp_directory_path() / "vorn-gui-preview-bench";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> files;
  for (int doc = 0; doc < documents; ++doc) {
    files.push_back(dir / ("doc" + std::to_string(doc) + ".pdf"));
    std::ofstream(files.back(), std::ios::binary) << make_pdf(doc, pages);
  }
  const std::filesystem::path exe =
      std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "vornpdf";
  auto pool = worker::start_worker_pool(exe, std::nullopt);
  if (!pool) {
    std::fprintf(stderr, "no workers (%s): %s\n", exe.c_str(), pool.error().message.c_str());
    return 1;
  }
  engine::PageService service(*pool);
  bench::PostQueue loop;
  std::vector<std::thread> threads;
  std::mutex threads_mutex;
  ViewerRuntime runtime;
  runtime.spawn = [&](std::function<void()> job) {
    std::lock_guard lock(threads_mutex);
    threads.emplace_back(std::move(job));
  };
  runtime.post = [&](std::function<void()> fn) { loop.post(std::move(fn)); };
  runtime.highlight_terms = [](const PreviewRequest&) {
    return HighlightTerms{{"voltage"}, false, false};
  };
  BenchWindow window;
  PinBook pins({}, nullptr, nullptr);
  LibraryBook library({}, nullptr, nullptr);
  {
    Viewer viewer(window, runtime, make_engine_page_source(service), nullptr, pins, library);
    std::vector<double> first_ms, next_ms;
    // One warm-up document: the worker process and the font cache start.
    for (int doc = 0; doc < documents; ++doc) {
      const PreviewRequest request =
          request_for_file(files[doc], files[doc].filename().string(), doc + 1);
      const auto start = Clock::now();
      viewer.open_page_preview(0, request);
      loop.pump_until([&] { return window.delivered_page == 1 && window.delivered_at > start; });
      if (doc > 0) {
        first_ms.push_back(
            std::chrono::duration<double, std::milli>(window.delivered_at - start).count());
      }
      for (int page = 2; page <= std::min(pages, 4); ++page) {
        const auto step = Clock::now();
        viewer.step_pane_page(0, 1);
        loop.pump_until(
            [&] { return window.delivered_page == page && window.delivered_at > step; });
        if (doc > 0) {
          next_ms.push_back(
              std::chrono::duration<double, std::milli>(window.delivered_at - step).count());
        }
      }
    }
    std::printf("first page: n=%zu p50=%.1f ms p95=%.1f ms (target p95 < 150 ms)\n",
                first_ms.size(), percentile(first_ms, 0.5), percentile(first_ms, 0.95));
    std::printf("next page:  n=%zu p50=%.1f ms p95=%.1f ms (target p95 < 80 ms)\n", next_ms.size(),
                percentile(next_ms, 0.5), percentile(next_ms, 0.95));
    std::printf("bitmap: %d x %d px (fit, %.0f x %.0f logical px page)\n",
                window.panes[0].page_image.width(), window.panes[0].page_image.height(),
                window.panes[0].page_width, window.panes[0].page_height);
    for (auto& thread : threads) thread.join();
  }
  worker::shut_down_worker_pool(**pool);
  std::filesystem::remove_all(dir);
  return 0;
}
