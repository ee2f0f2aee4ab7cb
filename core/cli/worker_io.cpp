#include "core/cli/worker_io.h"

#include <string>
#include <string_view>

#include "core/cli/stop.h"

namespace vorn::cli {
namespace {

constexpr float kDpi = 150;
constexpr float kMaxSidePx = 2200;

RgbImage render_first_page(worker::WorkerPool& pool, const std::filesystem::path& pdf,
                           std::string_view stop_prefix) {
  auto outcome = worker::request_page_render(pool, pdf, 1, kDpi, kMaxSidePx, {}, false, false);
  const auto* rendered = outcome ? std::get_if<protocol::response::Rendered>(&*outcome) : nullptr;
  if (!rendered) stop_run(std::string(stop_prefix) + describe_outcome(outcome));
  return RgbImage{rendered->width, rendered->height, rgba_to_rgb(rendered->rgba)};
}

}  // namespace

std::vector<std::uint8_t> rgba_to_rgb(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    rgb.push_back(rgba[i]);
    rgb.push_back(rgba[i + 1]);
    rgb.push_back(rgba[i + 2]);
  }
  return rgb;
}

RgbImage render_scan_source_page(worker::WorkerPool& pool, const std::filesystem::path& pdf) {
  return render_first_page(pool, pdf, "Failed to render temporary scan PDF: ");
}

RgbImage rasterize_first_page(worker::WorkerPool& pool, const std::filesystem::path& pdf) {
  return render_first_page(pool, pdf, "Rasterization failed: ");
}

Result<protocol::WorkerResponse> request_bench_ocr(worker::WorkerPool& pool,
                                                   const std::filesystem::path& pdf) {
  protocol::request::Ocr ocr;
  ocr.path = pdf;
  ocr.pages = {1};
  ocr.dpi = kDpi;
  return worker::call_background_worker(pool, ocr);
}

}  // namespace vorn::cli
